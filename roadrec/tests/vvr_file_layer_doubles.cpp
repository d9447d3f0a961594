/*
 * Lets the pipeline layer be tested without the file layer: the de-init double counts its calls in
 * an atomic, and the name builders and done handlers serve as addresses for the set-up to keep.
 * The count is never set back, so a test compares it with the value it read beforehand.
 */
#include "vvr_file_layer_doubles.h"

#include <atomic>
#include <ctime>

#include "roadrec/record_seams.h"

namespace {

std::atomic<int> g_deinits{0};

}  // namespace

int VvrFileManDeInits() { return g_deinits.load(); }

int RECORD_VVR_FileMan_DeInit(void) {
  ++g_deinits;
  return 0;
}

// Only their addresses matter (each returns its own value, so that no two
// can be folded into one).
int RECORD_VVR_FileMan_InfGetFileName(void*, int, int, struct tm*, char*, int) { return 110; }
// The builders leave the name buffer untouched: a caller gets the number back but no file name.
int RECORD_VVR_FileMan_EvtGetFileName(void*, int, int, struct tm*, char*, int) { return 111; }
int RECORD_VVR_FileMan_ParkGetFileName(void*, int, int, struct tm*, char*, int) { return 112; }
int RECORD_VVR_FileMan_ParkEvtGetFileName(void*, int, int, struct tm*, char*, int) { return 113; }
int RECORD_VVR_FileMan_UserGetFileName(void*, int, int, struct tm*, char*, int) { return 114; }
int RECORD_VVR_FileMan_UserJpgGetFileName(void*, int, int, struct tm*, char*, int) { return 115; }
int RECORD_VVR_FileMan_InfRecDone(void*, int, const char*, int, int) { return 116; }
int RECORD_VVR_FileMan_EvtRecDone(void*, int, const char*, int, int) { return 117; }
int RECORD_VVR_FileMan_ParkRecDone(void*, int, const char*, int, int) { return 118; }
int RECORD_VVR_FileMan_ParkEvtRecDone(void*, int, const char*, int, int) { return 119; }
int RECORD_VVR_FileMan_UserRecDone(void*, int, const char*, int, int) { return 120; }
int RECORD_VVR_FileMan_UserJpgRecDone(void*, int, const char*, int, int) { return 121; }

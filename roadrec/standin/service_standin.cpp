// Stand-in of the recorder's option and test services.
#include "roadrec/record_log.h"
#include "roadrec/record_seams.h"

// There is no version text to give, so the result is null for every wdr value. A caller has to
// test it before using it as a string.
const char* Record_isp_tuning_ver_reload(int wdr) {
  RecordLog(1, "Record_isp_tuning_ver_reload(%d): no tuning files (stand-in)\n", wdr);
  return nullptr;
}

// Only the script's count is read, for the log line. The 0 tells the caller that nothing was
// started.
int RecordAutoChangeStart(const RECORD_AUTO_SCRIPT& script) {
  RecordLog(-1, "RecordAutoChangeStart: %d steps refused, no test thread (stand-in)\n", script.count);
  return 0;
}

void RecordStartOptionCheck(void) { RecordLog(1, "RecordStartOptionCheck: no option files read (stand-in)\n"); }

void RecordInfoDump(void) { RecordLog(3, "RecordInfoDump: no record dump (stand-in)\n"); }

// The values of a card without option files.
int Record_get_isp_debug_mode(void) { return 0; }
// Null stands for "no path set", so it must not be used as text untested.
const char* Record_isp_opd_path_get(void) { return nullptr; }
int RecordIsCustomClockSet(void) { return 1; }
int RecordGetCustomCodecCLK(void) { return 312; }
int RecordIsCodecTricky(void) { return 1; }

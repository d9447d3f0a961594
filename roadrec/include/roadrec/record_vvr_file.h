// The recording-file layer: names and folders of the recordings on both
// cards, the file managers of the cards, the recorder's file callbacks, the
// thumbnails of new recordings and the repair of cut recordings.
//
// Names (inside the folder path the file manager passes):
//   video    "<folder>/YYYYMMDD-HHhMMmSSs_<FO|FR>_<letter>.<tmp|avi>"
//   snapshot "<folder>/YYYYMMDD-HHhMMmSSs_<letter>.jpg"
// with the local start time, "FO" for channel 1 (front) and "FR" for any
// other, and the folder's letter:
//   Normal 1 N, Event 2 E, Motion 4 M, Camcorder 8 C, Ejpg 16 E, Jpg 32 C,
//   Parking 64 P (the mode bit of each folder names it in every call).
// Every path is a board path ("/mnt/mmc/Normal/..."); the board root goes in
// front only at the system call.
//
// What record_seams.h declares of this layer (the start record's callbacks,
// the handles, the card set-up, the removal, the end and the per-kind
// handlers kept in recordVRParam) is defined here too. Results: 0 success,
// negative failure, unless a call says otherwise. The recorder library calls
// the file callbacks on its threads, the file managers call the repair and
// removal callbacks on theirs; they share only the handles (written at card
// set-up, cleared at the end, atomically) and the fast-stop flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "common/records.h"
#include "libjnxfileman/libjnxfileman.h"
#include "libpvxblackbox/libpvxblackbox.h"
#include "roadrec/record_seams.h"

// The card roots.
constexpr const char kVvrCard1Root[] = "/mnt/mmc";
constexpr const char kVvrCard2Root[] = "/mnt/mmc1";

// The folder kinds (mode bits).
constexpr int kVvrModeNormal = 1;
constexpr int kVvrModeEvent = 2;
constexpr int kVvrModeMotion = 4;
constexpr int kVvrModeCamcorder = 8;
constexpr int kVvrModeEjpg = 16;
constexpr int kVvrModeJpg = 32;
constexpr int kVvrModeParking = 64;

// The folder records' name patterns and reserved files.
extern const char kVvrFolderPattern[];
extern const char kVvrFilePattern[];
extern const char kVvrReservedPattern[];
constexpr const char kVvrReservedExt[] = "SYS";
constexpr const char kVvrReservedPrefix[] = ".TFF_RECORDRESERVED";
constexpr int kVvrReservedDigits = 4;
constexpr int64_t kVvrJpegMinFree = 5242880;  // 5 MiB
constexpr uint64_t kVvrCard1SizeWord = 209715200;  // 200 MiB, the card-1 extra block's word

// The thumbnail of a new recording.
constexpr int kVvrThumbWidth = 320;
constexpr int kVvrThumbHeight = 180;
constexpr int kVvrThumbQuality = 50;
constexpr int kVvrThumbMaxSize = 16384;

// The repair tool and the longest path it is run on (with the NUL: the
// file manager's path buffer).
constexpr const char kVvrRepairTool[] = "/mnt/blackbox/bin/clipmend";
constexpr int kVvrRepairPathMax = JNX_FILEMAN_PATH_MAX;

// The card set-up's parameters, from roadrecInfo (224 bytes: 56 words).
struct FileManParam {
  int32_t fixedEnable;
  int32_t memoryManage;
  int32_t fixedDrv[4];
  int32_t fixedEvt[4];
  int32_t fixedPark[4];
  int32_t fixedUser[4];
  int32_t fixedJpeg[4];
  int32_t fixedParkEvt[4];
  int32_t sd1_ratioDrive;
  int32_t sd1_ratioPark;
  int32_t sd1_ratioEvent;
  int32_t sd1_ratioManual;
  int32_t sd1_numManual;
  int32_t sd1_numEventJpeg;
  int32_t sd1_numUserJpeg;
  int32_t sd1_infEnable;
  int32_t sd1_evtEnable;
  int32_t sd1_parkEnable;
  int32_t sd1_userEnable;
  int32_t sd1_ejpegEnable;
  int32_t sd1_ujpegEnable;
  int32_t sd2_ratioDrive;
  int32_t sd2_ratioPark;
  int32_t sd2_ratioEvent;
  int32_t sd2_ratioManual;
  int32_t sd2_numManual;
  int32_t sd2_numEventJpeg;
  int32_t sd2_numUserJpeg;
  int32_t sd2_infEnable;
  int32_t sd2_evtEnable;
  int32_t sd2_parkEnable;
  int32_t sd2_userEnable;
  int32_t sd2_ejpegEnable;
  int32_t sd2_ujpegEnable;
  int32_t sd1_ratioParkEvt;
  int32_t sd1_parkEvtEnable;
  int32_t sd2_ratioParkEvt;
  int32_t sd2_parkEvtEnable;
};
static_assert(sizeof(FileManParam) == 224, "FileManParam is 56 words");
static_assert(offsetof(FileManParam, sd1_ratioDrive) == 104 && offsetof(FileManParam, sd2_ratioDrive) == 156 &&
                  offsetof(FileManParam, sd1_ratioParkEvt) == 208,
              "FileManParam layout");

// The parameters of roadrecInfo's fields of the same meaning.
FileManParam RECORD_VVR_FileManParamOf(const ROADREC_INFO& info);

// ---- Card set-up and end ----
// Sets up the file managers of both cards from param (mode is only logged):
// the handles go to *sd1 and *sd2 (null for a card left out), the time of
// the newest recording of either card to *latest in calendar form (year,
// month 1-12; untouched when there is none) and the first card's file count
// to *fileCount (9999 without a first card). 0, 1 or 2 for the card that
// needs formatting, -1 when the first card's manager could not be made.
int RECORD_VVR_FileMan_Init(int mode, JNX_FILEMAN** sd1, JNX_FILEMAN** sd2, struct tm* latest, FileManParam param,
                            int* fileCount);
// Files of folder mode kind (0: all) on the first card plus the second's.
int RECORD_VVR_FileMan_GetTotalFileNum(int kind);
// The time in a recording's base name ("%Y%m%d-%Hh%Mm%Ss"): 0, or -1.
int RECORD_VVR_GetFileTime(const char* path, struct tm* time);
// 1 when a is not later than b (calendar time of both), else 0.
int RECORD_VVR_FileMan_TMCompare(const struct tm* a, const struct tm* b);

// ---- Names ----
// The name builder handed to the file managers: output (JNX_FILEMAN_PATH_MAX
// bytes) gets the video name with ext, or the snapshot name for "jpg", of the
// first second from time (or now) whose name is free in every extension the
// recording may carry ("avi" and "tmp", or "jpg"). 0, or -1 (empty output)
// when the name does not fit.
int RECORD_VVR_FileMan_MakeFileName(char* output, const char* folder, const struct tm* time, const char* letter,
                                    int channel, const char* ext);
// The snapshot names of the per-kind builders (not called by the recorder).
int RECORD_VVR_FileMan_EventJpgGetFileName(void* handle, int channel, int kind, struct tm* time, char* output,
                                           int temporary);
int RECORD_VVR_FileMan_ParkEventJpgGetFileName(void* handle, int channel, int kind, struct tm* time, char* output,
                                               int temporary);
// Reads the time, camera part, letter and extension back from a name into
// *time (broken-down form). 0, or -1.
int RECORD_VVR_GetTimeFromFilename(const char* name, struct tm* time);
// Compares two paths by the "%Y%m%d_%H%M%S" time of their base names: 0 equal,
// 1 when a is later, -1 otherwise.
int RECORD_VVR_file_compare_func(const char* a, const char* b);
int RECORD_VVR_FileMan_Sort(void);
int RECORD_VVR_FileMan_ChangeRecMode(int mode);
int RECORD_VVR_FileMan_GetPrefix(int kind, char* prefix);

// ---- Finished files ----
int RECORD_VVR_FileMan_EventJpgRecDone(void* handle, int kind, const char* path, int channel, int bad);
int RECORD_VVR_FileMan_ParkEventJpgRecDone(void* handle, int kind, const char* path, int channel, int bad);
int RECORD_VVR_FileMan_EvtEncDone(void* handle, int kind, const char* path, int channel, int bad);
int RECORD_VVR_FileMan_UserEncDone(void* handle, int kind, const char* path, int channel, int bad);

// ---- Thumbnails, removal and repair ----
// The thumbnail request's completion: stores the JPEG under the request's
// path in the store of card value, unless a fast stop is under way. 0, or -1.
int RECORD_VVR_ThumbnailInsert(int value, unsigned char* jpeg, int length, VvrJpegRequest* request);
// A file the file manager deleted: its thumbnail goes (store of card value).
int RECORD_VVR_RecRemovedCallback(const char* path, int value);
// The file managers' repair callback: runs the repair tool on path (a buffer
// of kVvrRepairPathMax bytes); a good run renames a ".tmp" recording to
// ".avi" and writes the new path into the buffer. The tool's exit status
// (0 good; 1 when it could not be run), or -1 when nothing was run (path
// missing or too long) or the rename failed.
int RECORD_VVR_FileMan_Recovery(char* path);

// Recording names: the name builder of the file managers, the recorder's
// name callbacks, the per-kind builders kept in recordVRParam and the time
// functions of the names.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>

#include "board/board_clock.h"
#include "board/board_file.h"
#include "board/board_path.h"
#include "common/recording_name.h"
#include "record_vvr_file_internal.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_file.h"

namespace {

// Six ints of at most 11 characters each, the four fixed characters and the terminating zero come
// to 71 bytes, so 80 holds them even when the fields are out of range.
constexpr int kTimePartSize = 80;  // room for any int fields
// The per-kind builders' output: a name without folder.
constexpr size_t kKindNameMax = JNX_FILEMAN_PATH_MAX;

// Reads the board's clock and breaks it down in the local time zone. ts starts at zero, so a clock
// call that leaves it unset gives the epoch and not a random time.
struct tm Now() {
  struct timespec ts {};
  BoardClockNow(&ts);
  time_t t = ts.tv_sec;
  struct tm local {};
  localtime_r(&t, &local);
  return local;
}

// time, or now, moved on by offset seconds (through calendar time when the
// seconds pass 59).
struct tm At(const struct tm* time, int offset) {
  struct tm t = time ? *time : Now();
  // Within the minute only the seconds change: 10h00m58s with offset 1 becomes 10h00m59s without a
  // trip through mktime.
  if (t.tm_sec + offset <= 59) {
    t.tm_sec += offset;
    return t;
  }
  // From 60 seconds on, mktime and localtime_r carry into the minute, hour, day, month and year:
  // 10h00m58s with offset 2 becomes 10h01m00s, and 23h59m59s with offset 1 is the first second of
  // the next day.
  struct tm copy = t;
  time_t calendar = mktime(&copy) + offset;
  struct tm moved {};
  localtime_r(&calendar, &moved);
  return moved;
}

// out is a reference to the array, so sizeof gives 80 and not the size of a pointer. tm counts
// years from 1900 and months from 0, so tm_year 124 and tm_mon 0 print as 202401. The parsers
// further down and kVvrFilePattern read this same layout and have to change with it.
void TimePart(const struct tm& t, char (&out)[kTimePartSize]) {
  snprintf(out, sizeof out, "%04d%02d%02d-%02dh%02dm%02ds", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
           t.tm_min, t.tm_sec);
}

const char* Camera(int channel) { return bb::RecordingCamera(channel); }

// The name of one form into out (size bytes): true when it fits.
bool Form(char* out, size_t size, const char* folder, const char* time, const char* letter, int channel,
          const char* ext, bool snapshot) {
  // A snapshot name carries no camera, so snapshots of two channels in the same second would get
  // the same name; the search in RECORD_VVR_FileMan_MakeFileName moves the second one on.
  int n = snapshot ? snprintf(out, size, "%s/%s_%s.%s", folder, time, letter, ext)
                   : snprintf(out, size, "%s/%s_%s_%s.%s", folder, time, Camera(channel), letter, ext);
  // snprintf returns the length the whole name needs, without the terminating zero, so a result
  // equal to size already means a cut name.
  return n >= 0 && size_t(n) < size;
}

// Any answer of BoardLstat other than 1, an error included, counts as no file.
bool Exists(const char* path) {
  struct stat st;
  return BoardLstat(path, &st) == 1;
}

// The names handed out last, without extension: a name handed out is taken
// even before its file is on the card (the snapshots of several channels are
// named in one go, then written).
constexpr size_t kMadeNamesKept = 32;
std::mutex g_madeLock;
std::deque<std::string> g_made;

// The key has to be built with the same arguments as in Remember, or a name handed out is not
// found again. A key that does not fit counts as not made; the longer full name then fails in the
// builder anyway.
bool MadeBefore(const char* folder, const char* time, const char* letter, int channel, bool snapshot) {
  char key[JNX_FILEMAN_PATH_MAX];
  if (!Form(key, sizeof key, folder, time, letter, channel, "", snapshot)) return false;
  std::lock_guard<std::mutex> guard(g_madeLock);
  for (const std::string& m : g_made)
    if (m == key) return true;
  return false;
}

void Remember(const char* folder, const char* time, const char* letter, int channel, bool snapshot) {
  char key[JNX_FILEMAN_PATH_MAX];
  if (!Form(key, sizeof key, folder, time, letter, channel, "", snapshot)) return;
  std::lock_guard<std::mutex> guard(g_madeLock);
  g_made.push_back(key);
  // The oldest goes first. Once 32 newer names have pushed a name out, just the check for files on
  // the card can still find it taken.
  if (g_made.size() > kMadeNamesKept) g_made.pop_front();
}

// A name is taken when it was handed out lately or a file of it exists in
// any extension the recording carries: the finished one ("avi" or "jpg"),
// the one asked for, and "tmp" for a video still being written.
bool Taken(const char* folder, const char* time, const char* letter, int channel, const char* ext, bool snapshot) {
  // The kept names are searched first, which spares the card a lookup and catches names whose file
  // is not written yet.
  if (MadeBefore(folder, time, letter, channel, snapshot)) return true;
  char path[JNX_FILEMAN_PATH_MAX];
  const char* finished = snapshot ? "jpg" : "avi";
  // The finished extension is checked whatever ext is: a video is asked for as "tmp", but an "avi"
  // of the same second must not get a twin.
  if (Form(path, sizeof path, folder, time, letter, channel, finished, snapshot) && Exists(path)) return true;
  if (snapshot) return false;
  for (const char* e : {ext, "tmp"})
    if (Form(path, sizeof path, folder, time, letter, channel, e, false) && Exists(path)) return true;
  return false;
}

}  // namespace

// Builds the name for the given time, or for now when time is null, and moves on a second at a
// time until the name is free. Three snapshots asked for at 10h00m58s get 58s, 59s and 10h01m00s.
// output needs JNX_FILEMAN_PATH_MAX bytes. Returns 0, or -1 with an empty output. The two name
// callbacks below pass it to NewFile as the builder.
int RECORD_VVR_FileMan_MakeFileName(char* output, const char* folder, const struct tm* time, const char* letter,
                                    int channel, const char* ext) {
  if (!output) return -1;
  output[0] = 0;
  if (!folder || !letter || !ext) {
    RECORD_VVR_Log(-1, "RECORD_VVR_FileMan_MakeFileName: no folder, letter or extension\n");
    return -1;
  }
  // The extension alone chooses the form: exactly "jpg" gives the name without a camera, anything
  // else the video form.
  const bool snapshot = strcmp(ext, "jpg") == 0;
  char part[kTimePartSize];
  // There is no upper limit; the loop ends at the first free second, and part then holds that time
  // for the lines below.
  for (int offset = 0;; ++offset) {
    TimePart(At(time, offset), part);
    if (!Taken(folder, part, letter, channel, ext, snapshot)) break;
  }
  if (!Form(output, JNX_FILEMAN_PATH_MAX, folder, part, letter, channel, ext, snapshot)) {
    // snprintf has left a cut name here, which must not reach the caller as a path.
    output[0] = 0;
    RECORD_VVR_Log(-1, "RECORD_VVR_FileMan_MakeFileName: the name in %s does not fit %d bytes\n", folder,
                   JNX_FILEMAN_PATH_MAX);
    return -1;
  }
  // Must come after the name is known to fit and before the return, so that the next call sees it
  // as taken even while no file exists.
  Remember(folder, part, letter, channel, snapshot);
  RECORD_VVR_Log(0, "MAKE NAME: %s\n", output);
  return 0;
}

// ---- The recorder's name callbacks ----

int RECORD_VVR_GetFileName(void* handle, int channel, int kind, struct tm* time, char* output) {
  // Clearing output first means that each later way out without a name leaves an empty string.
  if (!output) return -2;
  output[0] = 0;
  int mode;
  const char* letter;
  switch (kind) {
    case PVXBB_KIND_NORMAL:
      mode = kVvrModeNormal, letter = "N";
      break;
    case PVXBB_KIND_EVENT:
      // An event while the vehicle is not driving goes to the Parking folder with the letter P
      // instead of Event with E.
      if (RECORD_VVR_Callbacks().isDrive() > 0)
        mode = kVvrModeEvent, letter = "E";
      else
        mode = kVvrModeParking, letter = "P";
      break;
    case PVXBB_KIND_PARK:
      mode = kVvrModeMotion, letter = "M";
      break;
    case PVXBB_KIND_MANUAL:
      mode = kVvrModeCamcorder, letter = "C";
      break;
    default:
      // An unknown kind is no error: the caller gets 0 and an empty output, and the handle is not
      // looked at.
      return 0;
  }
  // The handle is looked up among the managers now in use, so one kept from before
  // RECORD_VVR_FileMan_DeInit gives -2 and is not called through.
  JNX_FILEMAN* h = VvrFileManOf(handle);
  if (!h) {
    RECORD_VVR_Log(-1, "RECORD_VVR_GetFileName(%d): no file manager\n", kind);
    return -2;
  }
  // The video is named with "tmp" while it is being written; the builder also looks for the
  // finished "avi" of that time.
  h->NewFile(h, mode, time, letter, channel, "tmp", output, RECORD_VVR_FileMan_MakeFileName);
  return 0;
}

// The snapshot counterpart of RECORD_VVR_GetFileName. Event snapshots keep the letter E whether
// driving or parked, other kinds than event and manual give 0 with no name, and the result of
// NewFile is passed back.
int RECORD_VVR_JPGGetFileName(void* handle, int channel, int kind, struct tm* time, char* output) {
  if (!output) return -2;
  output[0] = 0;
  int mode;
  const char* letter;
  if (kind == PVXBB_KIND_EVENT)
    mode = kVvrModeEjpg, letter = "E";
  else if (kind == PVXBB_KIND_MANUAL)
    mode = kVvrModeJpg, letter = "C";
  else
    return 0;
  JNX_FILEMAN* h = VvrFileManOf(handle);
  if (!h) {
    RECORD_VVR_Log(-1, "RECORD_VVR_JPGGetFileName(%d): no file manager\n", kind);
    return -2;
  }
  int result = h->NewFile(h, mode, time, letter, channel, "jpg", output, RECORD_VVR_FileMan_MakeFileName);
  // A full card that cannot be overwritten: the name is withdrawn and the recorder is told through
  // its callback before the error goes back.
  if (result == JNX_FILEMAN_ERR_FULL) {
    RECORD_VVR_Log(-1, "RECORD_VVR_GetFileName(%d) can not overwrite.\n", kind);
    output[0] = 0;
    RECORD_VVR_Callbacks().stopOverwrite();
  }
  return result;
}

// ---- The per-kind builders kept in recordVRParam ----

namespace {

// A name of the kind at index of the first card: the video form ("FO"/"FR",
// prefix, "TMP" while temporary or the kind's extension) or the snapshot
// form (prefix, extension), into output (kKindNameMax bytes).
int KindName(const char* caller, int channel, int index, struct tm* time, char* output, int temporary,
             bool snapshot, bool temporaryExtension = true) {
  if (!output) return -1;
  output[0] = 0;
  // The index comes straight from the caller and goes into the file array, so it is checked before
  // recordVRParam is read.
  if (index < 0 || index >= kVvrFileKinds) {
    RECORD_VVR_Log(0, "%s kind:%d, channel:%d, flag:%d: no such kind, ret(-1)\n", caller, index, channel, temporary);
    return -1;
  }
  const VVR_FILE_PARAM& file = recordVRParam.storage[0].file[index];
  struct tm t = time ? *time : Now();
  // "TMP" needs all three: a video form, a builder that allows it, and temporary above 0. With
  // temporary 0 the kind's own extension is used.
  const char* ext = !snapshot && temporaryExtension && temporary > 0 ? "TMP" : file.extension;
  // Nothing is checked on the card or among the names made before, so two calls with the same
  // kind, camera and second give the same name.
  int n = snapshot ? snprintf(output, kKindNameMax, "%04d%02d%02d-%02dh%02dm%02ds_%s.%s", t.tm_year + 1900,
                              t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, file.prefix, ext)
                   : snprintf(output, kKindNameMax, "%04d%02d%02d-%02dh%02dm%02ds_%s_%s.%s", t.tm_year + 1900,
                              t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, Camera(channel), file.prefix,
                              ext);
  int result = n >= 0 && size_t(n) < kKindNameMax ? 0 : -1;
  if (result != 0) output[0] = 0;
  RECORD_VVR_Log(0, "%s kind:%d, channel:%d, flag:%d, date:%04d-%02d-%02d %02d:%02d:%02d, name:%s, ret(%d)\n", caller,
                 index, channel, temporary, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                 output, result);
  return result;
}

}  // namespace

// The kind index picks prefix and extension, not the function called; the video builders here
// differ in the name they log. The handle is not used.
int RECORD_VVR_FileMan_InfGetFileName(void*, int channel, int kind, struct tm* time, char* output, int temporary) {
  return KindName("RECORD_VVR_FileMan_InfGetFileName", channel, kind, time, output, temporary, false);
}
int RECORD_VVR_FileMan_EvtGetFileName(void*, int channel, int kind, struct tm* time, char* output, int temporary) {
  return KindName("RECORD_VVR_FileMan_EvtGetFileName", channel, kind, time, output, temporary, false);
}
int RECORD_VVR_FileMan_ParkGetFileName(void*, int channel, int kind, struct tm* time, char* output, int temporary) {
  return KindName("RECORD_VVR_FileMan_ParkGetFileName", channel, kind, time, output, temporary, false);
}
int RECORD_VVR_FileMan_ParkEvtGetFileName(void*, int channel, int kind, struct tm* time, char* output,
                                          int temporary) {
  return KindName("RECORD_VVR_FileMan_ParkEvtGetFileName", channel, kind, time, output, temporary, false);
}
int RECORD_VVR_FileMan_UserGetFileName(void*, int channel, int kind, struct tm* time, char* output, int temporary) {
  return KindName("RECORD_VVR_FileMan_UserGetFileName", channel, kind, time, output, temporary, false);
}
// In the snapshot form channel and temporary reach the log line but not the name.
int RECORD_VVR_FileMan_UserJpgGetFileName(void*, int channel, int kind, struct tm* time, char* output,
                                          int temporary) {
  return KindName("RECORD_VVR_FileMan_UserJpgGetFileName", channel, kind, time, output, temporary, true);
}
int RECORD_VVR_FileMan_EventJpgGetFileName(void*, int channel, int kind, struct tm* time, char* output,
                                           int temporary) {
  return KindName("RECORD_VVR_FileMan_EventJpgGetFileName", channel, kind, time, output, temporary, true);
}
int RECORD_VVR_FileMan_ParkEventJpgGetFileName(void*, int channel, int kind, struct tm* time, char* output,
                                               int temporary) {
  // The video form, with the kind's own extension.
  return KindName("RECORD_VVR_FileMan_ParkEventJpgGetFileName", channel, kind, time, output, temporary, false, false);
}

// ---- Times of names ----

int RECORD_VVR_GetFileTime(const char* path, struct tm* time) {
  if (!path || !time) return -1;
  memset(time, 0, sizeof *time);
  std::string base = PathBase(path);
  // strptime stops after the seconds, so camera, letter and extension may be anything. It sets
  // tm_year and tm_mon in tm's own counting, and tm_isdst stays 0.
  if (!strptime(base.c_str(), "%Y%m%d-%Hh%Mm%Ss", time)) {
    // A failed strptime may have filled some of the fields already; the caller gets all zeros
    // instead.
    memset(time, 0, sizeof *time);
    return -1;
  }
  return 0;
}

// Returns 1 when a is not later than b, equal times included, else 0; a null argument also gives
// 0.
int RECORD_VVR_FileMan_TMCompare(const struct tm* a, const struct tm* b) {
  if (!a || !b) return 0;
  struct tm x = *a, y = *b;
  // Names do not say whether summer time applied; -1 lets mktime work it out. It writes to its
  // arguments, hence the copies.
  x.tm_isdst = y.tm_isdst = -1;
  return difftime(mktime(&x), mktime(&y)) <= 0 ? 1 : 0;
}

// Stricter than RECORD_VVR_GetFileTime: it needs camera, letter and extension too, and leaves time
// untouched on failure.
int RECORD_VVR_GetTimeFromFilename(const char* name, struct tm* time) {
  if (!name || !time) return -1;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char channel[3] = {}, prefix[2] = {}, extension[16] = {};
  int n = sscanf(PathBase(name).c_str(), "%04d%02d%02d-%02dh%02dm%02ds_%2[^_]_%1[^.].%15s", &year, &month, &day,
                 &hour, &minute, &second, channel, prefix, extension);
  // All nine fields must be read. A snapshot such as 20240131-10h15m00s_E.jpg has no camera: "E."
  // is taken for it, the next underscore is missing, and the count stops at seven.
  if (n != 9) return -1;
  memset(time, 0, sizeof *time);
  time->tm_year = year - 1900;
  time->tm_mon = month - 1;
  time->tm_mday = day;
  time->tm_hour = hour;
  time->tm_min = minute;
  time->tm_sec = second;
  RECORD_VVR_Log(0, "GetTimeFromFilename %04d-%02d-%02d %02d:%02d:%02d, prefix:%s, channel:%s, extension:%s\n", year,
                 month, day, hour, minute, second, prefix, channel, extension);
  return 0;
}

// Orders by the time in the last path part, written like 20240131_101500: 1 when a is later, -1
// when earlier, 0 when equal. A null path or a name of another form keeps time 0, so two of them
// compare as equal.
int RECORD_VVR_file_compare_func(const char* a, const char* b) {
  time_t times[2] = {0, 0};
  const char* paths[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    struct tm t {};
    if (paths[i] && strptime(PathBase(paths[i]).c_str(), "%Y%m%d_%H%M%S", &t)) {
      t.tm_isdst = -1;
      times[i] = mktime(&t);
    }
  }
  double d = difftime(times[0], times[1]);
  return d == 0 ? 0 : d > 0 ? 1 : -1;
}

int RECORD_VVR_FileMan_Sort(void) { return 0; }
int RECORD_VVR_FileMan_ChangeRecMode(int) { return 0; }
int RECORD_VVR_FileMan_GetPrefix(int, char*) { return 0; }

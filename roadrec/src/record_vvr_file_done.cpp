// Finished, opened, removed and repaired recordings: the recorder's done and
// opened callbacks with the per-kind notices, the thumbnails, the removal on
// request and by the file manager, and the repair hook.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board/board_command.h"
#include "board/board_file.h"
#include "board/board_path.h"
#include "doruvizizi/doruvizizi.h"
#include "libqjthumb/libqjthumb.h"
#include "record_vvr_file_internal.h"
#include "roadrec/record_info.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_file.h"

namespace {

constexpr int kThumbNameMax = 64;

// The kinds' close notices (RecordEventStop).
constexpr int kCloseNormal = 1;
// Each notice is a bit of its own, so the values can be told apart even when combined. The
// snapshot notices all share 16.
constexpr int kCloseEvent = 2;
constexpr int kCloseMotion = 4;
constexpr int kCloseManual = 8;
constexpr int kCloseSnapshot = 16;
constexpr int kCloseParkEvent = 32;

// Keeps a null path out of the %s arguments of the log calls.
const char* Text(const char* path) { return path ? path : ""; }

int Notice(const char* name, int bit, int kind, const char* path, int channel, int bad) {
  RECORD_VVR_Log(1, "%s. fast:%d, mode:%d, bad:%d, channel:%d, name:%s\n", name, RECORD_VVR_FastStopFlag(), kind, bad,
                 channel, Text(path));
  // The callback gets the path as it came, possibly null; only the log line uses the replacement
  // text.
  RECORD_VVR_Callbacks().eventStop(bit, channel, path);
  return 0;
}

// The card (0, or 1 for the second card's root) whose store keeps the
// thumbnail of path.
int CardOfPath(const char* path) { return PathIsUnder(path, kVvrCard2Root) ? 1 : 0; }

// An event file's folder: it keeps the folder (and mode) it was named in,
// whatever the mode is when it ends. -1 when the path lies in neither.
int EventMode(const char* path) {
  // Takes the name of the folder directly above the file: for /mnt/mmc/Event/a.avi that is
  // "Event".
  std::string folder = PathBase(PathDir(path));
  if (folder == "Event") return kVvrModeEvent;
  if (folder == "Parking") return kVvrModeParking;
  return -1;
}

// Nothing is returned: a missing manager, a null path or a refusal is only logged, so the callers
// go on to send their notice in each case.
void HandOver(void* handle, int mode, const char* path, const char* ext, int channel, int bad, const char* caller) {
  JNX_FILEMAN* h = VvrFileManOf(handle);
  if (!h || !path) {
    RECORD_VVR_Log(-1, "%s(%d): %s not handed over: no file manager or no path\n", caller, mode, Text(path));
    return;
  }
  int r = h->FileDone(h, mode, path, ext, channel, bad);
  if (r != 0) RECORD_VVR_Log(-1, "%s(%d): the file manager refused %s (%d)\n", caller, mode, path, r);
}

// A path inside one of the card roots once links, "." and ".." are
// resolved: its plain board path under that root into *plain.
bool InsideCard(const char* path, std::string* plain) {
  // A relative path would depend on the working directory, so only absolute ones are taken.
  if (path[0] != '/') return false;
  std::string base = PathBase(path);
  if (base.empty() || base == "." || base == "..") return false;
  std::string dir;
  // Resolves the folder but not the last part. The file therefore need not exist, and one that is
  // itself a link is judged by where it lies, not by its target.
  if (BoardRealPath(PathDir(path), &dir) != 1) return false;
  // The root folder becomes an empty string here, so the joined path does not start with two
  // slashes.
  std::string resolved = (dir == "/" ? std::string() : dir) + "/" + base;
  for (const char* root : {kVvrCard1Root, kVvrCard2Root}) {
    // The card root may itself be a link, so both sides are compared in resolved form. If the root
    // resolves to /media/sd, then /media/sd/Event/a.avi becomes the board's root name plus
    // /Event/a.avi. A root that cannot be resolved is compared as written.
    std::string real;
    if (BoardRealPath(root, &real) != 1) real = root;
    // The inequality refuses the card root itself, which is not a recording.
    if (resolved != real && PathIsUnder(resolved, real)) {
      *plain = std::string(root) + resolved.substr(real.size());
      return true;
    }
  }
  return false;
}

bool EndsWith(const char* text, size_t length, const char* end) {
  size_t n = strlen(end);
  // The length test comes first, since without it a short text would make memcmp read before its
  // start.
  return length >= n && memcmp(text + length - n, end, n) == 0;
}

}  // namespace

// ---- The per-kind notices ----

int RECORD_VVR_FileMan_InfRecDone(void*, int kind, const char* path, int channel, int bad) {
  return Notice("RECORD_VVR_FileMan_InfRecDone", kCloseNormal, kind, path, channel, bad);
}
int RECORD_VVR_FileMan_EvtRecDone(void*, int kind, const char* path, int channel, int bad) {
  return Notice("RECORD_VVR_FileMan_EvtRecDone", kCloseEvent, kind, path, channel, bad);
}
int RECORD_VVR_FileMan_ParkRecDone(void*, int kind, const char* path, int channel, int bad) {
  return Notice("RECORD_VVR_FileMan_ParkRecDone", kCloseMotion, kind, path, channel, bad);
}
int RECORD_VVR_FileMan_UserRecDone(void*, int kind, const char* path, int channel, int bad) {
  return Notice("RECORD_VVR_FileMan_UserRecDone", kCloseManual, kind, path, channel, bad);
}
int RECORD_VVR_FileMan_ParkEvtRecDone(void*, int kind, const char* path, int channel, int bad) {
  return Notice("RECORD_VVR_FileMan_ParkEvtRecDone", kCloseParkEvent, kind, path, channel, bad);
}
int RECORD_VVR_FileMan_EventJpgRecDone(void*, int kind, const char* path, int channel, int bad) {
  return Notice("RECORD_VVR_FileMan_EventJpgRecDone", kCloseSnapshot, kind, path, channel, bad);
}
int RECORD_VVR_FileMan_UserJpgRecDone(void*, int kind, const char* path, int channel, int bad) {
  return Notice("RECORD_VVR_FileMan_UserJpgRecDone", kCloseSnapshot, kind, path, channel, bad);
}
int RECORD_VVR_FileMan_ParkEventJpgRecDone(void*, int kind, const char* path, int channel, int bad) {
  return Notice("RECORD_VVR_FileMan_ParkEventJpgRecDone", kCloseSnapshot, kind, path, channel, bad);
}
int RECORD_VVR_FileMan_EvtEncDone(void*, int kind, const char* path, int channel, int bad) {
  // The two EncDone hooks only log. They send no close notice, unlike the RecDone hooks above.
  RECORD_VVR_Log(1, "RECORD_VVR_FileMan_EvtEncDone. mode:%d, bad:%d, channel:%d, name:%s\n", kind, bad, channel,
                 Text(path));
  return 0;
}
int RECORD_VVR_FileMan_UserEncDone(void*, int kind, const char* path, int channel, int bad) {
  RECORD_VVR_Log(1, "RECORD_VVR_FileMan_UserEncDone. mode:%d, bad:%d, channel:%d, name:%s\n", kind, bad, channel,
                 Text(path));
  return 0;
}

// ---- The recorder's done and opened callbacks ----

int RECORD_VVR_RecDone(void* handle, int kind, const char* path, int channel, int bad) {
  // Only used in the log lines; a fast stop does not change how the file is handled here.
  const int fast = RECORD_VVR_FastStopFlag();
  if (bad > 0)
    RECORD_VVR_Log(-1,
                   bad == 2 ? "RecDone(%d) error: %s (shorter than event prevsec, remove)\n"
                            : "RecDone(%d) error: %s (too short, remove)\n",
                   fast, Text(path));
  else if (bad < 0)
    RECORD_VVR_Log(-1, "RecDone(%d) error: %s (file size over)\n", fast, Text(path));

  // For kinds other than events the kind itself serves as the file manager's mode.
  int mode = kind;
  bool parkEvent = false;
  if (kind == PVXBB_KIND_EVENT) {
    int named = path ? EventMode(path) : -1;
    // The folder decides first: an event file started in Event stays a drive event even if the
    // unit has changed to parking by the time it ends. The current drive state is asked only when
    // the folder gives no answer or the path is null.
    mode = named > 0 ? named : RECORD_VVR_Callbacks().isDrive() > 0 ? kVvrModeEvent : kVvrModeParking;
    parkEvent = mode == kVvrModeParking;
  }
  // The hand-over comes before the notice and also happens for bad files; bad goes along so that
  // the file manager learns of it. An oversize file that is skipped below has therefore still been
  // handed over.
  HandOver(handle, mode, path, "avi", channel, bad, "RECORD_VVR_RecDone");

  // A negative bad means the file grew over its size. It suppresses the notices of event and
  // manual recordings, and of parking ones outside parking time-lapse. Normal recordings are
  // always announced, as are files that are too short.
  const bool oversize = bad < 0;
  switch (kind) {
    case PVXBB_KIND_NORMAL:
      RECORD_VVR_FileMan_InfRecDone(handle, kind, path, channel, bad);
      break;
    case PVXBB_KIND_EVENT:
      if (oversize)
        RECORD_VVR_Log(0, parkEvent ? "ParkEvtRecDone skip : %s\n" : "EvtRecDone skip : %s\n", Text(path));
      else if (parkEvent)
        RECORD_VVR_FileMan_ParkEvtRecDone(handle, kind, path, channel, bad);
      else
        RECORD_VVR_FileMan_EvtRecDone(handle, kind, path, channel, bad);
      break;
    case PVXBB_KIND_PARK:
      // A copy under the lock: the record thread may write the record meanwhile.
      if (oversize && !RecordInfoNow().timelapse.timelapsePark)
        RECORD_VVR_Log(0, "ParkRecDone skip : %s\n", Text(path));
      else
        RECORD_VVR_FileMan_ParkRecDone(handle, kind, path, channel, bad);
      break;
    case PVXBB_KIND_MANUAL:
      if (oversize)
        RECORD_VVR_Log(0, "UserRecDone skip : %s\n", Text(path));
      else
        RECORD_VVR_FileMan_UserRecDone(handle, kind, path, channel, bad);
      break;
    // Other kinds have been handed over above but send no notice.
    default:
      break;
  }
  return 0;
}

// Only event and manual snapshots go to the file manager, under different modes (kVvrModeEjpg and
// kVvrModeJpg). The notice below is sent for every kind, and the return value is that of the
// notice, so a refused hand-over shows only in the log.
int RECORD_VVR_JPEGEncDone(void* handle, int kind, const char* path, int channel, int bad) {
  // A snapshot's end is only the snapshot's notice: it never ends a video
  // event.
  if (kind == PVXBB_KIND_EVENT)
    HandOver(handle, kVvrModeEjpg, path, "jpg", channel, bad, "RECORD_VVR_JPEGEncDone");
  else if (kind == PVXBB_KIND_MANUAL)
    HandOver(handle, kVvrModeJpg, path, "jpg", channel, bad, "RECORD_VVR_JPEGEncDone");
  return RECORD_VVR_FileMan_EventJpgRecDone(handle, kind, path, channel, bad);
}

int RECORD_VVR_NewFileOpened(void*, int kind, int channel, const char* path) {
  RECORD_VVR_Log(1, "RECORD_VVR_NewFileOpened(%d) channel:%d, path:%s\n", kind, channel, Text(path));
  if (!path) return -2;
  VvrJpegRequest request;
  memset(&request, 0, sizeof request);
  // The search is bounded by the field, so a longer path yields the field's size and is refused
  // below. An accepted path is shorter than the field, and the zeroed request supplies its
  // terminator.
  size_t n = strnlen(path, sizeof request.path);
  if (n == 0 || n >= sizeof request.path) {
    RECORD_VVR_Log(-1, "RECORD_VVR_NewFileOpened: a path of %zu characters gets no thumbnail\n", n);
    return -2;
  }
  request.width = kVvrThumbWidth;
  request.height = kVvrThumbHeight;
  request.quality = kVvrThumbQuality;
  request.maxSize = kVvrThumbMaxSize;
  memcpy(request.path, path, n);
  request.f144 = 0;
  request.f148 = 0;
  // The finished picture comes back through this callback, which files it in the thumbnail store.
  request.callback = RECORD_VVR_ThumbnailInsert;
  int r = PVXBB_CaptureJpegCustom(RECORD_VVR_GetHandle(), CardOfPath(path), &request);
  if (r != 0) RECORD_VVR_Log(-1, "RECORD_VVR_NewFileOpened: no thumbnail of %s (%d)\n", path, r);
  return r;
}

// ---- Thumbnails ----

int RECORD_VVR_ThumbnailInsert(int value, unsigned char* jpeg, int length, VvrJpegRequest* request) {
  if (!request) return -2;
  // One byte longer than the request's field, so the copy is ended even when the field is filled
  // to its last byte.
  char path[sizeof request->path + 1];
  memcpy(path, request->path, sizeof request->path);
  path[sizeof request->path] = 0;
  THUMB_DB* db = thumb_db_open(value);
  if (!db) {
    RECORD_VVR_Log(-1, "RECORD_VVR_ThumbnailInsert: the store of card %d does not open; no thumbnail of %s\n", value,
                   path);
    return -1;
  }
  // During a fast stop the picture is dropped and 0 is returned, so skipping it does not count as
  // a failure.
  if (RECORD_VVR_FastStopFlag()) {
    RECORD_VVR_Log(1, "RECORD_VVR_ThumbnailInsert: fast stop, no thumbnail of %s\n", path);
    return 0;
  }
  THUMB_DB_RECORD record{path, value, 0, jpeg, length};
  int r = thumb_db_insert(db, &record);
  if (r != 0) RECORD_VVR_Log(-1, "RECORD_VVR_ThumbnailInsert: %s not stored (%d)\n", path, r);
  return r;
}

// Returns 0 in every case: a name that cannot be derived, a store that does not open or a failed
// delete goes unreported to the caller.
int RECORD_VVR_RecRemovedCallback(const char* path, int value) {
  char name[kThumbNameMax + 1];
  if (JNX_strtrim(path, '/', '.', name, sizeof name) <= 0) return 0;
  THUMB_DB* db = thumb_db_open(value);
  if (!db) return 0;
  thumb_db_delete(db, name);
  return 0;
}

// ---- Removal on request ----

int RECORD_VVR_RecRemove(REMOVE_FILE_INFO record) {
  const int fast = RECORD_VVR_FastStopFlag();
  // The path is a fixed array inside the record, so its terminator is checked before the log call
  // below prints it with %s.
  if (!memchr(record.path, 0, sizeof record.path)) {
    RECORD_VVR_Log(-1, "RECORD_VVR_RecRemove(%d) type:%d, ch:%d: the path is not ended within %zu bytes, refused\n",
                   fast, record.type, record.ch, sizeof record.path);
    return -2;
  }
  RECORD_VVR_Log(0, "RECORD_VVR_RecRemove(%d) type:%d, ch:%d, path:%s\n", fast, record.type, record.ch, record.path);
  std::string plain;
  // From here on only the resolved path is used, so the choice of card and the removal both refer
  // to the place where the file really lies.
  if (!InsideCard(record.path, &plain)) {
    RECORD_VVR_Log(-1, "RECORD_VVR_RecRemove: %s lies on no card, refused\n", record.path);
    return -2;
  }
  // A recording of the second card is only known to the second card's manager.
  const int card = CardOfPath(plain.c_str());
  JNX_FILEMAN* h = RECORD_VVR_FileMan_GetHandle(card);
  if (!h) {
    RECORD_VVR_Log(-1, "RECORD_VVR_RecRemove: no file manager of %s\n", card ? kVvrCard2Root : kVvrCard1Root);
    return -1;
  }
  // The last argument is the bad mark. 1 is the value that RecDone logs as too short and to be
  // removed, so the removal takes the same FileDone route as a finished recording.
  int r = h->FileDone(h, record.type, plain.c_str(), record.type == kVvrModeJpg ? "jpg" : "avi", record.ch, 1);
  if (r != 0) RECORD_VVR_Log(-1, "RECORD_VVR_RecRemove: %s not removed (%d)\n", plain.c_str(), r);
  return r;
}

// ---- Repair ----

int RECORD_VVR_FileMan_Recovery(char* path) {
  // The caller's buffer is both input and output: after a successful rename it holds the new name,
  // and in all other cases it is left as it was.
  if (!path) {
    RECORD_VVR_Log(-1, "RECORD_VVR_FileMan_Recovery: no path\n");
    return -1;
  }
  // The length search stops at the limit, so a text without an end is not read beyond
  // kVvrRepairPathMax bytes. The log below cuts its output with a precision for the same reason.
  const size_t length = strnlen(path, kVvrRepairPathMax);
  if (length >= size_t(kVvrRepairPathMax)) {
    RECORD_VVR_Log(-1, "RECORD_VVR_FileMan_Recovery: a path of %d characters or more is not repaired: %.*s...\n",
                   kVvrRepairPathMax, kVvrRepairPathMax - 1, path);
    return -1;
  }
  RECORD_VVR_Log(-1, "RECORD_VVR_FileMan_Recovery. path:%s Start\n", path);
  BoardCommand command(kVvrRepairTool);
  command.Arg(path);
  BoardResult run;
  command.Run(&run);
  // The tool's exit status is the default result, so failures other than those remapped below
  // reach the caller unchanged.
  int result = run.status;
  if (run.status == 0) {
    if (EndsWith(path, length, "tmp")) {
      // Swaps the last three characters: "a.tmp" has length 5, keeps "a." and becomes "a.avi". A
      // repaired file with another ending keeps its name, and the result stays 0.
      std::string finished = std::string(path, length - 3) + "avi";
      struct stat st;
      // A rename would replace an existing recording of that name, so the repaired file stays as
      // it is and -1 is returned although the repair itself succeeded.
      if (BoardLstat(finished, &st) == 1) {
        RECORD_VVR_Log(-1, "RECORD_VVR_FileMan_Recovery: %s exists; %s keeps its name\n", finished.c_str(), path);
        result = -1;
      } else if (BoardRename(path, finished) != 1) {
        RECORD_VVR_Log(-1, "RECORD_VVR_FileMan_Recovery: %s cannot be renamed: %s\n", path, strerror(errno));
        result = -1;
      } else {
        // "tmp" and "avi" are equally long, so the new name and its terminator fit where the old
        // ones were.
        memcpy(path, finished.c_str(), finished.size() + 1);
        RECORD_VVR_Log(0, "changed name (%s)\n", path);
      }
    }
  } else {
    // 127 is the usual exit status for a command that could not be executed, and a negative status
    // means that no process ran. Both are returned as 1, which a tool that ran and exited with 1
    // also gives; only the log tells them apart.
    if (run.status == 127) {
      RECORD_VVR_Log(-1, "can't execute %s!\n", kVvrRepairTool);
      result = 1;
    } else if (run.status < 0) {
      RECORD_VVR_Log(-1, "fork error!\n");
      result = 1;
    }
    RECORD_VVR_Log(-1, "\33[33m%s (%s) failed!\33[0m\n", "clipmend", path);
  }
  RECORD_VVR_Log(-1, "RECORD_VVR_FileMan_Recovery. path:%s End\n", path);
  return result;
}

// Recording control: the status queries, the scan of a recording folder and
// the operations kept for the interface.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "board/board_file.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/record_config.h"
#include "roadctl/app.h"
#include "roadctl/app_record.h"
#include "roadctl/app_state.h"

namespace {

// Gives direct access to the controller's state without taking a lock, unlike FromRecord.
const ROADCTL_INFO& Info() { return *GetBlackBoxAppInfo(); }

int Bit(bool b) { return b ? 1 : 0; }

// A byte of the controller's record, read under its lock.
template <class Get>
int FromRecord(Get get) {
  // The function passed in runs with the lock held, so it must not call anything that takes the
  // same lock. It should only pick out a value.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  return get(*AppGetRecordInfo());
}

const char* FolderOfKind(int kind) {
  switch (kind) {
    case APP_FOLDER_NORMAL:
      return "Normal";
    case APP_FOLDER_EVENT:
      return "Event";
    case APP_FOLDER_MOTION:
      return "Motion";
    case APP_FOLDER_CAMCORDER:
      return "Camcorder";
    // An unknown kind gives a null pointer, which AppFolderScan turns into a logged refusal.
    default:
      return nullptr;
  }
}

bool IsRecordingName(const char* name) {
  // Only the text after the last dot counts, and case matters: "a.b.avi" is accepted, while
  // "a.AVI" and a name without a dot are not.
  const char* dot = strrchr(name, '.');
  return dot && (strcmp(dot + 1, "SYS") == 0 || strcmp(dot + 1, "avi") == 0);
}

}  // namespace

// ---- Status queries ----

int AppIsRecord() { return Bit(Info().recordStatus == 1); }
// A range test: it relies on the G-sensor status being the lowest event value and the manual
// status the highest.
int AppIsEventRecord() { return Bit(Info().eventStatus >= EVENT_STATUS_GSENSOR && Info().eventStatus <= EVENT_STATUS_MANUAL); }
int AppIsGSensorEventRecord() { return Bit(Info().eventStatus == EVENT_STATUS_GSENSOR); }
int AppIsMotionEventRecord() { return Bit(Info().eventStatus == EVENT_STATUS_MOTION); }
int AppIsManualEventRecord() { return Bit(Info().eventStatus == EVENT_STATUS_MANUAL); }
int AppIsSnapshot() { return Bit(Info().snapshotStatus == 4); }
int AppIsDriveRecord() { return Bit(Info().recordMode == 0); }
int AppIsMotionEventProtect() { return Bit(AppGetPrivateState().motionProtect > 0); }
int AppIsGSensorEventProtect() { return Bit(AppGetPrivateState().gsensorProtect > 0); }
int AppIsParkTimeLapse() { return Bit(GetParkTypeValue() > 0); }
int AppIsDriveTimeLapse() { return Bit(GetDriveTypeValue() > 0); }
// A setting of 1 is not enough; the answer is 1 only from 2 upwards.
int AppIsDriveRecordInParkMode() { return Bit(GetAutoParkValue() > 1); }
int AppIsEventEnable() {
  // This query and the enable queries below look at the first card's flags only, as left by the
  // last fill of the record.
  return FromRecord([](const ROADREC_INFO& r) { return Bit(r.sdRatio[0].evtEnable != 0); });
}
int AppIsMotionEnable() {
  return FromRecord([](const ROADREC_INFO& r) { return Bit(r.sdRatio[0].parkEnable != 0); });
}
int AppIsManualEnable() {
  return FromRecord([](const ROADREC_INFO& r) { return Bit(r.sdRatio[0].userEnable != 0); });
}
int AppIsSnapshotEnable() {
  return FromRecord([](const ROADREC_INFO& r) { return Bit(r.sdRatio[0].ujpegEnable != 0); });
}
int AppIsRearCam() {
  return FromRecord([](const ROADREC_INFO& r) { return Bit(r.rearNum != 0); });
}
// Answers from the controller's state, whereas AppIsRearCam uses the record's count. The two can
// differ in parking, where the fill may clear the count with a camera still connected.
int AppIsRearCamConnect() { return Bit(Info().rearConnected != 0); }
int AppFrontSensorCheck() { return 1; }

// ---- Recording folders ----

int AppFolderScan(int card, int kind, int64_t* size) {
  // Finds one recording in the folder and reports its size. A found file may be empty, so the
  // caller must use the result, 1 or 0, and not a non-zero size, to tell whether one exists.
  int64_t found_size = 0;
  // Set before the early returns, so a failed scan also leaves 0 in *size.
  if (size) *size = 0;
  const char* kind_folder = FolderOfKind(kind);
  if (!kind_folder) {
    AppDebug(-1, "type error - %d\n", kind);
    return 0;
  }
  // Card numbers of 0 or below select the first card, and every positive number selects the
  // second.
  std::string folder = std::string(card <= 0 ? "/mnt/mmc" : "/mnt/mmc1") + "/" + kind_folder;
  DIR* dir = BoardOpendir(folder);
  if (!dir) {
    // A folder that does not exist is logged as ordinary information; other failures to open it
    // are logged as errors.
    if (errno == ENOENT || errno == ENOTDIR)
      AppDebug(0, "folder  - %s is not exist.\n", folder.c_str());
    else
      AppDebug(-1, "folder open error - %s\n", folder.c_str());
    return 0;
  }
  int result = 0;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    struct stat st;
    // An entry that cannot be examined, for example because it was just deleted, is skipped and
    // the scan goes on.
    if (BoardStat(folder + "/" + name, &st) < 0) continue;
    if (S_ISDIR(st.st_mode)) {
      AppDebug(0, "%s/%s subfolder skip\n", folder.c_str(), name);
      continue;
    }
    if (!S_ISREG(st.st_mode) || !IsRecordingName(name)) continue;
    // The first match ends the scan. readdir gives no sorted order, so this is not necessarily the
    // oldest or newest recording.
    found_size = static_cast<int64_t>(st.st_size);
    AppDebug(0, "fixed size = %lld bytes\n", static_cast<long long>(found_size));
    result = 1;
    break;
  }
  closedir(dir);
  if (size) *size = found_size;
  return result;
}

// ---- Kept for the interface ----

void AppStartFormatAlarm() {}
void AppFormatAlarmValueUpdate() {}
void AppFormatAlarmReset(int) {}
void AppUserManualCopy() {}
int App_Get_HVCOUNT(int) { return 0; }

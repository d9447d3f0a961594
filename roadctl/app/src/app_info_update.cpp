// The status snapshot refreshed every second (timer 28): devices, usage,
// history, the ADAS speed, and the hourly clock and drive-time notices.
#include <cstring>
#include <ctime>

#include "drivers/battery/battery.h"
#include "drivers/gps/gps.h"
#include "drivers/gps/gps_cyclops.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/manager/device_drv.h"
#include "drivers/rearcam/rearcam.h"
#include "drivers/rtc/rtc.h"
#include "drivers/temp/temp.h"
#include "libhistory/libhistory.h"
#include "libqjsysenv/record_config.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/app.h"
#include "roadctl/app_service_trace.h"
#include "roadctl/app_adas.h"
#include "roadctl/app_parts.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

namespace {

constexpr int kRearInputs = 3;
// The notice may come up to this many seconds after the full hour, so a refresh that misses second
// 0 still announces it.
constexpr int kClockSecondsMax = 3;
// Drive-time steps: after more than this many seconds of drive recording.
struct DriveStep {
  int from;
  int to;
  int64_t afterSec;
};
// Steps are hours of driving, and the comparison is "more than": 7199 lets the first notice
// through at 7200 seconds, exactly two hours.
constexpr DriveStep kDriveSteps[] = {{0, 2, 7199}, {2, 4, 14399}, {4, 6, 21599}};
// The final step, 6, lies above this limit and ends the notices for the drive.
constexpr int kDriveStepLast = 5;

bool Drive(const ROADCTL_INFO& info) { return info.recordMode == 0; }

// The hemispheres of the last position (1 north, 1 east).
struct Hemispheres {
  int north = 0;
  int east = 0;
};

// Copies the driver readings into the snapshot. A missing driver leaves its fields at their last
// values. The hemispheres are returned separately for the history.
Hemispheres Devices(ROADCTL_INFO& info) {
  Hemispheres h;
  int rears = DeviceDrvRearsConnect();
  // In park mode rear cameras count as absent unless their use in park is switched on.
  if (info.recordMode == 1 && GetParkRearCameraUseValue() == 0) rears = 0;
  info.rearCount = static_cast<uint8_t>(rears > 0 ? rears : 0);
  info.rearConnected = info.rearCount != 0 ? 1 : 0;
  if (gpsDrv) {
    info.gpsValid = static_cast<uint8_t>(gpsDrv->IsGPSValid());
    gpsDrv->GetGPSInfoFloat(&info.latitude, &info.longitude, &info.speed, &h.north, &h.east);
    info.distance = static_cast<int32_t>(gpsDrv->GetRunningDistance());
    info.maxSpeed = static_cast<uint8_t>(gpsDrv->GetMaxSpeed());
    info.gpsSnr = static_cast<uint8_t>(gpsDrv->GpsSNR());
  }
  if (batteryDrv) {
    info.accStatus = batteryDrv->GetACC();
    info.voltageType = batteryDrv->GetVoltageType();
    info.voltage = batteryDrv->GetVoltage();
  }
  if (gsensorDrv) {
    gsensorDrv->GetGValueFloat(&info.gX, &info.gY, &info.gZ);
    info.setupHelperAngle = static_cast<int16_t>(gsensorDrv->GetSetupHelpAngleDegree());
  }
  if (tempDrv) info.temperature = tempDrv->GetTemp();
  AppUsage usage = AppGetUsage();
  info.memUsed = usage.memUsed;
  info.memTotal = usage.memTotal;
  info.cpuUser = usage.cpuUser;
  info.cpuSys = usage.cpuSys;
  return h;
}

// Works on the values Devices has just stored, so it must run after it.
void History(const ROADCTL_INFO& info, const Hemispheres& h) {
  const int drive = Drive(info) ? 1 : 0;
  history_set_drive(drive, info.eventStatus == 1 ? 1 : 0, info.eventStatus == 2 ? 1 : 0, drive);
  history_set_gps(drive, info.gpsState == 2 ? 1 : 0, static_cast<int>(info.speed), h.north, h.east, info.latitude,
                  info.longitude);
}

void Factory(ROADCTL_INFO& info) {
  if (rearCamDrv)
    for (int i = 0; i < kRearInputs; ++i) info.rearStatusRaw[i] = rearCamDrv->GetRearStatusRaw(i);
  if (batteryDrv) {
    info.accRaw = batteryDrv->GetAccStatusRaw();
    info.dcRaw = batteryDrv->GetDcStatusRaw();
  }
  if (rtcDrv) {
    struct tm t {};
    // The clock fields keep their last values when the read fails. The additions undo the offsets
    // of struct tm, whose years count from 1900 and months from 0.
    if (rtcDrv->GetRTCTime(&t) > 0) {
      info.rtcTime.year = t.tm_year + 1900;
      info.rtcTime.month = static_cast<uint8_t>(t.tm_mon + 1);
      info.rtcTime.day = static_cast<uint8_t>(t.tm_mday);
      info.rtcTime.hour = static_cast<uint8_t>(t.tm_hour);
      info.rtcTime.minute = static_cast<uint8_t>(t.tm_min);
      info.rtcTime.second = static_cast<uint8_t>(t.tm_sec);
    }
    info.extRtc = static_cast<uint8_t>(rtcDrv->ExtRTCIsExist());
  }
}

// A version text of the GPS driver into a snapshot field, cut to fit.
template <size_t N>
void Version(char (&field)[N], int (CGps::*read)(char*)) {
  static_assert(kSpeedCamVersionSize < 64 && kCyclopsVersionSize < 64, "the version fits the buffer");
  char text[64] = {};
  (gpsDrv->*read)(text);
  // Guarantees a terminator for strnlen. At most N - 1 characters are then copied into the zeroed
  // field, so "ABCDEFGHIJ" in a field of 8 becomes "ABCDEFG". Callers check gpsDrv first.
  text[sizeof(text) - 1] = 0;
  memset(field, 0, N);
  memcpy(field, text, strnlen(text, N - 1));
}

void AdasSpeed(const ROADCTL_INFO& info) {
  ADAS_SPEED_STATE speed{};
  speed.gpsConnected = info.gpsState > 0 ? 1 : 0;
  speed.gpsValid = info.gpsState == 2 ? 1 : 0;
  // gpsState 1 counts as connected but not valid, and the speed is then passed as 0 rather than as
  // an old reading.
  speed.gpsSpeed = speed.gpsValid ? static_cast<int32_t>(info.speed) : 0;
  AppSetAdasSpeed(&speed);
}

void ClockNotice(const ROADCTL_INFO& info, AppPrivateState& state) {
  if (info.gpsState != 2) return;
  struct tm t {};
  if (Clock_GetSystemTimeTM(&t) <= 0) return;
  // lastAnnouncedHour stops the following refreshes within the same window from repeating the
  // notice.
  if (t.tm_min != 0 || t.tm_sec > kClockSecondsMax || t.tm_hour == state.lastAnnouncedHour) return;
  state.lastAnnouncedHour = t.tm_hour;
  // Converts to a 12-hour clock: 13 gives 1, while 0 and 12 both become 0 here and are sent as 12.
  int hour = t.tm_hour > 11 ? t.tm_hour - 12 : t.tm_hour;
  AppUiParamCommand(APP_MSG_ID_UI_CLOCK_AUDIO_NOTI, hour == 0 ? 12 : hour);
}

void DriveTimeNotice(AppPrivateState& state) {
  if (state.driveTimeStep > kDriveStepLast) return;
  const int64_t now = Clock_GetSystemElapseSEC();
  // 0 means that no drive is being timed, so the first call only records the start.
  if (state.driveStartSec == 0) {
    state.driveStartSec = now;
    return;
  }
  // A clock that runs backwards restarts the measurement, but the step already reached is kept.
  if (now < state.driveStartSec) {
    state.driveStartSec = now;
    AppDebug(0, "Drive elapsed time is reversed.\n");
    return;
  }
  for (const DriveStep& step : kDriveSteps)
    if (state.driveTimeStep == step.from) {
      // One call advances at most one step. With a start at 1000 and now at 8200, 7200 > 7199
      // moves step 0 to 2 and posts a 2.
      if (now - state.driveStartSec > step.afterSec) {
        state.driveTimeStep = step.to;
        AppUiParamCommand(APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI, step.to);
      }
      return;
    }
}

}  // namespace

void AppInfoUpdate() {
  AppServiceTrace("AppInfoUpdate()");
  ROADCTL_INFO& info = *GetBlackBoxAppInfo();
  AppPrivateState& state = AppGetPrivateState();
  // Devices is evaluated as an argument, so the snapshot is fresh before the history is written
  // and before the steps below use it.
  History(info, Devices(info));
  if (state.options.factoryMode) Factory(info);
  if (gpsDrv) {
    Version(info.speedCamVersion, &CGps::SpeedCamDBVersion);
    Version(info.cameraDbVersion, &CGps::CyclopsDBVersion);
  }
  // The ADAS speed needs recordStatus to be exactly 1, whereas the notices below accept any
  // nonzero status.
  if (info.recordStatus == 1 && Drive(info)) AdasSpeed(info);
  if (info.recordStatus != 0 && Drive(info)) {
    ClockNotice(info, state);
    DriveTimeNotice(state);
  }
  // Drive time starts again from zero once recording is off or a park recording runs. Other
  // nonzero states in park leave the timing untouched.
  if (info.recordStatus == 0 || (!Drive(info) && info.recordStatus == 1)) {
    state.driveTimeStep = 0;
    state.driveStartSec = 0;
  }
  AppDebug(4, "AppInfoUpdate\n");
}

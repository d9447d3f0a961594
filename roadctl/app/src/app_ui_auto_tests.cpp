// The test-automation timers of the option files: start and stop, restart,
// rear channel change, events at a fixed or random period, drive and park
// changes and the touch period.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "common/ipc_ids.h"
#include "roadctl/app.h"
#include "roadctl/app_record.h"
#include "roadctl/app_send.h"
#include "roadctl/app_ui.h"
#include "drivers/manager/device_drv.h"
#include "app_record_requests.h"

namespace {

constexpr int kMsPerSec = 1000;
constexpr int32_t kAutoEventGsensorOnly = 0x1000;  // the event type of "autogsensor.txt"
// The period of the random events when the option gives no valid range (s).
constexpr int kRandomMinSec = 10;
constexpr int kRandomMaxSec = 50;

ROADCTL_INFO& Info() { return *GetBlackBoxAppInfo(); }
AppOptionValues& Options() { return AppGetPrivateState().options; }

// The next automatic event: impact, manual, motion in park and impact,
// manual in drive. type carries the cycle.
void PostAutoEvent(int32_t& type) {
  if (type == 1) {
    AppUiCommand(APP_MSG_ID_UI_MANUAL);
    type = 2;
  } else if (type == 2 && Info().recordMode == 1) {
    AppUiCommand(APP_MSG_ID_UI_MOTION_START);
    type = 3;
  } else {
    AppUiCommand(APP_MSG_ID_UI_GSENSOR);
    type = 1;
  }
}

// 14: alternately stop and start.
AppUiAction AppTimerAutoStartStop(int32_t timerId, POWER_OFF*) {
  const AppOptionValues& o = Options();
  if (AppIsRecord()) {
    StartTimer(timerId, o.autoStartSec * kMsPerSec);
    AppDebug(0, " Auto StartStop:Start -> Stop \n");
    AppRequestRecordStop();
  } else {
    StartTimer(timerId, o.autoStopSec * kMsPerSec);
    AppDebug(0, " Auto StartStop:Stop -> Start \n");
    AppRequestRecordStart();
  }
  return APP_UI_CONTINUE;
}

// 15: a restart of the recording in its mode; in park mode only while no
// automatic park change runs.
AppUiAction AppTimerAutoRestart(int32_t, POWER_OFF*) {
  AppDebug(0, " Auto Re-start \n");
  if (Info().recordMode == 0)
    AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_DRIVE_RESTART);
  else if (Options().autoParkSec <= 0)
    AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_PARK_RESTART);
  return APP_UI_CONTINUE;
}

// 16: rear channel 1 on or off (only with a camera at rear input 0), rear
// channel 2 off, and a restart through the stop.
AppUiAction AppTimerAutoChannel(int32_t, POWER_OFF*) {
  const bool connected = DeviceDrvRearConnect(0) != 0;
  int first = 0;
  int second = 0;
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    ROADREC_INFO* r = AppGetRecordInfo();
    if (connected) r->rearConnect[0] = r->rearConnect[0] ? 0 : 1;
    r->rearConnect[1] = 0;
    first = r->rearConnect[0];
    second = r->rearConnect[1];
  }
  AppDebug(0, " Auto Channel Change: 1:%d, 2:%d \n", first, second);
  if (Info().recordMode == 1)
    AppRecordStop(0, 0, 0, APP_STOP_REAR_RESTART_PARK);
  else
    AppRecordStop(0, 0, 0, APP_STOP_REAR_RESTART_DRIVE);
  return APP_UI_CONTINUE;
}

// 18: an event every period while recording.
AppUiAction AppTimerAutoEvent(int32_t timerId, POWER_OFF*) {
  AppOptionValues& o = Options();
  // The mode is printed under the label recordStatus.
  AppDebug(0, " Auto Event(recordStatus:%d, type:%x)\n", static_cast<int>(Info().recordMode),
           static_cast<unsigned>(o.autoEventType));
  StartTimer(timerId, o.autoEventSec * kMsPerSec);
  if (!AppIsRecord()) return APP_UI_CONTINUE;
  if (o.autoEventType == kAutoEventGsensorOnly)
    AppUiCommand(APP_MSG_ID_UI_GSENSOR);
  else
    PostAutoEvent(o.autoEventType);
  return APP_UI_CONTINUE;
}

// 26: an event after a random period in [minimum, maximum) seconds, drawn
// anew at each expiry.
AppUiAction AppTimerRandomEvent(int32_t timerId, POWER_OFF*) {
  AppOptionValues& o = Options();
  if (o.randomEventMaxSec <= o.randomEventMinSec) {
    AppDebug(-1, "AppTimerRandomEvent: maximum %d s is not above the minimum %d s; using %d..%d s\n",
             static_cast<int>(o.randomEventMaxSec), static_cast<int>(o.randomEventMinSec), kRandomMinSec,
             kRandomMaxSec);
    o.randomEventMinSec = kRandomMinSec;
    o.randomEventMaxSec = kRandomMaxSec;
  }
  srand(static_cast<unsigned>(time(nullptr)));
  const int period = o.randomEventMinSec + rand() % (o.randomEventMaxSec - o.randomEventMinSec);
  AppDebug(0, " Random Auto Event(recordStatus:%d, type:%d duration:%d)\n", static_cast<int>(Info().recordStatus),
           static_cast<int>(o.autoEventType), period);
  StartTimer(timerId, period * kMsPerSec);
  if (AppIsRecord()) PostAutoEvent(o.autoEventType);
  return APP_UI_CONTINUE;
}

// 19: alternately ignition off and on while recording. autoParkMode holds the
// mode the last change went to (at first the mode of the option check).
AppUiAction AppTimerAutoPark(int32_t timerId, POWER_OFF*) {
  AppOptionValues& o = Options();
  StartTimer(timerId, o.autoParkSec * kMsPerSec);
  if (!AppIsRecord()) return APP_UI_CONTINUE;
  if (o.autoParkMode == 1) {
    AppDebug(0, " Auto Change:Park -> Drive \n");
    AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_IN);
    o.autoParkMode = 0;
  } else {
    AppDebug(0, " Auto Change:Drive -> Park \n");
    AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_OUT);
    o.autoParkMode = 1;
  }
  return APP_UI_CONTINUE;
}

// 27: the touch period; nothing is touched in this configuration.
AppUiAction AppTimerAutoTouch(int32_t timerId, POWER_OFF*) {
  const AppOptionValues& o = Options();
  StartTimer(timerId, o.autoTouchSec * kMsPerSec);
  AppDebug(0, " Auto Touch(recordStatus:%d, %d X %d)\n", static_cast<int>(Info().recordStatus),
           static_cast<int>(o.autoTouchX), static_cast<int>(o.autoTouchY));
  return APP_UI_CONTINUE;
}

}  // namespace

APP_TIMER_HANDLER(APP_TIMER_ID_AUTO_STARTSTOP, AppTimerAutoStartStop);
APP_TIMER_HANDLER(APP_TIMER_ID_AUTO_RESTART, AppTimerAutoRestart);
APP_TIMER_HANDLER(APP_TIMER_ID_AUTO_CHANNEL, AppTimerAutoChannel);
APP_TIMER_HANDLER(APP_TIMER_ID_AUTO_EVENT, AppTimerAutoEvent);
APP_TIMER_HANDLER(APP_TIMER_ID_RANDOM_EVENT, AppTimerRandomEvent);
APP_TIMER_HANDLER(APP_TIMER_ID_AUTO_PARK, AppTimerAutoPark);
APP_TIMER_HANDLER(APP_TIMER_ID_AUTO_TOUCH, AppTimerAutoTouch);

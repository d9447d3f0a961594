// The quick power-off: the unit switched off at once (power key, parking
// refused or switched off, supply gone), or a power-off stop asked of roadrec
// while it records; the exit from the GUI's play and settings screens; the
// power-on time.
#include <unistd.h>

#include <cstdio>

#include "drivers/audio/audio.h"
#include "drivers/gps/gps.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/lcd/lcd.h"
#include "drivers/led/led.h"
#include "drivers/manager/device_drv.h"
#include "drivers/rearcam/rearcam.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/app.h"
#include "roadctl/app_service_trace.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_record.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_services.h"

namespace {

constexpr char kDashLine[] = "----------------------------------------";
// Last wait before the power is cut; the prompt stop just before it does not wait by itself.
constexpr int kByeByeWaitMs = 500;
constexpr int kScreenExitWaitMs = 1000;

// Boot-log event of each switch-off type (the row (1, event, 0)).
struct OffType {
  int type;
  int bootEvent;
};
constexpr OffType kOffTypes[] = {
    {APP_STOP_DC_OUT, 7},
    {APP_STOP_KEY_OFF, 8},
    {APP_STOP_ACC_OUT, 9},
    {APP_STOP_RESET_FOR_DRIVE, 14},
};

// Null means that the type has no boot-log row and is not switched off by PowerOffNow().
const OffType* FindOffType(int type) {
  for (const OffType& t : kOffTypes)
    if (t.type == type) return &t;
  return nullptr;
}

bool FactoryMode() { return AppGetPrivateState().options.factoryMode != 0; }

// Switches the unit off now; the power-hold line drops inside.
void PowerOffNow(int type) {
  AppSeam& seam = Seam();
  AppPrivateState& state = AppGetPrivateState();
  if (state.StopRequestType != APP_STOP_NONE)
    AppDebug(0, "Encoder stop is not finished. But power off is first. Goto power off.\n");
  // A stop still pending is given up here: the unit goes off without waiting for roadrec's answer.
  state.StopRequestType = APP_STOP_NONE;
  AppDebug(0, "%s\n\t  End Of Rivozedi Application(Quick Off-%d)\t\n%s\n", kDashLine, type, kDashLine);
  // Read once, so that the saves and the sync below act on the same answer even if the card state
  // changes meanwhile.
  const bool card = AppIsCard1Ready();
  // Factory mode skips the settings, log, ADAS and park-event steps but is still synced and
  // switched off.
  if (!FactoryMode()) {
    if (card) {
      CloseSetting(1);
      seam.AppSaveSetupHelperLastAngle();
    }
    seam.AppAdasDeInit();
    if (card) {
      seam.AppLogOptionClose(1, 1);
      seam.AppParkEventSave();
    }
  }
  // Flushes what the steps above wrote. It has to come before DeviceDrvPowerOff(), since data
  // still in the page cache is lost with the supply.
  if (card) sync();
  seam.DeviceDrvSensorOff();
  if (!seam.IsDisplayOn() && lcdDrv) lcdDrv->Init();
  seam.DeviceDrvRunExtWDG();
  AppPlayStopNoWait(1);
  AppDebug(0, "Bye-Bye\n");
  seam.Pause(kByeByeWaitMs);
  seam.DeviceDrvPowerOff();
}

}  // namespace

// Returns 1 when nothing is left to wait for and 0 when a recording must stop first; the result
// then comes later from AppRecordStopDone(). *out is written only when the unit is switched off
// here, so callers should preset it.
int AppSystemQuickPowerOff(int noti, int record, int type, POWER_OFF* out) {
  AppSeam& seam = Seam();
  AppPrivateState& state = AppGetPrivateState();
  AppServiceTrace("AppSystemQuickPowerOff(%d, %d, %d)", noti, record, type);
  AppDebug(0, "Quick Power Off - Noti:%d, Record:%d, Type:%d\n", noti, record, type);
  if (gsensorDrv) gsensorDrv->Stop();
  seam.DeviceDrvWatchdogPowerOffSet();
  // Leaves the GUI screens first. Each open screen costs 1000 ms before the display goes dark.
  AppPlaySettingOut(0);
  if (noti > 0) {
    seam.DisplayOff();
    AppPlayStopNoWait(0);
    // Queued before the flag, which refuses every later prompt.
    seam.AppPlayWav(APP_WAV_POWER_OFF_RING, 0);
    AppPlayAutoMute(1);
    state.quickPowerOff = 1;
    // Waits for the ring only when nothing records. With a recording the wait follows
    // AppRecordStop(), so the stop request is not held up by the sound.
    if (!record) seam.AppPowerOffPlayStopWait(0);
  }
  if (rearCamDrv) rearCamDrv->Power(false);
  if (gpsDrv) gpsDrv->Power(0, 0, 0);
  if (ledDrv) ledDrv->SetSecurityMode(0);
  seam.LedStatusMode(LED_STATUS_POWER_OFF);

  const OffType* off = FindOffType(type);
  // A type without a row is not logged. Without a recording the call ends here, with the
  // peripherals off but the unit still powered; with one, the stop below still runs.
  if (!off) {
    if (!record) return 1;
  } else {
    // For APP_STOP_KEY_OFF this pushes the row (1, 8, 0).
    if (!FactoryMode() && seam.HasLogDriver()) seam.BootLogPush(1, off->bootEvent, 0);
    if (!record) {
      PowerOffNow(type);
      if (out) *out = POWER_OFF{POWER_OFF_CMD_DC_OUT, 0};
      return 1;
    }
  }
  // Recording: the stop's follow-up and its report finish the power-off.
  if (AppIsCard1Ready()) {
    CloseSetting(1);
    seam.AppSaveSetupHelperLastAngle();
  }
  if (noti > 0) {
    AppRecordStop(0, 0, 1, type);
    seam.AppPowerOffPlayStopWait(0);
  } else {
    AppRecordStop(0, 0, 0, type);
  }
  return 0;
}

void AppSetQuickPowerOff(int value) { AppGetPrivateState().quickPowerOff = value; }
int AppGetQuickPowerOff() { return AppGetPrivateState().quickPowerOff; }

// Clears the play and settings flags and after each gives the GUI a fixed time to leave. With both
// set the call blocks for 2000 ms; with neither it returns at once.
void AppPlaySettingOut(int delay) {
  AppServiceTrace("AppPlaySettingOut(%d)", delay);
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  if (info->play > 0) {
    AppDebug(0, "Gui status is play(delay:%d). Exit play.\n", delay);
    if (audioDrv) audioDrv->SpeakerControl(1);
    // Cleared before the pause, so the screen can see the change during the wait.
    info->play = 0;
    Seam().Pause(kScreenExitWaitMs);
  }
  if (info->setting > 0) {
    AppDebug(0, "Gui status is setting(delay:%d). Exit setting.\n", delay);
    if (audioDrv) audioDrv->SpeakerControl(1);
    info->setting = 0;
    Seam().Pause(kScreenExitWaitMs);
  }
}

void AppPowerOnTime() {
  AppServiceTrace("AppPowerOnTime()");
  // A reference into the shared state, so the clock call fills the stored start time in place.
  struct tm& t = AppGetPrivateState().power_on_record_start_time;
  Clock_GetSystemTimeTM(&t);
  // struct tm counts years from 1900 and months from 0: 124 and 0 print as 2024/01.
  AppDebug(0, "PowerOn Time - %04d/%02d/%02d - %02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
}

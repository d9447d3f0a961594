// The temperature driver's posts (224-233): the display off and on for heat,
// and the high-temperature power-off, which first records a last motion event
// (or lets the time-lapse file end) while recording.
#include <cstdio>

#include "common/ipc_ids.h"
#include "libqjsysenv/record_config.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_record.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_send.h"
#include "roadctl/app_services.h"
#include "roadctl/app_ui.h"
#include "app_heat_power_off.h"

namespace {

// Turns heat messages into display changes, log lines or a staged shutdown. While recording, the
// power-off handler sets hotPowerOff and either leaves a running impact or manual event to finish
// or goes straight to AppHeatPowerOffLastRecording. The end handlers of those events test the flag
// and call the same function, so both routes meet there. When the last motion event ends, its
// handler requests the stop with APP_STOP_HIGH_TEMP. Without a recording, the handler asks for the
// power-off itself through its result.
constexpr int kOffReasonHighTemp = 5;
constexpr int kCodeMotion = 2;  // AppRecordEventStart

ROADCTL_INFO& Info() { return *GetBlackBoxAppInfo(); }

void LogName(const SYSTEM_MESSAGE& m) { AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id)); }

// 224
AppUiAction AppUiTempClear(const SYSTEM_MESSAGE&, POWER_OFF*) {
  ROADCTL_INFO& info = Info();
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_TEMP_CLEAR(lcdOn:%d)\n", info.lcdOn);
  // A nonzero lcdOn makes this handler and the display-off one leave the display alone. In park
  // mode the display is not switched on either.
  if (info.lcdOn == 0 && info.recordMode == 0) Seam().DisplayOn();
  return APP_UI_CONTINUE;
}

// 225
AppUiAction AppUiTempLcdOff(const SYSTEM_MESSAGE&, POWER_OFF*) {
  ROADCTL_INFO& info = Info();
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_TEMP_LCD_OFF(lcdOn:%d)\n", info.lcdOn);
  if (info.lcdOn == 0) {
    Seam().DisplayOff();
    AppRecordSetPreview(0);
  }
  return APP_UI_CONTINUE;
}

// 226, 227
AppUiAction AppUiTempNotice(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : %s(noti-type:%d)\n", AppMsgIdName(m.id), static_cast<int>(m.param1));
  return APP_UI_CONTINUE;
}

// 231
AppUiAction AppUiTempLogOnly(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  return APP_UI_CONTINUE;
}

// 232, 233
AppUiAction AppUiTempAutoLcdOff(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  // Enable and disable both log the setting as it stands; neither writes it here.
  AppDebug(0, "app Ui msg : %s(autoLcdOff:%d)\n", AppMsgIdName(m.id), Info().autoLcdOff);
  return APP_UI_CONTINUE;
}

// 230
AppUiAction AppUiTempPowerOff(const SYSTEM_MESSAGE&, POWER_OFF* result) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_TEMP_POWER_OFF\n");
  ROADCTL_INFO& info = Info();
  Seam().DisplayOn();
  if (AppIsRecord()) {
    // Set before the wait below, because the event end handlers test it to carry on; it also makes
    // new impact and motion requests be refused.
    info.hotPowerOff = 1;
    // A running motion event needs no wait: it becomes the last recording itself.
    if (info.eventStatus != EVENT_STATUS_NONE && info.eventStatus != EVENT_STATUS_MOTION) {
      // The end of the impact or manual event goes on from here.
      AppDebug(0, ">>>>> wait for finishing gsensor(APP_MSG_ID_UI_TEMP_POWER_OFF:%d) <<<<<\n",
               APP_MSG_ID_UI_TEMP_POWER_OFF);
      return APP_UI_CONTINUE;
    }
    AppHeatPowerOffLastRecording(nullptr);
    return APP_UI_CONTINUE;
  }
  AppPlaySettingOut(1);
  Seam().AppPlayWav(APP_WAV_HIGH_TEMP, 0);
  // Only a return of 1 fills result and ends with APP_UI_RETURN; otherwise result stays untouched
  // and the handler continues.
  if (AppRecordStopDuplicateCheck(APP_MSG_ID_UI_TEMP_POWER_OFF) == 1) {
    *result = POWER_OFF{POWER_OFF_CMD_HIGH_TEMP, 0};
    return APP_UI_RETURN;
  }
  AppDebug(0, ">>>>> wait for stopping(APP_MSG_ID_UI_TEMP_POWER_OFF) <<<<<\n");
  return APP_UI_CONTINUE;
}

}  // namespace

void AppHeatPowerOffLastRecording(const char* ended) {
  ROADCTL_INFO& info = Info();
  char after[32] = "";
  // The log prefix: "gsensor" gives "gsensor end. ", 13 characters plus the terminator, well
  // within 32; with null it stays empty.
  if (ended) snprintf(after, sizeof(after), "%s end. ", ended);
  AppSetRecordOffReason(kOffReasonHighTemp);
  Seam().DisplayOff();
  // By the park type, in drive mode too.
  if (GetParkTypeValue() < 1) {
    if (info.eventStatus == EVENT_STATUS_MOTION) {
      AppDebug(0, ">>>>> %swait for finishing motion(APP_MSG_ID_UI_TEMP_POWER_OFF:%d) <<<<<\n", after,
               APP_MSG_ID_UI_TEMP_POWER_OFF);
    } else {
      // Started directly, since the motion message would be refused while hotPowerOff is set, and
      // in drive mode too.
      info.eventStatus = EVENT_STATUS_MOTION;
      AppDebug(0, ">>>>> %sstart motion(APP_MSG_ID_UI_TEMP_POWER_OFF:%d) <<<<<\n", after,
               APP_MSG_ID_UI_TEMP_POWER_OFF);
      AppRecordEventStart(kCodeMotion);
    }
    Seam().AppPlayWav(APP_WAV_HIGH_TEMP, 0);
  } else {
    AppDebug(0, ">>>>> %swait for finishing timelapse(APP_MSG_ID_UI_TEMP_POWER_OFF:%d) <<<<<\n", after,
             APP_MSG_ID_UI_TEMP_POWER_OFF);
    // No event starts here, so eventStatus keeps its value.
    AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP);
  }
}

APP_UI_HANDLER(APP_MSG_ID_UI_TEMP_CLEAR, AppUiTempClear);
APP_UI_HANDLER(APP_MSG_ID_UI_TEMP_LCD_OFF, AppUiTempLcdOff);
APP_UI_HANDLER(APP_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP, AppUiTempNotice);
APP_UI_HANDLER(APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI, AppUiTempNotice);
APP_UI_HANDLER(APP_MSG_ID_UI_TEMP_POWER_OFF, AppUiTempPowerOff);
APP_UI_HANDLER(APP_MSG_ID_UI_TEMP_POWER_ON, AppUiTempLogOnly);
APP_UI_HANDLER(APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE, AppUiTempAutoLcdOff);
APP_UI_HANDLER(APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE, AppUiTempAutoLcdOff);

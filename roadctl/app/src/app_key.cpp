// Key handlers: a held key is only logged; a released key becomes a user
// command by its value and press kind.
#include "common/ipc_ids.h"
#include "drivers/key/key.h"
#include "drivers/mic/mic.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_record.h"
#include "roadctl/app_send.h"
#include "roadctl/app_services.h"
#include "roadctl/app_ui.h"
#include "drivers/manager/device_drv.h"

namespace {


// Reasons and power-off types go in pairs: the power key stores reason 2 and asks for type 8, the
// park key stores reason 3 and asks for type 18.
constexpr int kOffReasonKey = 2;
constexpr int kOffReasonPark = 3;
constexpr int kPowerOffKey = 8;
constexpr int kPowerOffPark = 18;

// The quick power-off with notice; its result ends the run when it switched off.
AppUiAction QuickPowerOff(int type, POWER_OFF* result) {
  // Starts zeroed, so a call that fills nothing in reads as command 0 and does not end the run.
  POWER_OFF out{0, 0};
  // Both the return value and the command must be above 0; otherwise the caller's result stays
  // untouched and the run goes on.
  if (AppSystemQuickPowerOff(1, GetBlackBoxAppInfo()->recordStatus, type, &out) > 0 && out.command > 0) {
    *result = out;
    return APP_UI_RETURN;
  }
  return APP_UI_CONTINUE;
}

AppUiAction AppUiKeyDown(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_KEY_DOWN - %ld\n", static_cast<long>(m.param1));
  return APP_UI_CONTINUE;
}

AppUiAction AppUiKeyUp(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_KEY_UP - %ld\n", static_cast<long>(m.param1));
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  // In factory mode the power key and the short event key are only logged, so keys can be tried
  // without switching off or making a manual recording.
  bool factory = AppGetPrivateState().options.factoryMode != 0;
  bool recording = info->recordStatus == 1;
  // Mode 0 is drive; every other mode is handled as park by the tests below.
  bool drive = info->recordMode == 0;
  // The parameter is compared whole: value and press bit.
  switch (m.param1) {
    case KEY_VALUE_POWER | KEY_PRESS_SHORT:
    case KEY_VALUE_POWER | KEY_PRESS_LONG:
      if (factory) {
        AppDebug(0, "Factory Mode. Key Drv re-enable.\n");
        break;
      }
      AppSetRecordOffReason(kOffReasonKey);
      return QuickPowerOff(kPowerOffKey, result);
    case KEY_VALUE_EVENT | KEY_PRESS_SHORT:
      if (factory) {
        AppDebug(0, "input manual key - Factory Mode.\n");
        break;
      }
      AppDebug(0, "input manual key\n");
      AppUiCommand(APP_MSG_ID_UI_MANUAL);
      break;
    case KEY_VALUE_EVENT | KEY_PRESS_LONG:
      // A format is asked for while recording in drive mode, or whenever sdStatus is 5, even with
      // no recording running.
      if ((recording && drive) || info->sdStatus == 5) AppUiCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI);
      break;
    case KEY_VALUE_PARK | KEY_PRESS_SHORT:
    case KEY_VALUE_PARK | KEY_PRESS_LONG:
      if (recording && !drive) {
        AppDebug(0, "Park Mode. Park Disabled.\n");
        // The reason is stored before the call because QuickPowerOff may end the run.
        AppSetRecordOffReason(kOffReasonPark);
        return QuickPowerOff(kPowerOffPark, result);
      }
      AppDebug(0, "Drive Mode. Park Key Skip.\n");
      break;
    case KEY_VALUE_VOICE | KEY_PRESS_SHORT:
      if (recording) {
        SetSpeakerVolumeStep();
        // The setting is read after the step, so the command carries the value that results from
        // it.
        AppUiParamCommand(APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST, GetSpeakerVolumeSettingValue());
      }
      break;
    case KEY_VALUE_VOICE | KEY_PRESS_LONG:
      // Without a microphone driver the command still goes out, with 0 as the mute state.
      if (recording) AppUiParamCommand(APP_MSG_ID_UI_VOICE_SETTING_CHANGE, micDrv ? micDrv->GetMute() : 0);
      break;
    case KEY_VALUE_WIFI | KEY_PRESS_SHORT:
      if (recording) {
        AppUiCommand(info->wifiOn ? APP_MSG_ID_UI_WIFI_OFF : APP_MSG_ID_UI_WIFI_ON);
      } else if (info->wifiOn) {
        // With no recording, WiFi can only be switched off here: the session reset goes to the
        // recorder first, then the off command. If WiFi is off already, the error sound is the
        // only effect.
        AppRecordIPCCommand(IPC_MSG_ID_ROADREC_NETWORK_SESSION_RESET);
        AppUiCommand(APP_MSG_ID_UI_WIFI_OFF);
      } else {
        Seam().AppPlayWav(APP_WAV_ERROR, 0);
      }
      break;
    case KEY_VALUE_WIFI | KEY_PRESS_LONG:
      if (recording && drive) {
        Seam().AppPlayWav(APP_WAV_WIFI_INIT, 0);
        AppClearUserNetConfig();
        AppRecordStop(1, 0, 1, APP_STOP_RESET);
      }
      break;
    case KEY_VALUE_FACTORY_RESET | KEY_PRESS_LONG:
      // Ignored outside drive mode. A running recording is stopped with the factory reset as its
      // stop reason; with none running, the reset command is posted directly. A short press has no
      // case and does nothing.
      if (!drive) break;
      if (recording)
        AppRecordStop(1, 1, 1, APP_STOP_FACTORY_RESET);
      else
        AppUiCommand(APP_MSG_ID_UI_SETTING_FACTORY_RESET);
      break;
    default:
      break;
  }
  return APP_UI_CONTINUE;
}

APP_UI_HANDLER(APP_MSG_ID_UI_KEY_DOWN, AppUiKeyDown);
APP_UI_HANDLER(APP_MSG_ID_UI_KEY_UP, AppUiKeyUp);

}  // namespace

// The hand-overs between screens. Some switch through SetAppID; the others
// only make the target active and call one of its operations, without Exit
// of the calling screen, which has left its display itself.
#include "app_list_state.h"
#include "roadui/gui_app.h"
#include "roadui/gui_log.h"
#include "roadui/gui_msg_ids.h"
#include "roadui/gui_request.h"
#include "roadui/screens/calibration.h"
#include "roadui/screens/ks_integrity.h"
#include "roadui/screens/recording.h"
#include "roadui/screens/setting.h"

namespace {

// Moves the user between screens, and for the calibration and integrity screens also notes which
// screen to return to. Trips into those two store the return id in the target and then go through
// SetAppID. Trips into the settings or the live screen's menu check the target, log, set the
// active id and call one entry operation directly. Those that ask for recording to start only log
// and send a command, without setting the active id here.
void LogChange(int from, int to) { GuiDebugPrint(0, "Active App ID Changed. %d -> %d\n", from, to); }

// The return id is stored before the switch because SetAppID already enters the target.
void CalibrationReturnsTo(int app) {
  if (calibrationApp) calibrationApp->SetStartApp(app);
  SetAppID(GUI_APP_ID_CALIBRATION);
}

// loadType travels through the two-argument SetAppID to the integrity screen's own Reload(int).
void IntegrityReturnsTo(int app, int loadType) {
  if (ksIntegrityApp) ksIntegrityApp->SetStartApp(app);
  SetAppID(GUI_APP_ID_KSINTEGRITY, loadType);
}

// Logs and makes the settings screen active: the caller enters it. False
// (logged) when it is not created.
bool SettingActive() {
  if (!settingApp) {
    GuiDebugPrint(-1, "no settings application; the active one stays %d\n", GetAppID());
    return false;
  }
  // Logged before the change: GetAppID() still gives the old id here, and afterwards both numbers
  // would be the same.
  LogChange(GetAppID(), GUI_APP_ID_SETTING);
  GuiAppSetActive(GUI_APP_ID_SETTING);
  return true;
}

}  // namespace

void GotoTouchCalibrationFromApp() { CalibrationReturnsTo(-1); }
void GotoTouchCalibrationFromRecordingApp() { CalibrationReturnsTo(GUI_APP_ID_RECORDING); }
void GotoTouchCalibrationFromSettingApp() { CalibrationReturnsTo(GUI_APP_ID_SETTING); }
void GotoTouchCalibrationFromFactoryApp() { CalibrationReturnsTo(GUI_APP_ID_SIMPLEFACTORY); }

// Only the active id changes here; the notification screen gets no Reload from this function.
void GotoAppFromTouchCalibration() {
  GuiAppSetActive(GUI_APP_ID_NOTIFICATION);
  GuiCommand(GUI_MSG_ID_UI_CALIBRATION_DONE);
}

void GotoRecordingtAppFromTouchCalibration() {
  LogChange(GUI_APP_ID_CALIBRATION, GUI_APP_ID_RECORDING);
  GuiDebugPrint(0, "Calibration ------> Record Start Request.\n");
  GuiCommand(GUI_MSG_ID_UI_RECORD_START_REQUEST);
}

void GotoSettingAppFromTouchCalibration() {
  if (SettingActive()) settingApp->DisplayOn(0);
}

void GotoFactoryAppFromTouchCalibration() {
  if (!GuiAppCreated(GUI_APP_ID_SIMPLEFACTORY)) {
    GuiDebugPrint(-1, "no factory application; the active one stays %d\n", GetAppID());
    return;
  }
  LogChange(GetAppID(), GUI_APP_ID_SIMPLEFACTORY);
  // With the factory screen already active, SetAppID calls Exit on it and not on the calling
  // screen, then Reload. The second log line therefore shows the same id on both sides.
  GuiAppSetActive(GUI_APP_ID_SIMPLEFACTORY);
  SetAppID(GUI_APP_ID_SIMPLEFACTORY);
}

void GotoSetuphelperFromRecordingApp() {
  if (SettingActive()) settingApp->SetupHelperOnOff(1, 0);
}

void GotoKSIntegrityFromRecordingApp(int loadType) { IntegrityReturnsTo(GUI_APP_ID_RECORDING, loadType); }
void GotoKSIntegrityFromSettingApp(int loadType) { IntegrityReturnsTo(GUI_APP_ID_SETTING, loadType); }

void GotoSettingAppFromKSIntegrity() {
  if (SettingActive()) settingApp->SysInfoOn(0);
}

void GotoSettingAppLiveFromKSIntegrity() {
  if (SettingActive()) settingApp->GotoLive();
}

void GotoRecordingtAppFromKSIntegrity() {
  LogChange(GUI_APP_ID_KSINTEGRITY, GUI_APP_ID_RECORDING);
  GuiDebugPrint(0, "KSIntegrity ------> Record Start Request.\n");
  GuiCommand(GUI_MSG_ID_UI_RECORD_START_REQUEST);
}

void GotoRecordingAppMainMenuFromAdasSetting() {
  if (!recordingApp) {
    GuiDebugPrint(-1, "no live-screen application; the active one stays %d\n", GetAppID());
    return;
  }
  // This path does not pass through SetAppID, so the GPS-reception redirect does not apply and the
  // live screen itself opens.
  LogChange(GetAppID(), GUI_APP_ID_RECORDING);
  GuiAppSetActive(GUI_APP_ID_RECORDING);
  recordingApp->MainMenuOn();
}

void GotoPlayFolderAppFromPlaylistApp() { LogChange(GetAppID(), GUI_APP_ID_SETTING); }
void GotoAdasSettingAppFromRecordingApp() { LogChange(GetAppID(), GUI_APP_ID_SETTING); }

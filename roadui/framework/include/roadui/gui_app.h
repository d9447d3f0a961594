// The applications (screens) of the GUI: their list by application id, the
// named pointers, the active id and the switches between them, the
// touch-sound flags and the touch-driver reference. Used on the receiver
// thread; the touch calibration's thread calls its own switch functions at
// its end. The switch code keeps no static buffers.
#pragma once

#include "roadui/gui_application.h"
#include "roadui/gui_timer_ids.h"

class CNotification;
class CRecording;
class CCalibration;
class CPlayFolderMenu;
class CPlayList;
class CPlayVideo;
class CSetting;
class CSimpleFactory;
class CImageViewer;
class CKSIntegrity;
class CGPSSense;

// Application ids: 0-10 are created, 11-13 stay empty.
enum GUI_APP_ID : int {
  GUI_APP_ID_NONE = -1,
  GUI_APP_ID_NOTIFICATION = 0,
  GUI_APP_ID_RECORDING = 1,
  GUI_APP_ID_CALIBRATION = 2,
  GUI_APP_ID_PLAYFOLDERMENU = 3,
  GUI_APP_ID_PLAYLIST = 4,
  GUI_APP_ID_PLAYVIDEO = 5,
  GUI_APP_ID_SETTING = 6,
  GUI_APP_ID_SIMPLEFACTORY = 7,
  GUI_APP_ID_IMAGEVIEWER = 8,
  GUI_APP_ID_KSINTEGRITY = 9,
  GUI_APP_ID_GPSSENSE = 10,
};
constexpr int kGuiAppCount = 14;

extern CApplicationBase* appList[kGuiAppCount];
extern CNotification* notificationApp;
extern CRecording* recordingApp;
extern CCalibration* calibrationApp;
extern CPlayFolderMenu* playfolermenuApp;
extern CPlayList* playlistApp;
extern CPlayVideo* playvideoApp;
extern CSetting* settingApp;
extern CKSIntegrity* ksIntegrityApp;
extern CSimpleFactory* simpleFactoryApp;
extern CImageViewer* imageViewerApp;
extern CGPSSense* gpsSenseApp;
// Screens that are not created: always empty.
extern CApplicationBase* menuFactoryApp;
extern CApplicationBase* backDoorApp;

// Empties the list, creates the eleven applications (0, 1, 2, 3, 4, 5, 6, 9,
// 7, 8, 10) on the current drawing surface and font table; none is active.
void GuiAppInit();
// Reset(surface, fonts) on every application with the current ones.
void GuiAppReset();
// Deletes every application of the list, empties the entries and the named
// pointers and clears the touch-driver reference.
void GuiAppDestroy();

// The active application id, -1 for none.
int GetAppID();
// Leaves the active application (Exit) and enters id: plain Reload, or for
// 0, 1 and 9 their load-type Reload. The live screen (1) gives way to the
// GPS-reception screen (10, plain Reload) while the application block's
// GPS-reception flag is set. An id outside 0-13 or an empty entry is logged
// at level -1 and nothing changes.
void SetAppID(int id);
void SetAppID(int id, int loadType);
void SetAppIDParam(int id, int loadType, int param);

// ---- Hand-overs between screens ----
void GotoTouchCalibrationFromApp();
void GotoTouchCalibrationFromRecordingApp();
void GotoTouchCalibrationFromSettingApp();
void GotoTouchCalibrationFromFactoryApp();
void GotoAppFromTouchCalibration();
void GotoRecordingtAppFromTouchCalibration();
void GotoSettingAppFromTouchCalibration();
void GotoFactoryAppFromTouchCalibration();
void GotoSetuphelperFromRecordingApp();
void GotoKSIntegrityFromRecordingApp(int loadType);
void GotoKSIntegrityFromSettingApp(int loadType);
void GotoSettingAppFromKSIntegrity();
void GotoSettingAppLiveFromKSIntegrity();
void GotoRecordingtAppFromKSIntegrity();
void GotoRecordingAppMainMenuFromAdasSetting();
void GotoPlayFolderAppFromPlaylistApp();
void GotoAdasSettingAppFromRecordingApp();

// ---- Touch sound ----
// The protect flag the screens set, and the no-object flag a screen sets
// while handling a press that hit nothing (the receiver clears it on every
// press and release). Both 0 at start.
void SetTouchSoundProtect(int flag);
int GetTouchSoundProtect();
void SetNoObjectTouchSoundProtect(int flag);
int GetNoObjectTouchSoundProtect();

// ---- Touch driver ----
// Nothing creates a touch driver object: the reference stays empty.
extern void* touchDrv;
void GuiAppInitTouchDrviver();     // empty
void GuiAppDestroyTouchDrviver();  // clears touchDrv
void SetTouchGesture(int value);   // empty
void SetTouchWait(int value);      // empty

// Tests: puts app in the list entry of id (and its named pointer when it is
// of the class of that id) without creating or deleting anything; the
// caller owns it and empties the entry again with a null app.
void GuiAppInstallForTest(int id, CApplicationBase* app);
// Tests: sets the active id directly.
void GuiAppSetActiveForTest(int id);

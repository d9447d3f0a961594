// The application list: creation, reset and deletion, the active id, the
// touch-sound flags and the touch-driver reference.
#include <cstddef>

#include "app_list_state.h"
#include "roadui/gui_app.h"
#include "roadui/gui_display.h"
#include "roadui/gui_log.h"
#include "roadui/screens/calibration.h"
#include "roadui/screens/gps_sense.h"
#include "roadui/screens/image_viewer.h"
#include "roadui/screens/ks_integrity.h"
#include "roadui/screens/notification.h"
#include "roadui/screens/play_folder_menu.h"
#include "roadui/screens/play_list.h"
#include "roadui/screens/play_video.h"
#include "roadui/screens/recording.h"
#include "roadui/screens/setting.h"
#include "roadui/screens/simple_factory.h"

// Holds the application objects and the active id that the switches and hand-overs work on.
// GuiAppInit creates the objects and files them through Place, which keeps each table entry and
// its typed pointer in step. GuiAppReset passes the current surface and fonts on to them, and
// GuiAppDestroy deletes them. The table owns the objects; the typed pointers are second references
// and must not be deleted.
CApplicationBase* appList[kGuiAppCount];
CNotification* notificationApp;
CRecording* recordingApp;
CCalibration* calibrationApp;
CPlayFolderMenu* playfolermenuApp;
CPlayList* playlistApp;
CPlayVideo* playvideoApp;
CSetting* settingApp;
CKSIntegrity* ksIntegrityApp;
CSimpleFactory* simpleFactoryApp;
CImageViewer* imageViewerApp;
CGPSSense* gpsSenseApp;
CApplicationBase* menuFactoryApp;
CApplicationBase* backDoorApp;
void* touchDrv;

namespace {

// -1 stands for no active application. GuiAppCreated(-1) is false, so the first switch finds
// nothing to leave.
int g_active = -1;
int g_touchSoundProtect = 0;
int g_noObjectTouchSoundProtect = 0;

// The panel is 800 x 480: the touch resolution is its portrait frame.
constexpr int kCalibrationXres = 480, kCalibrationYres = 800;
constexpr int kCalibrationWidth = 800, kCalibrationHeight = 480;

// Stores app in its entry and, when it is of the id's class, its named
// pointer (a null app empties both).
void Place(int id, CApplicationBase* app) {
  // The previous object is overwritten, not deleted; the caller must have dealt with it.
  appList[id] = app;
  switch (id) {
    // The cast gives null for an object of another class. The entry is then filled while the typed
    // pointer is empty, and the SetAppID forms fall back to the plain Reload().
    case GUI_APP_ID_NOTIFICATION: notificationApp = dynamic_cast<CNotification*>(app); break;
    case GUI_APP_ID_RECORDING: recordingApp = dynamic_cast<CRecording*>(app); break;
    case GUI_APP_ID_CALIBRATION: calibrationApp = dynamic_cast<CCalibration*>(app); break;
    case GUI_APP_ID_PLAYFOLDERMENU: playfolermenuApp = dynamic_cast<CPlayFolderMenu*>(app); break;
    case GUI_APP_ID_PLAYLIST: playlistApp = dynamic_cast<CPlayList*>(app); break;
    case GUI_APP_ID_PLAYVIDEO: playvideoApp = dynamic_cast<CPlayVideo*>(app); break;
    case GUI_APP_ID_SETTING: settingApp = dynamic_cast<CSetting*>(app); break;
    case GUI_APP_ID_SIMPLEFACTORY: simpleFactoryApp = dynamic_cast<CSimpleFactory*>(app); break;
    case GUI_APP_ID_IMAGEVIEWER: imageViewerApp = dynamic_cast<CImageViewer*>(app); break;
    case GUI_APP_ID_KSINTEGRITY: ksIntegrityApp = dynamic_cast<CKSIntegrity*>(app); break;
    case GUI_APP_ID_GPSSENSE: gpsSenseApp = dynamic_cast<CGPSSense*>(app); break;
    default: break;
  }
}

}  // namespace

// The range is tested before the table is read, so an id such as -1 or kGuiAppCount gives false
// without touching the array.
bool GuiAppCreated(int id) { return id >= 0 && id < kGuiAppCount && appList[id] != nullptr; }
void GuiAppSetActive(int id) { g_active = id; }
int GetAppID() { return g_active; }

void GuiAppInit() {
  // Empties the table without deleting, so a second GuiAppInit needs GuiAppDestroy before it.
  for (int i = 0; i < kGuiAppCount; ++i) Place(i, nullptr);
  SDL_Surface* s = GuiGetSurface();
  TTF_Font** f = GuiGetFont();
  Place(0, new CNotification(0, "Notification App", s, f));
  Place(1, new CRecording(1, "Recording App", s, f));
  Place(2, new CCalibration(2, "Calibration App", s, f, kCalibrationXres, kCalibrationYres, kCalibrationWidth,
                            kCalibrationHeight));
  Place(3, new CPlayFolderMenu(3, "PlayFolderMenuApp", s, f));
  Place(4, new CPlayList(4, "PlaylistApp", s, f));
  Place(5, new CPlayVideo(5, "PlayVideo App", s, f));
  Place(6, new CSetting(6, "Setting App", s, f));
  Place(9, new CKSIntegrity(9, "KS Integrity App", s, f));
  Place(7, new CSimpleFactory(7, "SimpleFactory App", s, f));
  Place(8, new CImageViewer(8, "ImageViewer App", s, f));
  Place(10, new CGPSSense(10, "GPSSense App", s, f));
  g_active = -1;
}

void GuiAppReset() {
  // Entries above 10 stay empty after GuiAppInit, hence the null test.
  for (CApplicationBase* app : appList)
    if (app) app->Reset(GuiGetSurface(), reinterpret_cast<void**>(GuiGetFont()));
}

void GuiAppDestroy() {
  for (int i = 0; i < kGuiAppCount; ++i) {
    delete appList[i];
    // Clears the entry and its typed pointer right after the delete, so neither is left pointing
    // at a freed object.
    Place(i, nullptr);
  }
  g_active = -1;
  touchDrv = nullptr;
}

void SetTouchSoundProtect(int flag) { g_touchSoundProtect = flag; }
int GetTouchSoundProtect() { return g_touchSoundProtect; }
void SetNoObjectTouchSoundProtect(int flag) { g_noObjectTouchSoundProtect = flag; }
int GetNoObjectTouchSoundProtect() { return g_noObjectTouchSoundProtect; }

void GuiAppInitTouchDrviver() {}
void GuiAppDestroyTouchDrviver() { touchDrv = nullptr; }
void SetTouchGesture(int) {}
void SetTouchWait(int) {}

// Ids outside the table are ignored. GuiAppDestroy deletes whatever is installed, so a test that
// keeps ownership must put null back first.
void GuiAppInstallForTest(int id, CApplicationBase* app) {
  if (id >= 0 && id < kGuiAppCount) Place(id, app);
}
void GuiAppSetActiveForTest(int id) { g_active = id; }

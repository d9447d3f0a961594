// Stand-in of the screen "Recording App".
#include "roadui/screens/recording.h"

#include <cstdio>

// Enters the live screen either with a load type or at its main menu; both ways end in Show, whose
// text tells them apart.
CRecording::CRecording(int appId, const char* appName, SDL_Surface* s, TTF_Font** f)
    : CStandInApp(appId, appName, kRecordingEnv, kRecordingPicture, s, f) {}

void CRecording::Reload(int loadType) {
  AppDebug(0, "stand-in %s Reload loadType:%d\n", name, loadType);
  char how[64];
  snprintf(how, sizeof(how), "Reload(loadType:%d)", loadType);
  Show(how);
}

void CRecording::MainMenuOn() {
  AppDebug(0, "stand-in %s MainMenuOn\n", name);
  Show("MainMenuOn()");
}

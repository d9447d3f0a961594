// Stand-in of the screen "KS Integrity App".
#include "roadui/screens/ks_integrity.h"

#include <cstdio>

// Shows the integrity screen with its load type as the second line; the hand-overs store the
// return id through SetStartApp before that entry.
CKSIntegrity::CKSIntegrity(int appId, const char* appName, SDL_Surface* s, TTF_Font** f)
    : CStandInApp(appId, appName, kKSIntegrityEnv, kKSIntegrityPicture, s, f) {}

void CKSIntegrity::Reload(int loadType) {
  AppDebug(0, "stand-in %s Reload loadType:%d\n", name, loadType);
  char how[64];
  snprintf(how, sizeof(how), "Reload(loadType:%d)", loadType);
  Show(how);
}

void CKSIntegrity::SetStartApp(int app) {
  AppDebug(0, "stand-in %s SetStartApp %d\n", name, app);
  startApp = app;
}

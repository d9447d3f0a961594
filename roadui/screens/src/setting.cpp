// Stand-in of the screen "Setting App".
#include "roadui/screens/setting.h"

#include <cstdio>

// Gives the settings screen four entries that log their call and hand Show a text naming it, so
// the frame tells them apart.
CSetting::CSetting(int appId, const char* appName, SDL_Surface* s, TTF_Font** f)
    : CStandInApp(appId, appName, kSettingEnv, kSettingPicture, s, f) {}

void CSetting::DisplayOn(int page) {
  AppDebug(0, "stand-in %s DisplayOn %d\n", name, page);
  char how[64];
  snprintf(how, sizeof(how), "DisplayOn(%d)", page);
  Show(how);
}

void CSetting::SetupHelperOnOff(int on, int step) {
  AppDebug(0, "stand-in %s SetupHelperOnOff %d %d\n", name, on, step);
  // Two numbers of 11 characters make 42 characters plus the terminator, which fits.
  char how[64];
  snprintf(how, sizeof(how), "SetupHelperOnOff(%d, %d)", on, step);
  Show(how);
}

void CSetting::SysInfoOn(int page) {
  AppDebug(0, "stand-in %s SysInfoOn %d\n", name, page);
  char how[64];
  snprintf(how, sizeof(how), "SysInfoOn(%d)", page);
  Show(how);
}

void CSetting::GotoLive() {
  AppDebug(0, "stand-in %s GotoLive\n", name);
  Show("GotoLive()");
}

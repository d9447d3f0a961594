// Stand-in of the screen "Setting App" (application id 6).
#pragma once

#include "roadui/screens/standin_app.h"

class CSetting : public CStandInApp {
 public:
  CSetting(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
  // Enter the settings: the menu (its page), the setup helper, the system
  // information, the live view.
  virtual void DisplayOn(int page);
  virtual void SetupHelperOnOff(int on, int step);
  virtual void SysInfoOn(int page);
  virtual void GotoLive();
};

constexpr const char kSettingEnv[] = "BB_DEBUG_SETTING";
constexpr int kSettingPicture = 764;

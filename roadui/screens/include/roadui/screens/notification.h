// Stand-in of the screen "Notification App" (application id 0).
#pragma once

#include "roadui/screens/standin_app.h"

class CNotification : public CStandInApp {
 public:
  CNotification(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
  using CStandInApp::Reload;
  // Shows notice `type` with its parameter.
  virtual void Reload(int type, int param);
};

constexpr const char kNotificationEnv[] = "BB_DEBUG_NOTIFICATION";
constexpr int kNotificationPicture = 766;

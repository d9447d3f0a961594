// Stand-in of the screen "KS Integrity App" (application id 9).
#pragma once

#include "roadui/screens/standin_app.h"

class CKSIntegrity : public CStandInApp {
 public:
  CKSIntegrity(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
  using CStandInApp::Reload;
  virtual void Reload(int loadType);
  // The screen to return to; 0 until set.
  virtual void SetStartApp(int app);
  int GetStartApp() const { return startApp; }

 private:
  int startApp = 0;
};

constexpr const char kKSIntegrityEnv[] = "BB_DEBUG_KSINTEGRITY";
constexpr int kKSIntegrityPicture = 765;

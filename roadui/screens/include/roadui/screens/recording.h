// Stand-in of the screen "Recording App" (application id 1).
#pragma once

#include "roadui/screens/standin_app.h"

class CRecording : public CStandInApp {
 public:
  CRecording(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
  using CStandInApp::Reload;
  virtual void Reload(int loadType);
  // Enters the live screen with its main menu open.
  virtual void MainMenuOn();
};

constexpr const char kRecordingEnv[] = "BB_DEBUG_RECORDING";
constexpr int kRecordingPicture = 762;

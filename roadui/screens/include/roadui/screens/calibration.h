// Stand-in of the screen "Calibration App" (application id 2).
#pragma once

#include "roadui/screens/standin_app.h"

class CCalibration : public CStandInApp {
 public:
  // The touch resolution (the panel's own frame, portrait) and the screen
  // size of the targets.
  CCalibration(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts, int xres, int yres, int width,
               int height);
  // The screen to return to (-1 none); 0 until set.
  virtual void SetStartApp(int app);
  int GetStartApp() const { return startApp; }
  int Xres() const { return xres; }
  int Yres() const { return yres; }
  int Width() const { return width; }
  int Height() const { return height; }

 private:
  int xres, yres, width, height;
  int startApp = 0;
};

constexpr const char kCalibrationEnv[] = "BB_DEBUG_CALIBRATION";
constexpr int kCalibrationPicture = 0;

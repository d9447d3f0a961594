// Stand-in of the screen "Calibration App".
#include "roadui/screens/calibration.h"

#include <cstdio>

CCalibration::CCalibration(int appId, const char* appName, SDL_Surface* s, TTF_Font** f, int pw, int ph, int sw,
                           int sh)
    : CStandInApp(appId, appName, kCalibrationEnv, kCalibrationPicture, s, f),
      xres(pw),
      yres(ph),
      width(sw),
      height(sh) {}

void CCalibration::SetStartApp(int app) {
  AppDebug(0, "stand-in %s SetStartApp %d\n", name, app);
  startApp = app;
}

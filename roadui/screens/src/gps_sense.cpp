// Stand-in of the screen "GPSSense App".
#include "roadui/screens/gps_sense.h"

CGPSSense::CGPSSense(int appId, const char* appName, SDL_Surface* s, TTF_Font** f)
    : CStandInApp(appId, appName, kGPSSenseEnv, kGPSSensePicture, s, f) {}

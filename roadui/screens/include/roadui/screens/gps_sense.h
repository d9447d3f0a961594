// Stand-in of the screen "GPSSense App" (application id 10).
#pragma once

#include "roadui/screens/standin_app.h"

class CGPSSense : public CStandInApp {
 public:
  CGPSSense(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
};

constexpr const char kGPSSenseEnv[] = "BB_DEBUG_GPSSENSE";
constexpr int kGPSSensePicture = 914;

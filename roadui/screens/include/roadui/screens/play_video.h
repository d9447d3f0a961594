// Stand-in of the screen "PlayVideo App" (application id 5).
#pragma once

#include "roadui/screens/standin_app.h"

class CPlayVideo : public CStandInApp {
 public:
  CPlayVideo(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
};

constexpr const char kPlayVideoEnv[] = "BB_DEBUG_PLAYVIDEO";
constexpr int kPlayVideoPicture = 809;

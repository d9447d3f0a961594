// Stand-in of the screen "PlaylistApp" (application id 4).
#pragma once

#include "roadui/screens/standin_app.h"

class CPlayList : public CStandInApp {
 public:
  CPlayList(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
};

constexpr const char kPlayListEnv[] = "BB_DEBUG_PLAYLIST";
constexpr int kPlayListPicture = 760;

// Stand-in of the screen "PlayFolderMenuApp" (application id 3).
#pragma once

#include "roadui/screens/standin_app.h"

class CPlayFolderMenu : public CStandInApp {
 public:
  CPlayFolderMenu(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
};

constexpr const char kPlayFolderMenuEnv[] = "BB_DEBUG_PLAYFOLDERMENU";
constexpr int kPlayFolderMenuPicture = 761;

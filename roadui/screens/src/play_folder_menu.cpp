// Stand-in of the screen "PlayFolderMenuApp".
#include "roadui/screens/play_folder_menu.h"

CPlayFolderMenu::CPlayFolderMenu(int appId, const char* appName, SDL_Surface* s, TTF_Font** f)
    : CStandInApp(appId, appName, kPlayFolderMenuEnv, kPlayFolderMenuPicture, s, f) {}

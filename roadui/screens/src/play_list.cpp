// Stand-in of the screen "PlaylistApp".
#include "roadui/screens/play_list.h"

CPlayList::CPlayList(int appId, const char* appName, SDL_Surface* s, TTF_Font** f)
    : CStandInApp(appId, appName, kPlayListEnv, kPlayListPicture, s, f) {}

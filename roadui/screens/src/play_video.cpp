// Stand-in of the screen "PlayVideo App".
#include "roadui/screens/play_video.h"

CPlayVideo::CPlayVideo(int appId, const char* appName, SDL_Surface* s, TTF_Font** f)
    : CStandInApp(appId, appName, kPlayVideoEnv, kPlayVideoPicture, s, f) {}

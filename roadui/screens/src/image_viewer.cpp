// Stand-in of the screen "ImageViewer App".
#include "roadui/screens/image_viewer.h"

CImageViewer::CImageViewer(int appId, const char* appName, SDL_Surface* s, TTF_Font** f)
    : CStandInApp(appId, appName, kImageViewerEnv, kImageViewerPicture, s, f) {}

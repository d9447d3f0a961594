// Stand-in of the screen "ImageViewer App" (application id 8).
#pragma once

#include "roadui/screens/standin_app.h"

class CImageViewer : public CStandInApp {
 public:
  CImageViewer(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
};

constexpr const char kImageViewerEnv[] = "BB_DEBUG_IMAGEVIEWER";
constexpr int kImageViewerPicture = 461;

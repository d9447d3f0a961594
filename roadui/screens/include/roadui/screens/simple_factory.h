// Stand-in of the screen "SimpleFactory App" (application id 7).
#pragma once

#include "roadui/screens/standin_app.h"

class CSimpleFactory : public CStandInApp {
 public:
  CSimpleFactory(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts);
};

constexpr const char kSimpleFactoryEnv[] = "BB_DEBUG_FACTORY";
constexpr int kSimpleFactoryPicture = 763;

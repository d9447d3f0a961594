// Stand-in of the screen "SimpleFactory App".
#include "roadui/screens/simple_factory.h"

CSimpleFactory::CSimpleFactory(int appId, const char* appName, SDL_Surface* s, TTF_Font** f)
    : CStandInApp(appId, appName, kSimpleFactoryEnv, kSimpleFactoryPicture, s, f) {}

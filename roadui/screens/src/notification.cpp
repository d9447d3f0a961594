// Stand-in of the screen "Notification App".
#include "roadui/screens/notification.h"

#include <cstdio>

// Enters the notification screen with a type and a parameter, logging both and writing them into
// the frame through Show.
CNotification::CNotification(int appId, const char* appName, SDL_Surface* s, TTF_Font** f)
    : CStandInApp(appId, appName, kNotificationEnv, kNotificationPicture, s, f) {}

void CNotification::Reload(int type, int param) {
  AppDebug(0, "stand-in %s Reload type:%d, param:%d\n", name, type, param);
  char how[64];
  snprintf(how, sizeof(how), "Reload(type:%d, param:%d)", type, param);
  Show(how);
}

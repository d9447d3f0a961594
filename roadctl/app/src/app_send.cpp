// The controller's posts to its own state machine.
#include "roadctl/app_send.h"

#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"

int AppUiCommand(int32_t id) {
  AppDebug(3, "APP_MSG_TYPE_UI - %d\n", id);
  return SystemMessageSend(APP_MSG_TYPE_UI, id, 0, 0, nullptr);
}

int AppUiParamCommand(int32_t id, int32_t p) {
  AppDebug(3, "APP_MSG_TYPE_UI param - %d, %d\n", id, p);
  return SystemMessageSend(APP_MSG_TYPE_UI, id, p, 0, nullptr);
}

int AppUi2ParamCommand(int32_t id, int32_t p1, int32_t p2) {
  AppDebug(3, "APP_MSG_TYPE_UI param - %d, %d, %d\n", id, p1, p2);
  return SystemMessageSend(APP_MSG_TYPE_UI, id, p1, p2, nullptr);
}

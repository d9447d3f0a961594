#include "roadctl/app_state.h"

#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"

namespace {

// The timer message of the state machine's queue.
constexpr int kAppMsgIdTimer = 223;

ROADCTL_INFO g_info;
AppPrivateState g_private;

}  // namespace

ROADCTL_INFO* GetBlackBoxAppInfo() { return &g_info; }

AppPrivateState& AppGetPrivateState() { return g_private; }

int AppTimerCallback(int timerId) {
  SystemMessageSend(APP_MSG_TYPE_UI, kAppMsgIdTimer, timerId, 0, nullptr);
  return 1;
}

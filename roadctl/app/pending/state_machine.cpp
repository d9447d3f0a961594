// Stand-in of the state machine: it runs until app message 101 (system reset)
// or 102 (power off) arrives and then ends without a power-off step.
#include <unistd.h>

#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"
#include "roadctl/app_state.h"

namespace {

constexpr int kAppMsgIdSystemReset = 101;
constexpr int kAppMsgIdSystemPowerOff = 102;
constexpr int kAppMsgIdTimer = 223;
constexpr int kPollMs = 10;

}  // namespace

POWER_OFF AppInit() {
  AppDebug(0, "run App Ui Thread\n");
  for (;;) {
    SYSTEM_MESSAGE message;
    if (SystemMessageReceive(&message, APP_MSG_TYPE_UI, 1) <= 0) {
      usleep(kPollMs * 1000);
      continue;
    }
    bbMemFree(message.payload);
    if (message.id == kAppMsgIdSystemReset || message.id == kAppMsgIdSystemPowerOff) {
      AppDebug(0, "stop App Ui Thread\n");
      return POWER_OFF{0, 0};
    }
    if (message.id != kAppMsgIdTimer) AppDebug(-1, "app Ui msg : Unknown msg - %ld\n", static_cast<long>(message.id));
  }
}

// Stand-in of the inter-process dispatcher: reads queue 1000 and drops every
// message as unknown.
#include <unistd.h>

#include "common/ipc_message.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"

void* IPCAppInterfaceThread(void*) {
  while (AppIpcThreadShouldRun()) {
    IPC_MESSAGE message;
    if (IPCMessageReceive(&message, IPC_MSG_TYPE_ROADCTL, 1) > 0) {
      AppDebug(-1, "app ipc msg : Unknown msg - %ld\n", static_cast<long>(message.id));
      continue;
    }
    usleep(kIpcPollMs * 1000);
  }
  AppDebug(0, "stop IPC App Thread\n");
  return nullptr;
}

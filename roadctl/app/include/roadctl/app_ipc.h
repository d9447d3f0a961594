// The controller's inter-process dispatcher: IPCAppInterfaceThread
// (roadctl/app_parts.h) reads queue 1000 and hands each message here.
#pragma once

#include "common/ipc_message.h"

// What the dispatcher made of one message.
enum AppIpcResult : int {
  APP_IPC_UNKNOWN = -1,  // no handler: logged and dropped
  APP_IPC_DROPPED = 0,   // dropped without a log line (1114, 1124, 1127)
  APP_IPC_HANDLED = 1,
};

// Handles one message of queue 1000 (its type is not looked at): a post to
// the state machine or the ADAS thread, a forward to the recorder or the
// Wi-Fi process, or an answer to the recorder's HTTP mailbox.
AppIpcResult AppIpcDispatch(const IPC_MESSAGE& message);

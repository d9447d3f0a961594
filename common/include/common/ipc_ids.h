// Message ids of the shared queue, their names for log lines, and which
// receiving queue each id belongs to.
#pragma once

#include <cstdint>

#include "common/ipc_message.h"

enum IPC_MSG_ID : int32_t {
#define BB_IPC_ID(name, value) name = value,
#include "common/ipc_id_list.h"
#undef BB_IPC_ID
};

// The name of an id ("IPC_MSG_ID_ROADCTL_RESET"), or "IPC_MSG_ID_UNKNOWN" for a
// number that has no name.
const char* IpcMsgIdName(int32_t id);
// True when the id has a name.
bool IpcMsgIdKnown(int32_t id);
// Number of named ids.
int IpcMsgIdCount();

// True when the id lies in the range of that receiving queue: 1000 takes
// 1001-1207 and 4051, 2000 takes 2001-2106 and 4063, 3000 3001-3031,
// 4000 4001-4064 but 4063, 5000 5001, 7000 7001-7010, 8000 8000-8004 (8000 is
// the queue type itself), 9000 9001-9004. Any other type takes nothing.
bool IpcIdInQueue(int32_t type, int32_t id);
// The queue whose reader handles the id (4051 gives 1000, 4063 gives 2000), or
// 0 when the id lies in no range.
int32_t IpcQueueOfId(int32_t id);

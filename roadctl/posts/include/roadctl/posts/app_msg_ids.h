// The app message ids of the state machine's queue (private type 100), their
// names for log lines and how the loop treats each.
#pragma once

#include <cstdint>

enum APP_MSG_ID : int32_t {
#define BB_APP_MSG(name, value, text, kind) name = value,
#include "roadctl/posts/app_msg_id_list.h"
#undef BB_APP_MSG
};

// How the loop treats an id.
enum class AppMsgKind {
  kUnknown,    // not in the table: logged "Unknown msg" and dropped
  kFrame,      // handled by the loop itself (101, 102, 223)
  kHandler,    // a handler row (built or not yet built)
  kIgnored,    // dropped without a log line
  kNoHandler,  // in the table, but logged as unknown and dropped (358, 397)
};

// The log name of an id ("APP_MSG_ID_UI_DRIVE_START" for 263, 264 and 265),
// or "APP_MSG_ID_UNKNOWN" for an id without a name.
const char* AppMsgIdName(int32_t id);
AppMsgKind AppMsgIdKind(int32_t id);
// The first id of the handler row an id belongs to (the ids that share a log
// name form one row): 263 for 263, 264 and 265. -1 for an id that is no
// handler row.
int32_t AppMsgRowOf(int32_t id);
// The ids of the table, in ascending order, and their number.
const int32_t* AppMsgIds();
int AppMsgIdCount();

/*
 * Answers questions about application message ids and timer ids: their names, how a message is
 * handled, and which id stands for a group of handler rows. The message table and the plain id
 * array are both generated at compile time from one list header, so they have the same order and
 * length. Message lookups share one binary search, which relies on the ascending order checked by
 * the static assertion. Timer names come from an array indexed by the id itself. All data is
 * constant, so no set-up call is needed.
 */
#include "roadctl/app_msg_ids.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "roadctl/app_timers.h"

namespace {

struct MsgRow {
  int32_t id;
  const char* name;  // "" when the row has none
  AppMsgKind kind;
};

constexpr AppMsgKind FRAME = AppMsgKind::kFrame;
constexpr AppMsgKind HANDLER = AppMsgKind::kHandler;
constexpr AppMsgKind IGNORED = AppMsgKind::kIgnored;
constexpr AppMsgKind NO_HANDLER = AppMsgKind::kNoHandler;

// The list header is included once per table, each time with another meaning for BB_APP_MSG; a new
// message is added in the header, not here.
constexpr MsgRow kRows[] = {
#define BB_APP_MSG(name, value, text, kind) {value, text, kind},
#include "roadctl/app_msg_id_list.h"
#undef BB_APP_MSG
};

constexpr int32_t kIds[] = {
#define BB_APP_MSG(name, value, text, kind) value,
#include "roadctl/app_msg_id_list.h"
#undef BB_APP_MSG
};

// Equal neighbours fail too, so each id has exactly one row. A misplaced entry stops the build
// instead of making Find miss rows at run time.
constexpr bool SortedById() {
  for (size_t i = 1; i < std::size(kRows); ++i)
    if (kRows[i - 1].id >= kRows[i].id) return false;
  return true;
}
static_assert(SortedById(), "the app message list must be in ascending order without repeats");

const MsgRow* Find(int32_t id) {
  const MsgRow* end = std::end(kRows);
  const MsgRow* it =
      std::lower_bound(std::begin(kRows), end, id, [](const MsgRow& row, int32_t v) { return row.id < v; });
  // lower_bound stops at the first id that is not smaller, which may be a larger one: with ids 10
  // and 20, a search for 15 lands on 20 and must give null.
  return (it != end && it->id == id) ? it : nullptr;
}

// The position is the timer id, for example index 4 is APP_TIMER_ID_FCWS_END, so entries must not
// be moved or left out.
constexpr const char* kTimerNames[kAppTimerCount] = {
    "APP_TIMER_ID_UNUSED_0",          "APP_TIMER_ID_UNUSED_1",
    "APP_TIMER_ID_RESERVED_2",        "APP_TIMER_ID_UNUSED_3",
    "APP_TIMER_ID_FCWS_END",          "APP_TIMER_ID_LDWS_END",
    "APP_TIMER_ID_STOPGO_END",        "APP_TIMER_ID_UNUSED_7",
    "APP_TIMER_ID_ERROR_ANNOUNCE",    "APP_TIMER_ID_STOP_TIMEOUT",
    "APP_TIMER_ID_START_TIMEOUT",     "APP_TIMER_ID_ALIVE_TIMEOUT",
    "APP_TIMER_ID_FORMAT_WAIT",       "APP_TIMER_ID_PARK_TIMEOUT",
    "APP_TIMER_ID_AUTO_STARTSTOP",    "APP_TIMER_ID_AUTO_RESTART",
    "APP_TIMER_ID_AUTO_CHANNEL",      "APP_TIMER_ID_AUTO_RESET",
    "APP_TIMER_ID_AUTO_EVENT",        "APP_TIMER_ID_AUTO_PARK",
    "APP_TIMER_ID_RESERVED_20",       "APP_TIMER_ID_TIME_ADJUST",
    "APP_TIMER_ID_RESERVED_22",       "APP_TIMER_ID_PARK_EVENT_ENABLE",
    "APP_TIMER_ID_AUTO_LDWS",         "APP_TIMER_ID_AUTO_STOPGO",
    "APP_TIMER_ID_RANDOM_EVENT",      "APP_TIMER_ID_AUTO_TOUCH",
    "APP_TIMER_ID_INFO_UPDATE",       "APP_TIMER_ID_WIFI_TRANSFER_RETRY",
    "APP_TIMER_ID_GPS_SENSE",         "APP_TIMER_ID_WIFI_ON_TIMEOUT",
    "APP_TIMER_ID_USAGE",             "APP_TIMER_ID_AUTO_LCD",
};

}  // namespace

const char* AppMsgIdName(int32_t id) {
  const MsgRow* row = Find(id);
  // A row with an empty name reads the same as an id that is not in the table.
  return row && row->name[0] ? row->name : "APP_MSG_ID_UNKNOWN";
}

AppMsgKind AppMsgIdKind(int32_t id) {
  const MsgRow* row = Find(id);
  return row ? row->kind : AppMsgKind::kUnknown;
}

int32_t AppMsgRowOf(int32_t id) {
  const MsgRow* row = Find(id);
  // Only handler rows have a representative. Where several share a name, the scan runs in
  // ascending order and returns the smallest id: if 10 and 20 share one, both give 10.
  if (!row || row->kind != AppMsgKind::kHandler) return -1;
  for (const MsgRow& first : kRows)
    if (first.kind == AppMsgKind::kHandler && strcmp(first.name, row->name) == 0) return first.id;
  return row->id;
}

const int32_t* AppMsgIds() { return kIds; }

int AppMsgIdCount() { return static_cast<int>(std::size(kIds)); }

const char* AppTimerIdName(int32_t id) {
  // The range check covers negative ids as well, which would otherwise index before the array.
  return id >= 0 && id < kAppTimerCount ? kTimerNames[id] : "APP_TIMER_ID_UNKNOWN";
}

/*
 * Answers lookups on app message ids from two constant tables, both expanded from
 * app_msg_id_list.h and so in the same order. Find does a binary search of the full rows, which
 * needs the ascending order checked at build time. The name, kind and row lookups go through Find,
 * each with its own answer for an id that is not there.
 */
#include "roadctl/posts/app_msg_ids.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

constexpr MsgRow kRows[] = {
#define BB_APP_MSG(name, value, text, kind) {value, text, kind},
#include "roadctl/posts/app_msg_id_list.h"
#undef BB_APP_MSG
};

constexpr int32_t kIds[] = {
#define BB_APP_MSG(name, value, text, kind) value,
#include "roadctl/posts/app_msg_id_list.h"
#undef BB_APP_MSG
};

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
  // For an id in a gap, lower_bound stops at the next higher row, so the id must still be
  // compared.
  return (it != end && it->id == id) ? it : nullptr;
}

}  // namespace

const char* AppMsgIdName(int32_t id) {
  const MsgRow* row = Find(id);
  return row && row->name[0] ? row->name : "APP_MSG_ID_UNKNOWN";
}

AppMsgKind AppMsgIdKind(int32_t id) {
  const MsgRow* row = Find(id);
  return row ? row->kind : AppMsgKind::kUnknown;
}

int32_t AppMsgRowOf(int32_t id) {
  const MsgRow* row = Find(id);
  if (!row || row->kind != AppMsgKind::kHandler) return -1;
  // Ids ascend, so the first row with the same name has the lowest id: 265 gives 263.
  for (const MsgRow& first : kRows)
    if (first.kind == AppMsgKind::kHandler && strcmp(first.name, row->name) == 0) return first.id;
  return row->id;
}

const int32_t* AppMsgIds() { return kIds; }

int AppMsgIdCount() { return static_cast<int>(std::size(kIds)); }

/*
 * Finds the name of a message id by binary search in a table built at compile time from the shared
 * message list. The build fails unless the ids ascend without repeats, because the search depends
 * on that order.
 */
#include "roadui/gui_msg_ids.h"

#include <algorithm>
#include <iterator>

namespace {

struct GuiMsgRow {
  int32_t id;
  const char* name;
};

constexpr GuiMsgRow kRows[] = {
#define BB_GUI_MSG(name, value) {value, #name},
#include "roadui/gui_msg_id_list.h"
#undef BB_GUI_MSG
};

constexpr bool SortedById() {
  for (size_t i = 1; i < std::size(kRows); ++i)
    if (kRows[i - 1].id >= kRows[i].id) return false;
  return true;
}
static_assert(SortedById(), "the GUI message list must be in ascending order without repeats");

const GuiMsgRow* Find(int32_t id) {
  const GuiMsgRow* end = std::end(kRows);
  const GuiMsgRow* it =
      std::lower_bound(std::begin(kRows), end, id, [](const GuiMsgRow& row, int32_t v) { return row.id < v; });
  // lower_bound stops at the first id not below the one sought, which may be a larger id or the
  // end, so both are ruled out here.
  return (it != end && it->id == id) ? it : nullptr;
}

}  // namespace

const char* GuiMsgIdName(int32_t id) {
  const GuiMsgRow* row = Find(id);
  return row ? row->name : "GUI_MSG_ID_UNKNOWN";
}

bool GuiMsgIdKnown(int32_t id) { return Find(id) != nullptr; }

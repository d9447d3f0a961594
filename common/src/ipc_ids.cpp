/*
 * Maps message ids to their names and to the queues they belong to. The names come from a table
 * that a macro builds from the id list and that is searched by bisection. The queues come from a
 * table of number ranges, with two ids handled by name ahead of it.
 */
#include "common/ipc_ids.h"

#include <algorithm>
#include <iterator>

namespace {

struct IdName {
  int32_t id;
  const char* name;
};

// Sorted by id: the list is written in ascending order within each queue, and
// the queues follow each other in ascending order.
constexpr IdName kIdNames[] = {
#define BB_IPC_ID(name, value) {value, #name},
#include "common/ipc_id_list.h"
#undef BB_IPC_ID
};

// Evaluated at compile time. Find needs ascending order, and equal neighbours fail too, so a
// repeated id stops the build.
constexpr bool SortedById() {
  for (size_t i = 1; i < std::size(kIdNames); ++i)
    if (kIdNames[i - 1].id >= kIdNames[i].id) return false;
  return true;
}
static_assert(SortedById(), "the id list must be in ascending order without repeats");

// lower_bound gives the first entry not below id, which may be the next higher one, hence the
// equality test.
const IdName* Find(int32_t id) {
  const IdName* end = std::end(kIdNames);
  const IdName* it = std::lower_bound(std::begin(kIdNames), end, id,
                                      [](const IdName& e, int32_t v) { return e.id < v; });
  return (it != end && it->id == id) ? it : nullptr;
}

struct IdRange {
  int32_t type;
  int32_t first;
  int32_t last;
};

// Both ends are inclusive. The name table is not consulted, so a number inside a range counts even
// if it has no name.
constexpr IdRange kRanges[] = {
    {IPC_MSG_TYPE_ROADCTL, 1001, 1207},  {IPC_MSG_TYPE_ROADUI, 2001, 2106},
    {IPC_MSG_TYPE_ROADPLAY, 3001, 3031}, {IPC_MSG_TYPE_ROADREC, 4001, 4064},
    {IPC_MSG_TYPE_WIFI, 5001, 5001},     {IPC_MSG_TYPE_HTTP, 7001, 7010},
    {IPC_MSG_TYPE_STREAMER, 8000, 8004}, {IPC_MSG_TYPE_CONNECT, 9001, 9004},
};

}  // namespace

const char* IpcMsgIdName(int32_t id) {
  const IdName* e = Find(id);
  return e ? e->name : "IPC_MSG_ID_UNKNOWN";
}

bool IpcMsgIdKnown(int32_t id) { return Find(id) != nullptr; }

int IpcMsgIdCount() { return static_cast<int>(std::size(kIdNames)); }

int32_t IpcQueueOfId(int32_t id) {
  // Must come before the range loop: 4051 lies in 4001-4064 and would come out as the recorder's.
  if (id == IPC_MSG_ID_ROADREC_ENCODING_ISP_SET) return IPC_MSG_TYPE_ROADCTL;
  if (id == IPC_MSG_ID_ROADUI_LCD_ON_OFF_TEST) return IPC_MSG_TYPE_ROADUI;
  for (const IdRange& r : kRanges)
    if (id >= r.first && id <= r.last) return r.type;
  return 0;
}

bool IpcIdInQueue(int32_t type, int32_t id) {
  // 4051 is the controller's, though it lies in the recorder's block; the
  // recorder still reads it (and logs it as unknown).
  if (type == IPC_MSG_TYPE_ROADCTL && id == IPC_MSG_ID_ROADREC_ENCODING_ISP_SET) return true;
  if (type == IPC_MSG_TYPE_ROADUI && id == IPC_MSG_ID_ROADUI_LCD_ON_OFF_TEST) return true;
  if (type == IPC_MSG_TYPE_ROADREC && id == IPC_MSG_ID_ROADUI_LCD_ON_OFF_TEST) return false;
  // 4051 passes here for the recorder as well, so it is accepted for two queues, while
  // IpcQueueOfId names just one.
  for (const IdRange& r : kRanges)
    if (r.type == type) return id >= r.first && id <= r.last;
  return false;
}

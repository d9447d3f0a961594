// The file lists: life cycle, insertion, the play list, its sort, deletion
// and the 1-based accessors.
#include <cstring>
#include <ctime>
#include <utility>

#include "gui_file_list_log.h"
#include "gui_file_list_state.h"
#include "libcomponent/libcomponent.h"

namespace {

constexpr size_t kPlayBytes = sizeof(FILELIST_ITEM) * FILELIST_PLAY_MAX;
constexpr size_t kTypeBytes = sizeof(FILELIST_ITEM) * FILELIST_TYPE_MAX;
constexpr size_t kMyImgBytes = sizeof(MYIMG_FILELIST_ITEM) * FILELIST_MYIMG_MAX;

// The lists, or null before FileListInit and after FileListDeinit. The functions here use it
// without a lock, so calls from several threads need ordering by the caller.
FileListArea* g_area = nullptr;

// Must pass before t indexes type[] or typeCount[], which have FILELIST_TYPE_COUNT entries.
bool ValidType(int t) { return t >= 0 && t < FILELIST_TYPE_COUNT; }

void LogItems(const char* what, const FILELIST_ITEM* items, int count) {
  for (int i = 0; i < count; ++i) {
    time_t t = FileListItemTime(items[i]);
    struct tm tm {};
    gmtime_r(&t, &tm);
    FileListDebug(4, "[FileList] %s:%d/%d, sdNum:%d, type:%d, %04d%02d%02d_%02d%02d%02d\n", what, i, count,
                  items[i].sdNum, items[i].type, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
  }
}

// Removes entry index (0-based) of items: later ones forward, the last slot zeroed.
void RemoveAt(FILELIST_ITEM* items, int* count, int index) {
  // Needs 0 <= index < *count. With 5 entries and index 1, the 3 entries behind it move forward
  // and slot 4 is zeroed; for the last entry the move covers zero bytes.
  memmove(&items[index], &items[index + 1], sizeof(FILELIST_ITEM) * size_t(*count - index - 1));
  memset(&items[*count - 1], 0, sizeof(FILELIST_ITEM));
  --*count;
}

}  // namespace

// The common guard of the public calls: a null result means the lists do not exist, and the line
// naming the caller has already been printed.
FileListArea* FileListState(const char* caller) {
  if (!g_area) FileListDebug(-1, "%s. no lists (not initialised)\n", caller);
  return g_area;
}

int FileListInit() {
  // Comes before the check below, so a repeated FileListInit still reloads the log settings
  // although it leaves the lists alone.
  FileListLogReload();
  if (g_area) {
    FileListDebug(-1, "FileListInit. already initialised\n");
    // Counts as success: the existing lists keep their entries.
    return 1;
  }
  g_area = static_cast<FileListArea*>(bbMemAlloc(sizeof(FileListArea)));
  // Zeroes the counts as well as the pointers, so each list starts out empty.
  memset(g_area, 0, sizeof *g_area);
  g_area->play = static_cast<FILELIST_ITEM*>(bbMemAlloc(kPlayBytes));
  memset(g_area->play, 0, kPlayBytes);
  for (auto& list : g_area->type) {
    list = static_cast<FILELIST_ITEM*>(bbMemAlloc(kTypeBytes));
    memset(list, 0, kTypeBytes);
  }
  g_area->myImg = static_cast<MYIMG_FILELIST_ITEM*>(bbMemAlloc(kMyImgBytes));
  memset(g_area->myImg, 0, kMyImgBytes);
  FileListDebug(0, "Init(item size:%d, total:%d)\n", int(sizeof(FILELIST_ITEM)),
                int(kPlayBytes + kTypeBytes * FILELIST_TYPE_COUNT + kMyImgBytes));
  return 1;
}

int FileListClear() {
  FileListArea* a = FileListState("FileListClear");
  if (!a) return 0;
  // Only the counts are reset. The old entries stay in the buffers, but the accessors check an
  // index against the count and so no longer reach them.
  a->playCount = 0;
  for (int t = 0; t < FILELIST_TYPE_COUNT; ++t) a->typeCount[t] = 0;
  a->myImgCount = 0;
  FileListDebug(0, "Clear\n");
  return 1;
}

int FileListClearType(int type) {
  FileListArea* a = FileListState("FileListClearType");
  if (!a) return 0;
  if (!ValidType(type)) {
    FileListDebug(-1, "FileListClearType. type error:%d\n", type);
    return 0;
  }
  a->typeCount[type] = 0;
  return 1;
}

int FileListDeinit() {
  if (!g_area) return 0;
  // The buffers go first, because the pointers to them live inside the area that is freed last.
  bbMemFree(g_area->play);
  for (auto* list : g_area->type) bbMemFree(list);
  bbMemFree(g_area->myImg);
  bbMemFree(g_area);
  // Makes later calls stop at the null check and lets FileListInit build the lists again.
  g_area = nullptr;
  FileListDebug(0, "Deinit\n");
  return 1;
}

// Keeps each type list sorted as it grows: newest first, and for equal times the lower channel
// first. FileListMakePlayList relies on this order to skip a sort. Duplicates are not detected.
int FileListInsert(FILELIST_ITEM item) {
  if (!ValidType(item.type)) {
    FileListDebug(-1, "FileListInsert. type error:%d\n", item.type);
    return 0;
  }
  FileListArea* a = FileListState("FileListInsert");
  if (!a) return 0;
  FILELIST_ITEM* list = a->type[item.type];
  int& count = a->typeCount[item.type];
  // The move below shifts the tail by one slot, so a free slot must exist before it runs.
  if (count >= FILELIST_TYPE_MAX) {
    FileListDebug(-1, "FileListInsert. item is overflow:%d\n", count);
    return 0;
  }
  const int32_t time = FileListItemTime(item);
  int at = 0;
  for (; at < count; ++at) {
    const int32_t other = FileListItemTime(list[at]);
    // Stops at the first entry that belongs behind the new one. With times 300, 200 (channel 1)
    // and 100, a new 200 on channel 2 passes the first two and lands at index 2. An entry equal in
    // time and channel goes behind the existing one.
    if (other < time || (other == time && list[at].channel > item.channel)) break;
  }
  memmove(&list[at + 1], &list[at], sizeof(FILELIST_ITEM) * size_t(count - at));
  list[at] = item;
  ++count;
  FileListDebug(4, "Insert. sdNum:%d, type:%d, total:%d[item type:%d, time:%lld, channel:0x%x]\n", item.sdNum,
                item.type, count, item.type, static_cast<long long>(time), item.channel);
  return 1;
}

// Appends one type list to the play list without sorting. The result is the size of the type list,
// not the number copied, so the two differ when the play list runs full.
int FileListCopy(int type) {
  if (!ValidType(type)) {
    FileListDebug(-1, "FileListCopy. type error:%d\n", type);
    return 0;
  }
  FileListArea* a = FileListState("FileListCopy");
  if (!a) return 0;
  int count = a->typeCount[type];
  if (a->playCount + count > FILELIST_PLAY_MAX) {
    FileListDebug(-1, "FileListCopy. play list is full:%d+%d/%d\n", a->playCount, count, FILELIST_PLAY_MAX);
    // Copies just what still fits; as the type list is newest first, its oldest entries are the
    // ones left out.
    count = FILELIST_PLAY_MAX - a->playCount;
  }
  memcpy(&a->play[a->playCount], a->type[type], sizeof(FILELIST_ITEM) * size_t(count));
  a->playCount += count;
  FileListDebug(4, "Copy. type:%d, total:%d, sort total:%d\n", type, a->typeCount[type], a->playCount);
  return a->typeCount[type];
}

// Rebuilds the play list from scratch and returns its length. The entries are copies, so later
// changes to the type lists do not show until the next call.
int FileListMakePlayList(int kind, int sortType) {
  struct Sources {
    int count;
    int types[5];
  };
  // Indexed by kind: how many type lists to join, then their item types. Kind 2 joins types 6 and
  // 7; kinds 10 and 11 have no sources and give an empty play list.
  static const Sources kKinds[15] = {
      {5, {0, 2, 6, 7, 3}}, {1, {0}}, {2, {6, 7}}, {1, {2}}, {1, {3}}, {2, {4, 5}}, {1, {6}}, {1, {7}},
      {2, {0, 6}},          {2, {2, 7}}, {0, {}}, {0, {}}, {1, {8}}, {1, {9}}, {1, {10}},
  };
  if (kind < 0 || kind > 14) {
    FileListDebug(-1, "FileListMakePlayList. type error:%d\n", kind);
    return 0;
  }
  FileListArea* a = FileListState("FileListMakePlayList");
  if (!a) return 0;
  // Clears just the slots in use, so it needs the old playCount and must run before that is reset.
  memset(a->play, 0, sizeof(FILELIST_ITEM) * size_t(a->playCount));
  a->playCount = 0;
  int nonEmpty = 0;
  for (int s = 0; s < kKinds[kind].count; ++s)
    if (FileListCopy(kKinds[kind].types[s]) > 0) ++nonEmpty;
  // A single type list is already in the order of sortType 0, so that case skips the quadratic
  // sort. If kind 2 finds type 6 empty and type 7 filled, nonEmpty is 1 and sortType 0 leaves the
  // copy as it is.
  if (a->playCount > 1 && (sortType != 0 || nonEmpty >= 2)) FileListPlayListSort(sortType);
  FileListDebug(4, "Play List. type:%d, sortType:%d, sort total:%d\n", kind, sortType, a->playCount);
  return a->playCount;
}

int FileListPlayListSort(int sortType) {
  FileListArea* a = FileListState("FileListPlayListSort");
  if (!a) return 0;
  const int count = a->playCount;
  if (count < 2) {
    FileListDebug(4, "FileListPlayListSort. sortToalNum:%d\n", count);
    return count;
  }
  FILELIST_ITEM* p = a->play;
  // An exchange sort in place: after each round of i, slot i holds the entry that comes first
  // among the rest. The number of comparisons grows with the square of count, 4950 for 100
  // entries.
  for (int i = 0; i < count - 1; ++i)
    for (int j = i + 1; j < count; ++j)
      if (FileListItemCompare(sortType, p[i], p[j]) > 0) std::swap(p[i], p[j]);
  return count;
}

int FileListDeleteItem(FILELIST_ITEM item) {
  if (!ValidType(item.type)) {
    FileListDebug(-1, "FileListDeleteItem. type error:%d\n", item.type);
    return 0;
  }
  FileListArea* a = FileListState("FileListDeleteItem");
  if (!a) return 0;
  FILELIST_ITEM* list = a->type[item.type];
  int& count = a->typeCount[item.type];
  FileListDebug(4, "delete item type:%d, total:%d\n", item.type, count);
  // The search compares whole items byte for byte, so the card number, myType and second time must
  // match too, not just time and channel. The first match is removed; with none the call returns
  // 0.
  int at = 0;
  while (at < count && memcmp(&list[at], &item, sizeof item) != 0) ++at;
  if (at == count) return 0;
  FileListDebug(0, "FileListDeleteItem. %dth, sdNum:%d, type:%d, channel:0x%x\n", at + 1, item.sdNum, item.type,
                item.channel);
  // Asked once up front, so that the dumps, which convert the time of every entry, cost nothing at
  // lower levels.
  const bool trace = FileListLogModule().Enabled(4);
  if (trace) LogItems("item before", list, count);
  RemoveAt(list, &count, at);
  if (trace) LogItems("item after", list, count);
  return 1;
}

int FileListDeletePlayList(int i) {
  FileListArea* a = FileListState("FileListDeletePlayList");
  if (!a) return 0;
  if (i < 1 || i > a->playCount) {
    FileListDebug(-1, "FileListDeletePlayList. index error:%d/%d\n", i, a->playCount);
    return 0;
  }
  // A copy, because the play-list slot is overwritten by RemoveAt while the item is still needed
  // for its type list.
  const FILELIST_ITEM item = a->play[i - 1];
  FileListDebug(4, "delete index:%d/%d, sdNum:%d, type:%d, channel:0x%x\n", i, a->playCount, item.sdNum, item.type,
                item.channel);
  const bool trace = FileListLogModule().Enabled(4);
  if (trace) LogItems("playlist before", a->play, a->playCount);
  // Removes the source entry as well, so a rebuilt play list does not bring it back. The result is
  // not checked: the play-list entry goes even if the type list no longer holds the item.
  FileListDeleteItem(item);
  RemoveAt(a->play, &a->playCount, i - 1);
  if (trace) LogItems("playlist after", a->play, a->playCount);
  return 1;
}

// ---- Accessors ----

namespace {

// The play-list entry i, or null with the caller's index-error line.
const FILELIST_ITEM* SortItem(const char* caller, int i) {
  // The returned pointer refers into the play list itself, so it holds only until the list is next
  // sorted, rebuilt or shortened. The public getters copy from it at once.
  FileListArea* a = FileListState(caller);
  if (!a) return nullptr;
  if (i < 1 || i > a->playCount) {
    FileListDebug(-1, "%s. index error:%d/%d\n", caller, i, a->playCount);
    return nullptr;
  }
  return &a->play[i - 1];
}

// The counterpart of SortItem for one type list. The type is checked before the index, since the
// count to compare with is read from typeCount[t].
const FILELIST_ITEM* TypeItem(const char* caller, int t, int i) {
  FileListArea* a = FileListState(caller);
  if (!a) return nullptr;
  if (!ValidType(t)) {
    FileListDebug(-1, "%s. type error:%d\n", caller, t);
    return nullptr;
  }
  if (i < 1 || i > a->typeCount[t]) {
    FileListDebug(-1, "%s. type:%d, index error:%d/%d\n", caller, t, i, a->typeCount[t]);
    return nullptr;
  }
  return &a->type[t][i - 1];
}

}  // namespace

int GetFileListSortItemFileName(int i, char* out) {
  const FILELIST_ITEM* item = SortItem("GetFileListSortItemFileName", i);
  // On a bad index the name maker is not called, so out stays unchanged.
  return item ? FileListMakeFileName(*item, out) : 0;
}

int GetFileListSortItemFileNamePath(int i, char* out) {
  const FILELIST_ITEM* item = SortItem("GetFileListSortItemFileNamePath", i);
  return item ? FileListMakeFileNamePath(*item, out) : 0;
}

int GetFileListSortItemTM(int i, struct tm* out) {
  const FILELIST_ITEM* item = SortItem("GetFileListSortItemTM", i);
  return item ? FileListMakeTM(*item, out) : 0;
}

// Gives the list-type number rather than the stored item type: item types 4 and 5 both come out as
// 5.
int GetFileListSortItemType(int i, int* out) {
  const FILELIST_ITEM* item = SortItem("GetFileListSortItemType", i);
  if (!item) return 0;
  *out = FileListReportedType(item->type);
  return 1;
}

int GetFileListSortItemSDNum(int i, int* out) {
  const FILELIST_ITEM* item = SortItem("GetFileListSortItemSDNum", i);
  if (!item) return 0;
  *out = item->sdNum;
  return 1;
}

// Hands out a copy, which stays valid when the list changes.
int GetFileListSortItem(int i, FILELIST_ITEM* out) {
  const FILELIST_ITEM* item = SortItem("GetFileListSortItem", i);
  if (!item) return 0;
  *out = *item;
  return 1;
}

int GetFileListSortTotalNum() {
  FileListArea* a = FileListState("GetFileListSortTotalNum");
  return a ? a->playCount : 0;
}

int GetFileListItem(int t, int i, FILELIST_ITEM* out) {
  const FILELIST_ITEM* item = TypeItem("GetFileListItem", t, i);
  if (!item) return 0;
  *out = *item;
  return 1;
}

int GetFileListItemFileName(int t, int i, char* out) {
  const FILELIST_ITEM* item = TypeItem("GetFileListItemFileName", t, i);
  return item ? FileListMakeFileName(*item, out) : 0;
}

int GetFileListItemFileNamePath(int t, int i, char* out) {
  const FILELIST_ITEM* item = TypeItem("GetFileListItemFileNamePath", t, i);
  return item ? FileListMakeFileNamePath(*item, out) : 0;
}

int GetFileListTotalNum(int t) {
  FileListArea* a = FileListState("GetFileListTotalNum");
  // A bad type gives 0 without a log line, so the caller cannot tell it from an empty list.
  if (!a || !ValidType(t)) return 0;
  return a->typeCount[t];
}

// The MyFolder image list: at most ten captured images, by their running
// number, highest first.
#include <cstdio>
#include <cstring>
#include <utility>

#include "gui_file_list_log.h"
#include "gui_file_list_state.h"

// Expects the list in highest-first order and keeps it so. Equal numbers are allowed, the new
// entry going behind the old ones.
int MyImgFileListInsert(const char* name) {
  FileListArea* a = FileListState("MyImgFileListInsert");
  if (!a || !name) return 0;
  if (a->myImgCount >= FILELIST_MYIMG_MAX) {
    FileListDebug(-1, "MyImgFileListInsert. item is overflow:%d\n", a->myImgCount);
    return 0;
  }
  MYIMG_FILELIST_ITEM entry{};
  // Splits the number from the rest: "012_a.jpg" gives index 12 and path "a.jpg". At most three
  // digits are read, so "1234_a.jpg" fails at the missing underscore.
  if (sscanf(name, "%3d_%255s", &entry.index, entry.path) != 2 || strlen(name) >= sizeof entry.path) {
    FileListDebug(-1, "MyImgFileListInsert. name error:%s\n", name);
    return 0;
  }
  MYIMG_FILELIST_ITEM* list = a->myImg;
  // Skips entries with a higher or equal number: inserting 7 into 9, 7, 3 gives index 2.
  int at = 0;
  while (at < a->myImgCount && list[at].index >= entry.index) ++at;
  memmove(&list[at + 1], &list[at], sizeof(MYIMG_FILELIST_ITEM) * size_t(a->myImgCount - at));
  list[at] = entry;
  ++a->myImgCount;
  FileListDebug(4, "MyImgFileListInsert. path:%s, index:%d, path:%s\n", name, entry.index, entry.path);
  return 1;
}

int MyImgFileListDelete(int i) {
  FileListArea* a = FileListState("MyImgFileListDelete");
  if (!a) return 0;
  if (i < 1 || i > a->myImgCount) {
    FileListDebug(-1, "MyImgFileListDelete. index error:%d\n", i);
    return 0;
  }
  // Copied for the log line below, since the move overwrites or the memset clears its slot.
  MYIMG_FILELIST_ITEM gone = a->myImg[i - 1];
  memmove(&a->myImg[i - 1], &a->myImg[i], sizeof(MYIMG_FILELIST_ITEM) * size_t(a->myImgCount - i));
  memset(&a->myImg[a->myImgCount - 1], 0, sizeof(MYIMG_FILELIST_ITEM));
  --a->myImgCount;
  FileListDebug(4, "MyImgFileListDelete. sortToalNum:%d, index:%d, path:%s\n", a->myImgCount, gone.index, gone.path);
  return 1;
}

// Sorts the list itself, not a copy: sortType 0 puts the highest number first, any other value the
// lowest.
int MyImgFileListPlayListSort(int sortType) {
  FileListArea* a = FileListState("MyImgFileListPlayListSort");
  if (!a) return 0;
  const int count = a->myImgCount;
  if (count < 2) {
    FileListDebug(-1, "MyImgFileListPlayListSort. sortToalNum:%d\n", count);
    return count;
  }
  MYIMG_FILELIST_ITEM* p = a->myImg;
  for (int i = 0; i < count - 1; ++i)
    for (int j = i + 1; j < count; ++j)
      if (sortType == 0 ? p[j].index > p[i].index : p[j].index < p[i].index) std::swap(p[i], p[j]);
  return count;
}

int GetMyImgFileListItem(int i, MYIMG_FILELIST_ITEM* out) {
  FileListArea* a = FileListState("GetMyImgFileListItem");
  if (!a) return 0;
  if (i < 1 || i > a->myImgCount) {
    FileListDebug(-1, "GetMyImgFileListItem. index error:%d/%d\n", i, a->myImgCount);
    return 0;
  }
  *out = a->myImg[i - 1];
  return 1;
}

int GetMyImgFileListTotalNum() {
  FileListArea* a = FileListState("GetMyImgFileListTotalNum");
  return a ? a->myImgCount : 0;
}

int GetMyImgFileListMaxIndex() {
  FileListArea* a = FileListState("GetMyImgFileListMaxIndex");
  // Looks at the first entry alone, which is the highest while the list is in highest-first order.
  // An empty list gives 0.
  return a && a->myImgCount > 0 ? a->myImg[0].index : 0;
}

int MyImgFileListClear() {
  FileListArea* a = FileListState("MyImgFileListClear");
  if (!a) return 0;
  // The entries stay in the buffer, out of reach of the index checks.
  a->myImgCount = 0;
  return 1;
}

// Prints at level -1, the level the error lines use, and returns the number of entries.
int MyImgFileListPlayListPrint() {
  FileListArea* a = FileListState("MyImgFileListPlayListPrint");
  if (!a) return 0;
  if (a->myImgCount == 0) FileListDebug(-1, "MyImgFileListPlayListPrint. empty\n");
  for (int i = 0; i < a->myImgCount; ++i)
    FileListDebug(-1, "MyImgFileList[%d]. index:%d, path:%s\n", i, a->myImg[i].index, a->myImg[i].path);
  return a->myImgCount;
}

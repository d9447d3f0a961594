// The play-list interface of the screens over the file lists: the entries'
// names, paths, times and types, the deletion of their files, and the
// MyFolder images.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board_file.h"
#include "gui_file_list_log.h"
#include "roadui/gui_file_scan.h"

namespace {

// Removes the file at a path the lists built from an item (a card root, a
// folder and a recording name), logging either outcome.
void RemoveFile(const char* path) {
  // BoardUnlink reports success as 1, so any other result takes the error path below.
  if (BoardUnlink(path) == 1) {
    FileListDebug(0, "%s file delete success.\n", path);
    return;
  }
  // errno is copied before anything else runs, so the number and the text logged both belong to
  // the failed unlink.
  const int error = errno;
  FileListDebug(-1, "%s file delete error:%d(%s)\n", path, error, strerror(error));
}

}  // namespace

// Kind 14 is the MyFolder images, which have a list and a sort of their own. Other kinds go to
// FileListMakePlayList.
int MakePlayList(int kind, int sortType) {
  FileListDebug(3, "MakePlayList - type:%d, sortType:%d\n", kind, sortType);
  if (kind == 14) return MyImgFileListPlayListSort(sortType);
  return FileListMakePlayList(kind, sortType);
}

int GetPlayListTotalNum() { return GetFileListSortTotalNum(); }

int GetPlayListFileName(int i, char* name) {
  FileListDebug(3, "GetPlayListFileName - %d\n", i);
  return GetFileListSortItemFileName(i, name);
}

// No buffer size is passed, so path must have the room the list code expects; DeletePlayListFile
// below hands the same call FILELIST_PATH_SIZE bytes.
int GetPlayListFilePath(int i, char* path) {
  FileListDebug(3, "GetPlayListFilePath - %d\n", i);
  return GetFileListSortItemFileNamePath(i, path);
}

int GetPlayListTM(int i, struct tm* tm) {
  FileListDebug(3, "GetPlayListTM - %d\n", i);
  return GetFileListSortItemTM(i, tm);
}

int GetPlayListType(int i, int* listType) {
  FileListDebug(3, "GetPlayListType - %d\n", i);
  return GetFileListSortItemType(i, listType);
}

int GetPlayListSDNum(int i, int* card) {
  FileListDebug(3, "GetPlayListSDNum - %d\n", i);
  return GetFileListSortItemSDNum(i, card);
}

// Here i counts within the list of one type, while the GetPlayList calls above index the sorted
// play list.
int GetListFileName(int type, int i, char* name) {
  FileListDebug(3, "GetListFileName - %d\n", i);
  return GetFileListItemFileName(type, i, name);
}

int GetListFilePath(int type, int i, char* path) {
  FileListDebug(3, "GetListFilePath - %d\n", i);
  return GetFileListItemFileNamePath(type, i, path);
}

// The result tells whether the list entry was deleted, not the file: a failed unlink is only
// logged and the entry is still dropped.
int DeletePlayListFile(int i) {
  FileListDebug(3, "DeletePlayListFile - %d\n", i);
  FileListDebug(3, "GetPlayListFilePath - %d\n", i);
  char path[FILELIST_PATH_SIZE] = {};
  // The path is looked up by index, so it has to be read before the entry at that index is
  // deleted.
  if (GetFileListSortItemFileNamePath(i, path)) RemoveFile(path);
  return FileListDeletePlayList(i);
}

int DeletePlayListFileReturnFilename(int i, char*) { return DeletePlayListFile(i); }

// Works on a copy of the entry: the path is built from it and FileListDeleteItem receives it in
// place of the index. An index without an entry returns 0 and touches no file.
int DeleteListFile(int type, int i) {
  FileListDebug(3, "DeleteListFile. type:%d, index:%d\n", type, i);
  FILELIST_ITEM entry;
  if (!GetFileListItem(type, i, &entry)) return 0;
  FileListDebug(3, "GetListFilePath - %d\n", i);
  char path[FILELIST_PATH_SIZE] = {};
  if (FileListMakeFileNamePath(entry, path)) RemoveFile(path);
  return FileListDeleteItem(entry);
}

int GetPlayListMyImgTotalNum() { return GetMyImgFileListTotalNum(); }
int GetPlayListMyImgMaxIndex() { return GetMyImgFileListMaxIndex(); }
int PlayListMyImgInsert(const char* name) { return MyImgFileListInsert(name); }
int PlayListMyImgDelete(int i) { return MyImgFileListDelete(i); }
int ClearPlayListMyImg() { return MyImgFileListClear(); }
int PrintPlayListMyImg() { return MyImgFileListPlayListPrint(); }

int GetListMyImgFileName(int i, char* name) {
  MYIMG_FILELIST_ITEM entry;
  if (!GetMyImgFileListItem(i, &entry)) return 0;
  // The number is padded to three digits: index 7 and path 20240131-08h15m30s_F.JPG give
  // 007_20240131-08h15m30s_F.JPG, the form the image patterns of the scan accept.
  snprintf(name, FILELIST_MYIMG_PATH_SIZE, "%03d_%s", entry.index, entry.path);
  return 1;
}

// Joins the same numbered name to the MyFolder folder under /mnt/mmc. path must hold
// FILELIST_MYIMG_PATH_SIZE bytes, and a longer result is cut there.
int GetListMyImgFilePath(int i, char* path) {
  MYIMG_FILELIST_ITEM entry;
  if (!GetMyImgFileListItem(i, &entry)) return 0;
  snprintf(path, FILELIST_MYIMG_PATH_SIZE, "%s/%s/%03d_%s", "/mnt/mmc", "MyFolder", entry.index, entry.path);
  return 1;
}

// Gives the number and the name apart, without the three-digit prefix. Both outputs stay untouched
// when there is no entry. The bound here is FILELIST_PATH_SIZE, so name needs that much room.
int GetListMyImgVideoFileName(int i, int* index, char* name) {
  MYIMG_FILELIST_ITEM entry;
  if (!GetMyImgFileListItem(i, &entry)) return 0;
  *index = entry.index;
  snprintf(name, FILELIST_PATH_SIZE, "%s", entry.path);
  return 1;
}

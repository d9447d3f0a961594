// The recording lists of the cards: one list per item type, the merged play
// list the play-list and playback screens page through, and the MyFolder
// image list. Plain functions over one module-wide state, used on the GUI's
// message thread only; log lines "[FileList] " at "BB_DEBUG_FILESCAN".
//
// Names. The recorder names its videos "20240301-09h05m07s_FO_N.avi": the
// time, "_", the camera part ("FO" channel 1, "FR" channel 2,
// common/recording_name.h), "_", the kind letter, "." and the extension. The
// item keeps the camera as its channel, so an item made from a card name
// rebuilds that same name and path:
//   video            YYYYMMDD-HHhMMmSSs_<FO|FR>_<kind>.avi    channel 1 or 2
//   MyFolder video   YYYYMMDD-HHhMMmSSs_<FO|FR>_my<kind>.avi  channel 1 or 2
//   snapshot         YYYYMMDD-HHhMMmSSs_<F|R>.jpg             channel 'F' or 'R'
// The snapshot form has no camera part; nothing scans the snapshot folders,
// and the recorder's snapshot names ("_E.jpg", "_C.jpg") are not of it.
// Names are read case-insensitively (a FAT card keeps any case) and rebuilt
// in the recorder's case. Times are UTC and must fit the signed 32-bit time.
//
// Every index of an accessor counts from 1. Buffers handed in for a name or
// a path hold at least FILELIST_PATH_SIZE bytes.
#pragma once

#include <cstdint>
#include <ctime>

constexpr int FILELIST_PATH_SIZE = 256;
constexpr int FILELIST_NAME_SIZE = 128;  // the path maker's name buffer
constexpr int FILELIST_PLAY_MAX = 20000;
constexpr int FILELIST_TYPE_MAX = 4000;
constexpr int FILELIST_TYPE_COUNT = 11;  // item types 0-10
constexpr int FILELIST_MYIMG_MAX = 10;

// 12 bytes, little-endian; the 32-bit fields lie at odd offsets and are read
// and written byte-wise (FileListItemTime and the setters).
struct FILELIST_ITEM {
  uint8_t sdNum;          // 0 card 1 ("/mnt/mmc"), else card 2 ("/mnt/mmc1")
  uint8_t type;           // item type 0-10
  uint8_t myType;         // MyFolder videos: the item type the copy came from
  uint8_t secondTime[4];  // unsigned; no maker sets it
  uint8_t timeBytes[4];   // signed seconds since 1970 (UTC)
  uint8_t channel;        // videos 1 or 2; snapshots 'F' or 'R'
};
static_assert(sizeof(FILELIST_ITEM) == 12, "FILELIST_ITEM is 12 bytes");

int32_t FileListItemTime(const FILELIST_ITEM& item);
void FileListItemSetTime(FILELIST_ITEM* item, int32_t time);
uint32_t FileListItemSecondTime(const FILELIST_ITEM& item);
void FileListItemSetSecondTime(FILELIST_ITEM* item, uint32_t time);

struct MYIMG_FILELIST_ITEM {
  char path[256];  // the name after "NNN_"
  int32_t index;   // NNN
};
static_assert(sizeof(MYIMG_FILELIST_ITEM) == 260, "MYIMG_FILELIST_ITEM is 260 bytes");

// ---- Life cycle ----
// Reads the level of "BB_DEBUG_FILESCAN" again (FileListInit does).
void FileListLogReload();
int FileListInit();
int FileListClear();
int FileListClearType(int type);
int FileListDeinit();

// ---- Items and names ----
// The item type of a list type (1-4, 6, 7, 10-14), or -1.
int FileListItemTypeOf(int listType);
// The list type the accessors report for an item type (4 and 5 give 5), or -1.
int FileListReportedType(int itemType);
// The folder of an item type ("Normal", ...), or null.
const char* FileListFolderOf(int itemType);
// The card root of an sdNum.
const char* FileListCardRoot(int sdNum);

int FileListMakeItem(int listType, const char* name, FILELIST_ITEM* item);
int FileListMakeFileName(FILELIST_ITEM item, char* out);
int FileListMakeFileNamePath(FILELIST_ITEM item, char* out);
int FileListMakeTM(FILELIST_ITEM item, struct tm* out);
int ChangeItem2MyItem(const FILELIST_ITEM* src, FILELIST_ITEM* dst);
int GetFileItemFileName(FILELIST_ITEM item, char* out);
int GetFileItemFileNamePath(FILELIST_ITEM item, char* out);
int FileListItemCompare(int sortType, FILELIST_ITEM a, FILELIST_ITEM b);

// ---- Lists ----
int FileListInsert(FILELIST_ITEM item);
int FileListCopy(int type);
int FileListMakePlayList(int kind, int sortType);
int FileListPlayListSort(int sortType);
int FileListDeleteItem(FILELIST_ITEM item);
int FileListDeletePlayList(int i);

// ---- Accessors (1-based) ----
int GetFileListSortItemFileName(int i, char* out);
int GetFileListSortItemFileNamePath(int i, char* out);
int GetFileListSortItemTM(int i, struct tm* out);
int GetFileListSortItemType(int i, int* out);
int GetFileListSortItemSDNum(int i, int* out);
int GetFileListSortItem(int i, FILELIST_ITEM* out);
int GetFileListSortTotalNum();
int GetFileListItem(int t, int i, FILELIST_ITEM* out);
int GetFileListItemFileName(int t, int i, char* out);
int GetFileListItemFileNamePath(int t, int i, char* out);
int GetFileListTotalNum(int t);

// ---- MyFolder images ----
int MyImgFileListInsert(const char* name);
int MyImgFileListDelete(int i);
int MyImgFileListPlayListSort(int sortType);
int GetMyImgFileListItem(int i, MYIMG_FILELIST_ITEM* out);
int GetMyImgFileListTotalNum();
int GetMyImgFileListMaxIndex();
int MyImgFileListClear();
int MyImgFileListPlayListPrint();

// ---- The name forms (year and month as written: calendar year, month 1-12) ----
// "%04d%02d%02d-%02dh%02dm%02ds_%s_%s.%s": camera of channel, kind, ext.
int FileListGetAVIFilename(char* out, const struct tm* tm, const char* kind, int channel, const char* ext);
// "%04d%02d%02d-%02dh%02dm%02ds_%c.%s": the channel letter, ext.
int FileListGetJPGFilename(char* out, const struct tm* tm, const char* kind, int channel, const char* ext);
// "%04d%02d%02d-%02dh%02dm%02ds_%s_%s%s.%s": camera, prefix, letter of myType, ext.
int FileListGetMyAVIFilename(char* out, const struct tm* tm, const char* prefix, int channel, const char* ext,
                             int myType);
// "%04d%02d%02d_%02d%02d%02d".
int FileListGetSubFoldername(char* out, const struct tm* tm);
// The letter of a myType ("N" for an unknown one, logged).
const char* FileListMyTypeLetter(int myType);

// The readers fill *tm (tm_year - 1900, tm_mon 0-11) and the parts; each
// part buffer holds FILELIST_PATH_SIZE bytes. 1 when the whole name has the
// form, else 0. Letters are given in upper case, the extension as written.
int FileListScanAVIFilename(const char* name, struct tm* tm, char* camera, char* kind, char* ext, int* channel);
int FileListScanJPGFilename(const char* name, struct tm* tm, int* channel, char* ext);
// *myType: N 0, M 2, E 6, P 7, C 3; another letter -1.
int FileListScanMyAVIFilename(const char* name, struct tm* tm, char* camera, char* prefix, char* ext, int* channel,
                              int* myType);
int FileListScanSubFoldername(const char* name, struct tm* tm);
// "%04d%02d%02d_%02d%02d%02d_%s" into the six fields as written (no offsets).
int FileListGetFileName2TM(const char* name, struct tm* tm);

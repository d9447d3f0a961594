// The card scan that fills the recording lists (roadui/gui_file_list.h) and
// the play-list interface of the screens. Card 0 is "/mnt/mmc" (sdNum 0),
// any other "/mnt/mmc1" (sdNum 1). Names are matched by POSIX extended,
// case-insensitive patterns; every folder read, stat and removal goes
// through the board layer. GUI message thread only.
#pragma once

#include <cstdint>
#include <ctime>

#include "roadui/gui_file_list.h"

// The recordings, the MyFolder videos, the two MyFolder image forms and the
// recorder's reserved files.
extern const char kFileScanRecordPattern[];
extern const char kFileScanMyVideoPattern[];
extern const char kFileScanMyImagePattern[];
extern const char kFileScanMyImagePattern2[];
extern const char kFileScanReservedPattern[];

// Card 1's counts of list types 1, 3, 4, 6, 7 in this order.
struct RECFILE_CNT {
  int32_t count[5];
};

// 1 when name matches pattern (compiled on every call), else 0.
int PatternMatch(const char* pattern, const char* name);
// Scans one folder of one card into the lists: 1 done (also when the folder
// cannot be opened), 0 for a list type without a folder or a missing folder.
int FolderScan(int card, int listType);
// Empties all lists and scans list types 1, 3, 4, 6 and 7 of the card.
int PlaySDScanInit(int card);
// kind 14: the MyFolder images sorted; else the play list of the kind.
int MakePlayList(int kind, int sortType);

int GetPlayListTotalNum();
int GetPlayListFileName(int i, char* name);
int GetPlayListFilePath(int i, char* path);
int GetPlayListTM(int i, struct tm* tm);
int GetPlayListType(int i, int* listType);
int GetPlayListSDNum(int i, int* card);
int GetListFileName(int type, int i, char* name);
int GetListFilePath(int type, int i, char* path);

// Remove the file of an entry and the entry; the entry goes even when the
// file does not. 1, or 0 for a bad index (DeleteListFile: the type-list
// deletion's result).
int DeletePlayListFile(int i);
int DeletePlayListFileReturnFilename(int i, char* name);
int DeleteListFile(int type, int i);

int GetPlayListMyImgTotalNum();
int GetPlayListMyImgMaxIndex();
int PlayListMyImgInsert(const char* name);
int PlayListMyImgDelete(int i);
int ClearPlayListMyImg();
int PrintPlayListMyImg();
// The buffers of the two below.
constexpr int FILELIST_MYIMG_PATH_SIZE = 288;
// "%03d_%s" of entry i.
int GetListMyImgFileName(int i, char* name);
// "/mnt/mmc/MyFolder/%03d_%s" of entry i, always card 1.
int GetListMyImgFilePath(int i, char* path);
int GetListMyImgVideoFileName(int i, int* index, char* name);

// Counts card 1's five folders into *counts; its result means nothing.
int RecFileCount(RECFILE_CNT* counts);

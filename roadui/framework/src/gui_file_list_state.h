// The file-list module's one state, allocated by FileListInit.
#pragma once

#include "roadui/gui_file_list.h"

struct FileListArea {
  FILELIST_ITEM* play;                       // FILELIST_PLAY_MAX
  int playCount;
  FILELIST_ITEM* type[FILELIST_TYPE_COUNT];  // FILELIST_TYPE_MAX each
  int typeCount[FILELIST_TYPE_COUNT];
  MYIMG_FILELIST_ITEM* myImg;                // FILELIST_MYIMG_MAX
  int myImgCount;
};

// The state, or null (logged with the caller's name) before FileListInit and
// after FileListDeinit.
FileListArea* FileListState(const char* caller);

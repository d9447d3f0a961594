// The card scan: name patterns, one folder into the lists, a card's play
// folders, and the count of card 1's recordings.
#include <dirent.h>
#include <regex.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/board_file.h"
#include "gui_file_list_log.h"
#include "roadui/gui_file_scan.h"

// Matches names such as 20240131-08h15m30s_AB_F.MP4. The extension is two letters and then a
// letter or digit, so MP4 and JPG both pass and the same pattern serves the video and the picture
// folders.
const char kFileScanRecordPattern[] =
    "^[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{2}+_[A-Z]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
// Differs from the record pattern in its tail: three letters after the last underscore in place of
// one, as in 20240131-08h15m30s_AB_CDE.MP4.
const char kFileScanMyVideoPattern[] =
    "^[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{2}_[A-Z]{2}[A-Z]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
// An image name starts with its three-digit number and ends in one letter and JPG, as in
// 007_20240131-08h15m30s_F.JPG.
const char kFileScanMyImagePattern[] =
    "^[0-9]{3}+_[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{1}\\.[J]{1}[P]{1}[G]{1}$";
// The same image form with three letters before the extension, as in
// 007_20240131-08h15m30s_ABC.JPG.
const char kFileScanMyImagePattern2[] =
    "^[0-9]{3}+_[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{2}[A-Z]{1}\\.[J]{1}[P]{1}[G]{1}$";
const char kFileScanReservedPattern[] =
    "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}[O]{1}[R]{1}[D]{1}[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[D]{1}[0-9]{"
    "4}\\.[S]{1}[Y]{1}[S]{1}$";

namespace {

constexpr int kFolderPathSize = 128;

// Ties a list type to the folder it is read from and to the names accepted there.
struct ScanRow {
  int listType;
  const char* folder;
  const char* pattern;
  const char* pattern2;  // list type 14's second image form
  const char* trace;     // the level-3 line of list types 1-4
};

// Folders repeat: 2 and 6 both read Event, and 12 to 14 all read MyFolder, where the pattern parts
// the videos from the images. A list type without a row here cannot be scanned.
const ScanRow kScanRows[] = {
    {1, "Normal", kFileScanRecordPattern, nullptr, "PLAY_FILE_LIST_DRIVE"},
    {2, "Event", kFileScanRecordPattern, nullptr, "PLAY_FILE_LIST_EVENT"},
    {3, "Motion", kFileScanRecordPattern, nullptr, "PLAY_FILE_LIST_PARK"},
    {4, "Camcorder", kFileScanRecordPattern, nullptr, "PLAY_FILE_LIST_MANUAL"},
    {6, "Event", kFileScanRecordPattern, nullptr, nullptr},
    {7, "Parking", kFileScanRecordPattern, nullptr, nullptr},
    {10, "Ejpg", kFileScanRecordPattern, nullptr, nullptr},
    {11, "Jpg", kFileScanRecordPattern, nullptr, nullptr},
    {12, "MyFolder", kFileScanMyVideoPattern, nullptr, nullptr},
    {13, "MyFolder", kFileScanMyVideoPattern, nullptr, nullptr},
    {14, "MyFolder", kFileScanMyImagePattern, kFileScanMyImagePattern2, nullptr},
};

// Returns a pointer into the static table, or null for a list type without a row; callers must
// test it.
const ScanRow* RowOf(int listType) {
  for (const ScanRow& r : kScanRows)
    if (r.listType == listType) return &r;
  return nullptr;
}

// Any card number above 0 means the second root, the same test FolderScan uses to set sdNum.
const char* CardRoot(int card) { return card > 0 ? "/mnt/mmc1" : "/mnt/mmc"; }

// The folder path of a row on a card into out: false (logged) when it does
// not fit.
bool FolderPath(int card, const ScanRow& row, char (&out)[kFolderPathSize]) {
  int n = snprintf(out, sizeof out, "%s/%s", CardRoot(card), row.folder);
  // snprintf returns the length it wanted to write. A length equal to the buffer size is already
  // too long, because the terminator needs one byte.
  if (n < 0 || n >= kFolderPathSize) {
    FileListDebug(-1, "folder path too long - %s/%s; skipped\n", CardRoot(card), row.folder);
    return false;
  }
  return true;
}

// A folder entry is a folder or a dot file: skipped. A d_type the file
// system does not fill in is asked of lstat.
bool Skipped(const char* folder, const struct dirent* e) {
  if (e->d_name[0] == '.') return true;
  if (e->d_type == DT_DIR) return true;
  if (e->d_type != DT_UNKNOWN) return false;
  struct stat st;
  // An entry whose lstat fails is not skipped; it goes on to the name pattern. A symbolic link
  // counts as a link here, even when it points to a folder.
  return BoardLstat(std::string(folder) + "/" + e->d_name, &st) == 1 && S_ISDIR(st.st_mode);
}

}  // namespace

// Compiles the pattern anew for each name and frees it again, so nothing is kept between calls.
// Case is ignored, so .mp4 passes like .MP4. A pattern that does not compile counts as no match.
int PatternMatch(const char* pattern, const char* name) {
  regex_t re;
  if (regcomp(&re, pattern, REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0) {
    FileListDebug(-1, "PatternMatch regular expresstion fail  - %s\n", name);
    return 0;
  }
  const bool match = regexec(&re, name, 0, nullptr, 0) == 0;
  regfree(&re);
  if (match) {
    FileListDebug(4, "PatternMatch success  - %s\n", name);
    return 1;
  }
  FileListDebug(4, "PatternMatch not match  - %s\n", name);
  return 0;
}

// Adds one folder's matching files to the lists without clearing them first. The result is no file
// count: 0 means an unknown type, a path that is too long or a missing folder, and 1 means the
// folder exists, even when it could not be opened or gave no entry.
int FolderScan(int card, int listType) {
  const ScanRow* row = RowOf(listType);
  if (!row) {
    FileListDebug(-1, "type error - %d\n", listType);
    return 0;
  }
  if (row->trace) FileListDebug(3, "FolderScan - %s\n", row->trace);
  char folder[kFolderPathSize];
  if (!FolderPath(card, *row, folder)) return 0;
  struct stat st;
  if (BoardStat(folder, &st) != 1) {
    FileListDebug(-1, "folder  - %s is not exist.\n", folder);
    return 0;
  }
  FileListDebug(1, "folder  - %s\n", folder);
  DIR* dir = BoardOpendir(folder);
  if (!dir) {
    FileListDebug(-1, "folder open error - %s\n", folder);
    return 1;
  }
  while (const struct dirent* e = readdir(dir)) {
    if (Skipped(folder, e)) {
      FileListDebug(3, "%s/%s subfolder skip\n", folder, e->d_name);
      continue;
    }
    if (listType == 14) {
      // The second image form is tried only when the first fails. The list gets the whole file
      // name, number included.
      if ((PatternMatch(row->pattern, e->d_name) || PatternMatch(row->pattern2, e->d_name)) &&
          MyImgFileListInsert(e->d_name))
        FileListDebug(3, "insert - %s\n", e->d_name);
      continue;
    }
    if (!PatternMatch(row->pattern, e->d_name)) continue;
    FILELIST_ITEM item;
    // A name that fits the pattern can still be refused here, and is then passed over without
    // ending the scan.
    if (!FileListMakeItem(listType, e->d_name, &item)) continue;
    // FileListMakeItem is not told the card, so the card number is filled in before the item is
    // inserted.
    item.sdNum = card > 0 ? 1 : 0;
    if (FileListInsert(item)) FileListDebug(3, "insert - %s\n", e->d_name);
  }
  closedir(dir);
  return 1;
}

// Clears the lists first, so that they do not mix in entries from an earlier scan. The folder
// results are ignored: a card lacking one folder still fills the lists from the others, and the
// return is 1 either way.
int PlaySDScanInit(int card) {
  FileListDebug(0, "PlaySDScanInit - %d\n", card);
  FileListClear();
  // The Event folder is read once, as type 6; type 2 names the same folder and is left out.
  for (int listType : {1, 3, 4, 6, 7}) FolderScan(card, listType);
  return 1;
}

// Counts files on the card at /mnt/mmc without touching the lists. The slots follow kTypes:
// Normal, Motion, Camcorder, Event, Parking.
int RecFileCount(RECFILE_CNT* counts) {
  static const int kTypes[5] = {1, 3, 4, 6, 7};
  for (int k = 0; k < 5; ++k) {
    // Zeroed before any check, so a folder that is missing or cannot be opened reports 0 and not
    // an old value.
    counts->count[k] = 0;
    const ScanRow* row = RowOf(kTypes[k]);
    char folder[kFolderPathSize];
    if (!row || !FolderPath(0, *row, folder)) continue;
    struct stat st;
    if (BoardStat(folder, &st) != 1) {
      FileListDebug(-1, "folder  - %s is not exist.\n", folder);
      continue;
    }
    DIR* dir = BoardOpendir(folder);
    if (!dir) {
      FileListDebug(-1, "folder open error - %s\n", folder);
      continue;
    }
    while (const struct dirent* e = readdir(dir)) {
      // Only folders are left out here. Skipped would also drop dot names, which the reserved
      // pattern below can match.
      bool isDir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN)
        isDir = BoardLstat(std::string(folder) + "/" + e->d_name, &st) == 1 && S_ISDIR(st.st_mode);
      if (isDir) {
        FileListDebug(3, "%s/%s subfolder skip\n", folder, e->d_name);
        continue;
      }
      FileListDebug(3, "insert - %s\n", e->d_name);
      // Reserved files count along with recordings: three recordings and two reserved files in
      // Normal make count[0] 5.
      if (PatternMatch(row->pattern, e->d_name) || PatternMatch(kFileScanReservedPattern, e->d_name))
        ++counts->count[k];
    }
    closedir(dir);
  }
  return 1;
}

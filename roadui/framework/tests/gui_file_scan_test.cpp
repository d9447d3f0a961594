// The card scan on a board root whose cards hold empty files with the
// recorder's names, the play-list interface and the deletion of files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "libcomponent/libcomponent.h"
#include "roadui/gui_file_scan.h"
#include "test_support.h"

namespace {

// A card of the fixture: folder and the names in it (empty files; a name
// ending in "/" is a sub-folder).
struct CardFolder {
  // The path is relative to the card root and has no leading slash; Lay puts the slash in between.
  const char* folder;
  std::vector<std::string> names;
};

// Card 1 of the acceptance: three Normal, two Event, one Parking recording,
// a dot file and a sub-folder.
const std::vector<CardFolder> kCard1 = {
    {"Normal",
     {"20261227-07h00m00s_FO_N.avi", "20261227-07h01m00s_FO_N.avi", "20261227-07h02m00s_FR_N.avi", ".hidden_N.avi",
      "20261227-07h03m00s_FO_N.avi/"}},
    {"Event", {"20261227-07h00m30s_FO_E.avi", "20261227-07h01m30s_FO_E.avi"}},
    {"Parking", {"20261227-06h00m00s_FO_P.avi"}},
};

// A test starts with freshly initialised lists and an empty board root. TearDown releases the
// lists and checks that no memory block of theirs is left, so a leak in the code under test fails
// the test that caused it.
class FileScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A trace level inherited from the shell would add lines to the logs the tests compare, so it
    // goes before the lists are set up.
    unsetenv("BB_DEBUG_FILESCAN");
    // The block count is taken before FileListInit, so that whatever the lists allocate counts as
    // a difference until FileListDeinit has released it.
    blocks_ = bbMemLiveBlocks();
    CaptureStdout quiet;
    FileListInit();
    quiet.Take();
  }
  void TearDown() override {
    CaptureStdout quiet;
    FileListDeinit();
    quiet.Take();
    // The comparison is with the count from SetUp and not with zero, because blocks that were live
    // before the test are not its concern.
    EXPECT_EQ(bbMemLiveBlocks(), blocks_);
  }

  // Creates the folders even when they have no names in them. The root is a board path such as
  // "/mnt/mmc", so two calls with different roots fill two cards side by side.
  void Lay(const char* root, const std::vector<CardFolder>& card) {
    for (const CardFolder& f : card) {
      std::string folder = std::string(root) + "/" + f.folder;
      root_.MakeDir(folder);
      for (const std::string& name : f.names) {
        // A name must not be empty, since back() has no defined result on an empty string. The
        // trailing slash is cut off before the folder is made: "x.avi/" gives a folder "x.avi"
        // that looks like a recording by its name alone.
        if (name.back() == '/')
          root_.MakeDir(folder + "/" + name.substr(0, name.size() - 1));
        else
          root_.WriteFile(folder + "/" + name, "");
      }
    }
  }

  // Takes the path as the board sees it, not the host path under the temporary root. Being an
  // lstat, it does not follow a link.
  bool Exists(const std::string& board_path) {
    struct stat st;
    return BoardLstat(board_path, &st) == 1;
  }

  // The play list's names, 1 to the count.
  std::vector<std::string> PlayNames() {
    std::vector<std::string> names;
    char name[FILELIST_PATH_SIZE];
    CaptureStdout quiet;
    // Entries count from 1, so the loop includes the total itself. An entry whose name can't be
    // read is left out, which makes the result shorter than the total and fails the comparison in
    // the caller.
    for (int i = 1; i <= GetPlayListTotalNum(); ++i)
      if (GetPlayListFileName(i, name)) names.push_back(name);
    quiet.Take();
    return names;
  }

  // As a member it is built before SetUp runs and removed after TearDown, so the folders exist for
  // as long as the lists do.
  UseTempRoot root_;
  long blocks_ = 0;
};

struct PatternCase {
  const char* pattern;
  const char* name;
  // The exact return value expected of PatternMatch: 1 for a match, 0 for none.
  int match;
  // GoogleTest finds this friend by argument lookup and prints the file name for a failed case,
  // where it would otherwise dump the bytes of the struct.
  friend void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }
};

class PatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternTest, MatchesCaseInsensitively) {
  CaptureStdout quiet;
  EXPECT_EQ(PatternMatch(GetParam().pattern, GetParam().name), GetParam().match) << GetParam().name;
}

// The date group repeats as a block of eight: "2024030120240301" is two blocks and matches, while
// the nine digits of "202403011" leave one over and fail. "FOFO" passes for the same reason. A
// ".tmp" name also matches the record pattern, so the pattern alone does not make a file a
// recording; the folder scan checks the extension afterwards.
INSTANTIATE_TEST_SUITE_P(
    Names, PatternTest,
    ::testing::Values(
        PatternCase{kFileScanRecordPattern, "20240301-09h05m07s_FO_N.avi", 1},
        PatternCase{kFileScanRecordPattern, "20240301-09h05m07s_fr_e.AVI", 1},
        PatternCase{kFileScanRecordPattern, "20240301-09H05M07S_FO_N.avi", 1},
        PatternCase{kFileScanRecordPattern, "20240301-09h05m07s_FO_N.tmp", 1},
        PatternCase{kFileScanRecordPattern, "2024030120240301-09h05m07s_FO_N.avi", 1},  // {8}+ repeats the bound
        PatternCase{kFileScanRecordPattern, "20240301-09h05m07s_FOFO_N.avi", 1},
        PatternCase{kFileScanRecordPattern, "202403011-09h05m07s_FO_N.avi", 0},
        PatternCase{kFileScanRecordPattern, "20240301-09h05m07s_N.avi", 0},
        PatternCase{kFileScanRecordPattern, "20240301-09h05m07s_E.jpg", 0},
        PatternCase{kFileScanRecordPattern, "20240301-09h05m07s_FO_N.avi.bak", 0},
        PatternCase{kFileScanRecordPattern, "20240301-09h05m07s_FO_myN.avi", 0},
        PatternCase{kFileScanMyVideoPattern, "20240301-09h05m07s_FO_myN.avi", 1},
        PatternCase{kFileScanMyVideoPattern, "20240301-09h05m07s_FO_N.avi", 0},
        PatternCase{kFileScanMyImagePattern, "001_20240301-09h05m07s_F.JPG", 1},
        PatternCase{kFileScanMyImagePattern, "001_20240301-09h05m07s_f.jpg", 1},
        PatternCase{kFileScanMyImagePattern, "01_20240301-09h05m07s_F.JPG", 0},
        PatternCase{kFileScanMyImagePattern, "001_20240301-09h05m07s_F.PNG", 0},
        PatternCase{kFileScanMyImagePattern2, "002_20240301-09h05m07s_MYN.JPG", 1},
        PatternCase{kFileScanMyImagePattern2, "002_20240301-09h05m07s_F.JPG", 0},
        PatternCase{kFileScanReservedPattern, ".TFF_RECORDRESERVED0001.SYS", 1},
        PatternCase{kFileScanReservedPattern, ".tff_recordreserved0001.sys", 1},
        PatternCase{kFileScanReservedPattern, ".TFF_RECORDRESERVED001.SYS", 0}));

// An unclosed bracket can't be compiled as a regular expression. The result is the same 0 as for a
// name that does not match, so the log line is what tells the two apart.
TEST(PatternMatchTest, ABadPatternIsLoggedAndGivesZero) {
  CaptureStdout out;
  EXPECT_EQ(PatternMatch("[", "x"), 0);
  EXPECT_EQ(out.Take(), "[FileList] PatternMatch regular expresstion fail  - x\n");
}

TEST_F(FileScanTest, AFolderScanFillsItsListAndSkipsFoldersDotFilesAndOtherNames) {
  Lay("/mnt/mmc", kCard1);
  root_.WriteFile("/mnt/mmc/Normal/20261227-07h05m00s_fo_n.avi", "");  // lower case
  root_.WriteFile("/mnt/mmc/Normal/20261227-07h06m00s_FO_N.tmp", "");  // still being written
  root_.WriteFile("/mnt/mmc/Normal/notes.txt", "");
  // The level has to be in the environment before FileListLogReload, which picks it up. The same
  // pair of steps after the scan turns the trace off again, so that later tests don't inherit it.
  setenv("BB_DEBUG_FILESCAN", "3", 1);
  FileListLogReload();
  CaptureStdout out;
  // Scan types and list types are numbered differently: scan type 1 reads the Normal folder and
  // fills list type 0.
  EXPECT_EQ(FolderScan(0, 1), 1);
  std::string log = out.Take();
  unsetenv("BB_DEBUG_FILESCAN");
  FileListLogReload();
  // Three recordings from kCard1 and the lower-case one added above. The dot file, the sub-folder,
  // the .tmp file and notes.txt don't count.
  EXPECT_EQ(GetFileListTotalNum(0), 4);
  EXPECT_NE(log.find("[FileList] FolderScan - PLAY_FILE_LIST_DRIVE\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] folder  - /mnt/mmc/Normal\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] /mnt/mmc/Normal/.hidden_N.avi subfolder skip\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] /mnt/mmc/Normal/20261227-07h03m00s_FO_N.avi subfolder skip\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] insert - 20261227-07h05m00s_fo_n.avi\n"), std::string::npos);
  // This name passes the pattern and is turned away by its extension, which is logged. A name that
  // fails the pattern never gets that far, hence the silence about notes.txt.
  EXPECT_NE(log.find("[FileList] extension error:20261227-07h06m00s_FO_N.tmp, extension:tmp\n"), std::string::npos);
  EXPECT_EQ(log.find("notes.txt"), std::string::npos) << "a name off the pattern is skipped silently";
  char name[FILELIST_PATH_SIZE];
  CaptureStdout quiet;
  // Entry 1 is the newest, and 07h05m is later than the three recordings of kCard1.
  ASSERT_EQ(GetListFileName(0, 1, name), 1);
  quiet.Take();
  // The trace shows the name as it stands in the folder, but the list gives it back with the codes
  // in capitals: "fo_n" becomes "FO_N".
  EXPECT_STREQ(name, "20261227-07h05m00s_FO_N.avi");
}

TEST_F(FileScanTest, MissingAndUnreadableFoldersAndUnknownTypes) {
  Lay("/mnt/mmc", {{"Normal", {"20261227-07h00m00s_FO_N.avi"}}});
  root_.WriteFile("/mnt/mmc/Motion", "not a folder");
  CaptureStdout out;
  EXPECT_EQ(FolderScan(0, 7), 0);
  // Motion exists as a plain file, so opening it as a folder fails. That is logged, yet the result
  // is 1, unlike the 0 for a missing folder, so a result of 1 does not promise that anything was
  // listed.
  EXPECT_EQ(FolderScan(0, 3), 1);
  EXPECT_EQ(FolderScan(0, 5), 0);
  EXPECT_EQ(FolderScan(0, 15), 0);
  // A good scan after four that listed nothing shows that the failures leave the list usable.
  EXPECT_EQ(FolderScan(0, 1), 1);
  std::string log = out.Take();
  EXPECT_NE(log.find("[FileList] folder  - /mnt/mmc/Parking is not exist.\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] folder open error - /mnt/mmc/Motion\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] type error - 5\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] type error - 15\n"), std::string::npos);
  EXPECT_EQ(GetFileListTotalNum(0), 1);
}

TEST_F(FileScanTest, ACardScanListsEventsAsTypeSixAndTheOtherCardReplacesIt) {
  Lay("/mnt/mmc", kCard1);
  Lay("/mnt/mmc1", {{"Motion", {"20261226-22h00m00s_FO_M.avi"}}, {"Camcorder", {"20261226-21h00m00s_FR_C.avi"}}});
  CaptureStdout out;
  EXPECT_EQ(PlaySDScanInit(0), 1);
  std::string log = out.Take();
  EXPECT_NE(log.find("[FileList] PlaySDScanInit - 0\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] Clear\n"), std::string::npos);
  EXPECT_EQ(GetFileListTotalNum(0), 3);
  // Event recordings go to list type 6, whose count is checked next.
  EXPECT_EQ(GetFileListTotalNum(1), 0) << "events are never type 1";
  EXPECT_EQ(GetFileListTotalNum(6), 2);
  EXPECT_EQ(GetFileListTotalNum(7), 1);
  // The scan order: Normal, Motion, Camcorder, Event, Parking.
  setenv("BB_DEBUG_FILESCAN", "3", 1);
  FileListLogReload();
  CaptureStdout trace;
  // The second scan starts over: the lists of card 0 are emptied before card 1 is read, as the
  // zero counts below confirm.
  PlaySDScanInit(1);
  log = trace.Take();
  unsetenv("BB_DEBUG_FILESCAN");
  FileListLogReload();
  std::vector<size_t> at;
  // Card 1 of this test lacks Normal, Event and Parking, so those are found by their "is not
  // exist" lines, and the two folders that are there by the names of their lists in the trace.
  for (const char* f : {"/mnt/mmc1/Normal is", "PLAY_FILE_LIST_PARK", "PLAY_FILE_LIST_MANUAL", "/mnt/mmc1/Event is",
                        "/mnt/mmc1/Parking is"})
    at.push_back(log.find(f));
  // Presence is checked before order. A text that was not found gives npos, the largest size_t,
  // and a missing last folder would then pass the order check.
  for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i;
  for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]);
  EXPECT_EQ(GetFileListTotalNum(0) + GetFileListTotalNum(6) + GetFileListTotalNum(7), 0);
  EXPECT_EQ(GetFileListTotalNum(2), 1);
  EXPECT_EQ(GetFileListTotalNum(3), 1);
  CaptureStdout quiet;
  // Play-list type 0 merges the type lists: the Motion file of 22h comes first and the Camcorder
  // file of 21h second.
  EXPECT_EQ(MakePlayList(0, 0), 2);
  // Starts at a value no card has, so the check below proves that the call wrote the number.
  int card = -1;
  GetPlayListSDNum(1, &card);
  char path[FILELIST_PATH_SIZE];
  GetPlayListFilePath(2, path);
  quiet.Take();
  EXPECT_EQ(card, 1);
  EXPECT_STREQ(path, "/mnt/mmc1/Camcorder/20261226-21h00m00s_FR_C.avi");
}

TEST_F(FileScanTest, DeletingAnEntryWhoseFileIsGoneLogsAndStillRemovesIt) {
  Lay("/mnt/mmc", kCard1);
  CaptureStdout quiet;
  PlaySDScanInit(0);
  MakePlayList(2, 0);  // Event and Parking
  quiet.Take();
  ASSERT_EQ(GetPlayListTotalNum(), 3);
  // The file is removed behind the back of the lists, which still hold its entry. It is the newest
  // of the three, so it is play-list entry 1.
  ASSERT_EQ(BoardUnlink("/mnt/mmc/Event/20261227-07h01m30s_FO_E.avi"), 1);
  CaptureStdout out;
  char name[8] = "same";
  // The entry goes although the unlink fails with error 2, and the result is still 1. The name
  // buffer is left as it was, which the word "same" makes visible.
  EXPECT_EQ(DeletePlayListFileReturnFilename(1, name), 1);
  // Two entries remain after the deletion, so index 5 is refused and the log shows it as 5/2.
  EXPECT_EQ(DeletePlayListFile(5), 0);
  std::string log = out.Take();
  EXPECT_NE(log.find("[FileList] /mnt/mmc/Event/20261227-07h01m30s_FO_E.avi file delete error:2(No such file or "
                     "directory)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[FileList] FileListDeletePlayList. index error:5/2\n"), std::string::npos);
  EXPECT_STREQ(name, "same");
  EXPECT_EQ(GetPlayListTotalNum(), 2);
  // Deleting from the play list also takes the entry out of its type list: two events become one.
  EXPECT_EQ(GetFileListTotalNum(6), 1);
  // A type-list entry: the file and the entry go.
  CaptureStdout out2;
  EXPECT_EQ(DeleteListFile(7, 1), 1);
  // The first call emptied the list, so the same index is now out of range and nothing is deleted
  // (1/0 in the log).
  EXPECT_EQ(DeleteListFile(7, 1), 0);
  log = out2.Take();
  EXPECT_NE(log.find("[FileList] /mnt/mmc/Parking/20261227-06h00m00s_FO_P.avi file delete success.\n"),
            std::string::npos);
  EXPECT_NE(log.find("[FileList] GetFileListItem. type:7, index error:1/0\n"), std::string::npos);
  EXPECT_FALSE(Exists("/mnt/mmc/Parking/20261227-06h00m00s_FO_P.avi"));
  EXPECT_EQ(GetFileListTotalNum(7), 0);
}

TEST_F(FileScanTest, MyFolderImagesAreScannedFromCardOneAndNamedThere) {
  Lay("/mnt/mmc1", {{"MyFolder",
                     {"001_20261227-07h00m00s_F.JPG", "003_20261227-07h02m00s_F.jpg", "002_20261227-07h01m00s_MYN.JPG",
                      "20261227-07h00m00s_FO_myN.avi", "004_x.JPG"}}});
  CaptureStdout quiet;
  // Clears the image list first, so that the counts below come from this scan alone.
  ClearPlayListMyImg();
  // Scan type 14 takes the images of MyFolder. "004_x.JPG" has no date and the .avi is no image,
  // which leaves three of the five names.
  EXPECT_EQ(FolderScan(1, 14), 1);
  EXPECT_EQ(MakePlayList(14, 0), 3);
  quiet.Take();
  EXPECT_EQ(GetPlayListMyImgTotalNum(), 3);
  // The largest number in front of a name, here from "003_". It equals the total only because the
  // numbers run from 1 without a gap.
  EXPECT_EQ(GetPlayListMyImgMaxIndex(), 3);
  char name[FILELIST_MYIMG_PATH_SIZE], path[FILELIST_MYIMG_PATH_SIZE], video[FILELIST_PATH_SIZE];
  int index = 0;
  ASSERT_EQ(GetListMyImgFileName(1, name), 1);
  ASSERT_EQ(GetListMyImgFilePath(2, path), 1);
  // Entry 3 is the oldest, "001_20261227-07h00m00s_F.JPG". It is split at the first underscore:
  // "001" gives the index 1, and the rest is the name, with its .JPG ending kept.
  ASSERT_EQ(GetListMyImgVideoFileName(3, &index, video), 1);
  EXPECT_STREQ(name, "003_20261227-07h02m00s_F.jpg");
  EXPECT_STREQ(path, "/mnt/mmc/MyFolder/002_20261227-07h01m00s_MYN.JPG") << "always card 1";
  EXPECT_EQ(index, 1);
  EXPECT_STREQ(video, "20261227-07h00m00s_F.JPG");
  CaptureStdout out;
  EXPECT_EQ(GetListMyImgFilePath(4, path), 0);
  EXPECT_EQ(out.Take(), "[FileList] GetMyImgFileListItem. index error:4/3\n");
  // The MyFolder videos of the same folder.
  CaptureStdout quiet2;
  // Scan type 12 reads the same folder for videos and fills list type 8; the images beside the one
  // "_myN.avi" don't disturb it.
  EXPECT_EQ(FolderScan(1, 12), 1);
  quiet2.Take();
  EXPECT_EQ(GetFileListTotalNum(8), 1);
}

TEST_F(FileScanTest, RecFileCountCountsRecordingsAndReservedFilesOfCardOne) {
  Lay("/mnt/mmc", kCard1);
  root_.WriteFile("/mnt/mmc/Normal/.TFF_RECORDRESERVED0001.SYS", "");
  root_.WriteFile("/mnt/mmc/Normal/notes.txt", "");
  RECFILE_CNT counts;
  // Fills the counters with a large value, so that the zeros expected for the missing folders
  // prove that they were written.
  memset(&counts, 0x7F, sizeof counts);
  CaptureStdout out;
  RecFileCount(&counts);
  std::string log = out.Take();
  // Normal: three recordings and a reserved file (the dot file is no recording).
  EXPECT_EQ(std::vector<int>(counts.count, counts.count + 5), (std::vector<int>{4, 0, 0, 2, 1}));
  EXPECT_NE(log.find("[FileList] folder  - /mnt/mmc/Motion is not exist.\n"), std::string::npos);
}

// The acceptance: the six recordings of card 1 newest first, the trace of
// the insertions, and the deletion of the newest from the card and the list.
TEST_F(FileScanTest, AcceptanceCardOneNewestFirstAndTheNewestDeleted) {
  Lay("/mnt/mmc", kCard1);
  setenv("BB_DEBUG_FILESCAN", "3", 1);
  FileListLogReload();
  CaptureStdout out;
  EXPECT_EQ(PlaySDScanInit(0), 1);
  EXPECT_EQ(MakePlayList(0, 0), 6);
  std::string log = out.Take();
  unsetenv("BB_DEBUG_FILESCAN");
  FileListLogReload();
  // Three from Normal, two from Event and one from Parking. The trace level must be 3 for these
  // lines to be there to count.
  EXPECT_EQ(CountLines(log, "[FileList] insert - "), 6);
  // The order goes by time across the folders: the event of 07h01m30s stands between the Normal
  // recordings of 07h02m and 07h01m.
  EXPECT_EQ(PlayNames(), (std::vector<std::string>{"20261227-07h02m00s_FR_N.avi", "20261227-07h01m30s_FO_E.avi",
                                                   "20261227-07h01m00s_FO_N.avi", "20261227-07h00m30s_FO_E.avi",
                                                   "20261227-07h00m00s_FO_N.avi", "20261227-06h00m00s_FO_P.avi"}));
  CaptureStdout del;
  EXPECT_EQ(DeletePlayListFile(1), 1);
  EXPECT_NE(del.Take().find("[FileList] /mnt/mmc/Normal/20261227-07h02m00s_FR_N.avi file delete success.\n"),
            std::string::npos);
  EXPECT_FALSE(Exists("/mnt/mmc/Normal/20261227-07h02m00s_FR_N.avi"));
  // The neighbour in the same folder must survive, which shows that the index was resolved to the
  // right file.
  EXPECT_TRUE(Exists("/mnt/mmc/Normal/20261227-07h01m00s_FO_N.avi"));
  EXPECT_EQ(PlayNames().size(), 5u);
  EXPECT_EQ(PlayNames().front(), "20261227-07h01m30s_FO_E.avi");
  // The type list follows the play list here too: Normal goes from three entries to two.
  EXPECT_EQ(GetFileListTotalNum(0), 2);
}

}  // namespace

// The recording lists: the item and name makers, insertion, the play list
// and its sort, deletion, the 1-based accessors and the MyFolder images.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "libcomponent/libcomponent.h"
#include "roadui/gui_file_list.h"
#include "test_support.h"

namespace {

// Checks the recording lists through their public calls, comparing return values, stored entries
// and the exact log text. The fixture starts the lists before a test and frees them after it,
// holding the count of live memory blocks from before the start so that a leak fails the test.
// Items enter a per-type list by insertion, a play list is then built from one or more of those
// lists, and reads and deletions work on either by an index counted from 1. The parameterised
// cases turn a file name into an item and back into a name and path. The last test runs without
// the fixture because it needs the lists not yet started.
class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A debug level left in the environment would add log lines, and the tests that compare whole
    // log output would fail.
    unsetenv("BB_DEBUG_FILESCAN");
    // Taken before FileListInit, so whatever it allocates counts as extra until FileListDeinit has
    // given it back.
    blocks_ = bbMemLiveBlocks();
    CaptureStdout out;
    ASSERT_EQ(FileListInit(), 1);
    init_ = out.Take();
  }
  void TearDown() override {
    CaptureStdout out;
    FileListDeinit();
    // The log is taken and checked before the block count is compared, so the count is read after
    // FileListDeinit has finished.
    EXPECT_NE(out.Take().find("[FileList] Deinit\n"), std::string::npos);
    EXPECT_EQ(bbMemLiveBlocks(), blocks_) << "Deinit frees every list";
  }

  long blocks_ = 0;
  std::string init_;
};

// An item of a type at a UTC time.
FILELIST_ITEM Item(int type, int32_t time, int channel = 1, int sdNum = 0) {
  // Value-initialised, so myType and the second time are 0. Deletion compares these fields too,
  // and two calls with the same arguments must give items that match.
  FILELIST_ITEM item{};
  item.type = static_cast<uint8_t>(type);
  item.channel = static_cast<uint8_t>(channel);
  item.sdNum = static_cast<uint8_t>(sdNum);
  FileListItemSetTime(&item, time);
  return item;
}

// Returns a word instead of a flag so that a failed comparison reads clearly. The log is filled on
// both outcomes, which lets a caller print it when an item was unexpectedly refused.
std::string Made(int listType, const std::string& name, FILELIST_ITEM* item, std::string* log) {
  CaptureStdout out;
  int r = FileListMakeItem(listType, name.c_str(), item);
  *log = out.Take();
  return r ? "made" : "refused";
}

TEST_F(FileListTest, InitLogsTheItemSizeAndTheBytesOfTheThreeAreas) {
  // The total adds up from the bounds used below: 11 types of 4000 items at 12 bytes are 528000,
  // the play list of 20000 items is 240000, and the remaining 2600 bytes belong to the third area.
  EXPECT_EQ(init_, "[FileList] Init(item size:12, total:770600)\n");
  EXPECT_EQ(GetFileListSortTotalNum(), 0);
  for (int t = 0; t < FILELIST_TYPE_COUNT; ++t) EXPECT_EQ(GetFileListTotalNum(t), 0);
}

TEST_F(FileListTest, TheItemIsTwelveBytesWithItsTimeLittleEndianAtByteSeven) {
  FILELIST_ITEM item = Item(0, 0x12345678, 2);
  FileListItemSetSecondTime(&item, 0xA1B2C3D4u);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&item);
  // Bytes 3 to 6 hold the second time and bytes 7 to 10 the time, both lowest byte first, and byte
  // 11 holds the channel. The time therefore starts at an odd offset, so it is reached through the
  // set and get calls.
  EXPECT_EQ(std::vector<int>(b + 3, b + 12), (std::vector<int>{0xD4, 0xC3, 0xB2, 0xA1, 0x78, 0x56, 0x34, 0x12, 2}));
  EXPECT_EQ(FileListItemTime(item), 0x12345678);
  // A negative value must come back unchanged, which shows that the time is signed.
  FileListItemSetTime(&item, -5);
  EXPECT_EQ(FileListItemTime(item), -5);
}

// One file name with either the item it must give or the refusal it must cause. An empty path
// marks a refusal, and then the type, myType and channel values are not looked at.
struct MakeCase {
  // The number given to FileListMakeItem, which is not the item's own type: list type 2 gives item
  // type 1, and list type 10 gives item type 4.
  int listType;
  const char* name;
  int type;
  // For MyFolder videos, the item type that the letter after "my" stands for: N is 0, M is 2, C is
  // 3, E is 6 and P is 7. It is 0 for the other items.
  int myType;
  // Videos use 1 for FO and 2 for FR, while pictures keep the letter itself, 'F' or 'R'.
  int channel;
  const char* path;  // the rebuilt path on card 1, "" when refused
  const char* line;  // a line of the refusal
  // GoogleTest finds this by argument-dependent lookup and uses it to show the parameter. Without
  // it the struct would be printed as raw bytes.
  friend void PrintTo(const MakeCase& c, std::ostream* os) { *os << c.listType << " " << c.name; }
};

// Inherits the fixture, so the lists are started and freed again around every single case.
class FileListMakeTest : public FileListTest, public ::testing::WithParamInterface<MakeCase> {};

// Goes full circle: the name becomes an item, and the name and path rebuilt from that item must
// match the case. Information lost in the item would show up as a different path.
TEST_P(FileListMakeTest, MakesTheItemOrRefusesWithItsLine) {
  const MakeCase& c = GetParam();
  FILELIST_ITEM item{};
  std::string log;
  std::string result = Made(c.listType, c.name, &item, &log);
  if (!*c.path) {
    EXPECT_EQ(result, "refused");
    // Only a part of the log is compared, because some expected lines stop before the offending
    // name.
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    return;
  }
  ASSERT_EQ(result, "made") << log;
  EXPECT_EQ(item.type, c.type);
  EXPECT_EQ(item.myType, c.myType);
  EXPECT_EQ(item.channel, c.channel);
  EXPECT_EQ(FileListItemSecondTime(item), 0u);
  char name[FILELIST_PATH_SIZE] = {}, path[FILELIST_PATH_SIZE] = {};
  CaptureStdout quiet;
  ASSERT_EQ(FileListMakeFileName(item, name), 1);
  ASSERT_EQ(FileListMakeFileNamePath(item, path), 1);
  quiet.Take();
  const std::string full = path;
  EXPECT_EQ(full, c.path);
  // The name and the path come from two separate calls, so this keeps them from drifting apart.
  EXPECT_EQ(full.substr(full.rfind('/') + 1), name) << "the name is the path's last part";
}

// The refusals cover each part of a name in turn: prefix, extension, channel, MyFolder letter,
// date, time and list type. The logged channel 0x45 is the letter E. The time 03h14m08s on 19
// January 2038 is 2147483648 seconds, one more than a signed 32-bit value can hold.
INSTANTIATE_TEST_SUITE_P(
    Names, FileListMakeTest,
    ::testing::Values(
        MakeCase{1, "20240301-09h05m07s_FO_N.avi", 0, 0, 1, "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi", ""},
        MakeCase{2, "20240301-09h05m07s_FR_E.avi", 1, 0, 2, "/mnt/mmc/Event/20240301-09h05m07s_FR_E.avi", ""},
        MakeCase{3, "20240301-09h05m07s_FO_M.avi", 2, 0, 1, "/mnt/mmc/Motion/20240301-09h05m07s_FO_M.avi", ""},
        MakeCase{4, "20240301-09h05m07s_FO_C.avi", 3, 0, 1, "/mnt/mmc/Camcorder/20240301-09h05m07s_FO_C.avi", ""},
        MakeCase{6, "20240301-09h05m07s_FO_E.avi", 6, 0, 1, "/mnt/mmc/Event/20240301-09h05m07s_FO_E.avi", ""},
        MakeCase{7, "20240301-09h05m07s_FR_P.avi", 7, 0, 2, "/mnt/mmc/Parking/20240301-09h05m07s_FR_P.avi", ""},
        MakeCase{10, "20240301-09h05m07s_F.jpg", 4, 0, 'F', "/mnt/mmc/Ejpg/20240301-09h05m07s_F.jpg", ""},
        MakeCase{11, "20240301-09h05m07s_R.jpg", 5, 0, 'R', "/mnt/mmc/Jpg/20240301-09h05m07s_R.jpg", ""},
        MakeCase{12, "20240301-09h05m07s_FO_myN.avi", 8, 0, 1, "/mnt/mmc/MyFolder/20240301-09h05m07s_FO_myN.avi",
                 ""},
        MakeCase{13, "20240301-09h05m07s_FR_myE.avi", 9, 6, 2, "/mnt/mmc/MyFolder/20240301-09h05m07s_FR_myE.avi",
                 ""},
        MakeCase{12, "20240301-09h05m07s_FO_myM.avi", 8, 2, 1, "/mnt/mmc/MyFolder/20240301-09h05m07s_FO_myM.avi",
                 ""},
        MakeCase{12, "20240301-09h05m07s_FO_myP.avi", 8, 7, 1, "/mnt/mmc/MyFolder/20240301-09h05m07s_FO_myP.avi",
                 ""},
        MakeCase{12, "20240301-09h05m07s_FO_myC.avi", 8, 3, 1, "/mnt/mmc/MyFolder/20240301-09h05m07s_FO_myC.avi",
                 ""},
        // Lower case reads as the recorder's case.
        MakeCase{1, "20240301-09h05m07s_fo_n.AVI", 0, 0, 1, "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi", ""},
        MakeCase{1, "20240301-09h05m07s_FO_E.avi", 0, 0, 0, "", "[FileList] prefix error:20240301-09h05m07s_FO_E.avi, prefix:E"},
        MakeCase{1, "20240301-09h05m07s_FO_N.tmp", 0, 0, 0, "",
                 "[FileList] extension error:20240301-09h05m07s_FO_N.tmp, extension:tmp"},
        MakeCase{10, "20240301-09h05m07s_E.jpg", 0, 0, 0, "", "[FileList] channel error:20240301-09h05m07s_E.jpg, channel:0x45"},
        MakeCase{1, "20240301-09h05m07s_XX_N.avi", 0, 0, 0, "",
                 "[FileList] channel error:20240301-09h05m07s_XX_N.avi, channel:0"},
        MakeCase{12, "20240301-09h05m07s_FO_myJ.avi", 0, 0, 0, "", "[FileList] myfolder error"},
        MakeCase{12, "20240301-09h05m07s_FO_xyN.avi", 0, 0, 0, "", "[FileList] prefix error:20240301-09h05m07s_FO_xyN.avi, prefix:xy"},
        MakeCase{1, "20241301-09h05m07s_FO_N.avi", 0, 0, 0, "", "[FileList] FileListMakeItem. time error:"},
        MakeCase{1, "20240332-09h05m07s_FO_N.avi", 0, 0, 0, "", "[FileList] FileListMakeItem. time error:"},
        MakeCase{1, "20240301-25h05m07s_FO_N.avi", 0, 0, 0, "", "[FileList] FileListMakeItem. time error:"},
        MakeCase{1, "20380119-03h14m08s_FO_N.avi", 0, 0, 0, "", "[FileList] FileListMakeItem. time out of range:"},
        MakeCase{1, "20240301-09h05m07s_FO_N", 0, 0, 0, "", "[FileList] FileListMakeItem. name error:"},
        MakeCase{5, "20240301-09h05m07s_FO_N.avi", 0, 0, 0, "", "[FileList] FileListMakeItem. type error:5"}));

TEST_F(FileListTest, TheLastSecondOf32BitsIsKeptAndItsTimeIsUtc) {
  FILELIST_ITEM item;
  std::string log;
  ASSERT_EQ(Made(1, "20380119-03h14m07s_FO_N.avi", &item, &log), "made") << log;
  // The largest signed 32-bit value, one second before the time that the parameterised cases see
  // refused.
  EXPECT_EQ(FileListItemTime(item), 2147483647);
  ASSERT_EQ(Made(1, "19700101-00h00m00s_FO_N.avi", &item, &log), "made") << log;
  EXPECT_EQ(FileListItemTime(item), 0);
  struct tm tm;
  ASSERT_EQ(Made(1, "20240301-09h05m07s_FO_N.avi", &item, &log), "made");
  FileListMakeTM(item, &tm);
  // FileListMakeTM follows the C library's convention: the year counts from 1900, so 2024 is 124,
  // and months count from 0, so March is 2.
  EXPECT_EQ(std::vector<int>({tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec}),
            std::vector<int>({124, 2, 1, 9, 5, 7}));
}

// Type 10 is the last valid type and stands for a folder, not a file. Type 11 is the first one
// past the end, so both calls refuse it.
TEST_F(FileListTest, TypeTenHasNoNameAndItsPathEndsInTheFolder) {
  char name[FILELIST_PATH_SIZE] = "untouched", path[FILELIST_PATH_SIZE] = {};
  CaptureStdout out;
  // Success is reported although nothing is written, so a caller must not rely on the buffer
  // having been filled.
  EXPECT_EQ(FileListMakeFileName(Item(10, 1000), name), 1);
  // The last argument puts the item on sdNum 1, which changes the mount folder from /mnt/mmc to
  // /mnt/mmc1.
  EXPECT_EQ(FileListMakeFileNamePath(Item(10, 1000, 1, 1), path), 1);
  EXPECT_EQ(FileListMakeFileName(Item(11, 1000), name), 0);
  EXPECT_EQ(FileListMakeFileNamePath(Item(11, 1000), path), 0);
  std::string log = out.Take();
  EXPECT_STREQ(name, "untouched");
  EXPECT_STREQ(path, "/mnt/mmc1/MyFolder/");
  EXPECT_NE(log.find("[FileList] MakeFileName. type error:11\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] MakeFileNamePath. type error:11\n"), std::string::npos);
}

TEST_F(FileListTest, AnUnknownMyTypeIsLoggedAndNamedN) {
  FILELIST_ITEM item = Item(8, 0);
  item.myType = 9;
  char name[FILELIST_PATH_SIZE] = {};
  CaptureStdout out;
  // The unknown value is logged but does not stop the name from being built; the letter falls back
  // to N.
  FileListMakeFileName(item, name);
  EXPECT_NE(out.Take().find("[FileList] FileListGetMyAVIFilename. myType error:9\n"), std::string::npos);
  EXPECT_STREQ(name, "19700101-00h00m00s_FO_myN.avi");
  FILELIST_ITEM src = Item(6, 50, 2), dst{};
  ChangeItem2MyItem(&src, &dst);
  // The item becomes a MyFolder video of type 8, and its former type 6 moves into myType, from
  // which the letter of the new name is chosen.
  EXPECT_EQ(dst.type, 8);
  EXPECT_EQ(dst.myType, 6);
  EXPECT_EQ(FileListItemTime(dst), 50);
}

TEST_F(FileListTest, TheLiteralFormsReadAndWriteTheirShapes) {
  struct tm tm {};
  // Here the tm fields hold the numbers as written, year 2024 and month 3, unlike the result of
  // FileListMakeTM. FileListGetSubFoldername expects the same plain form, so the two kinds of tm
  // must not be mixed.
  ASSERT_EQ(FileListGetFileName2TM("20240301_090507_x", &tm), 1);
  EXPECT_EQ(std::vector<int>({tm.tm_year, tm.tm_mon, tm.tm_mday}), std::vector<int>({2024, 3, 1})) << "no offsets";
  ASSERT_EQ(FileListScanSubFoldername("20240301_090507", &tm), 1);
  char out[FILELIST_PATH_SIZE];
  FileListGetSubFoldername(out, &tm);
  EXPECT_STREQ(out, "20240301_090507");
  // The folder scan demands that the text ends after the time, whereas FileListGetFileName2TM
  // accepted a trailing "_x" above.
  EXPECT_EQ(FileListScanSubFoldername("20240301_090507x", &tm), 0);
}

// Times of the items inserted into type 0, as they stand.
std::vector<int> Times(int type) {
  std::vector<int> t;
  FILELIST_ITEM item;
  // Packs time and channel into one number, so time 20 on channel 2 reads as 202. The loop ends
  // when the index passes the last item and the call returns 0.
  for (int i = 1; GetFileListItem(type, i, &item); ++i) t.push_back(FileListItemTime(item) * 10 + item.channel);
  return t;
}

TEST_F(FileListTest, InsertionKeepsNewestFirstAndEqualTimesByAscendingChannel) {
  FILELIST_ITEM twin = Item(0, 20, 1);
  FileListItemSetSecondTime(&twin, 7);  // tells the twins apart
  CaptureStdout quiet;
  // The order is deliberately mixed, so items have to go in at the front, in the middle and at the
  // end. The twin follows an item that equals it in time and channel.
  for (FILELIST_ITEM item : {Item(0, 10), Item(0, 30), Item(0, 20, 2), Item(0, 20, 1), twin, Item(0, 5)})
    ASSERT_EQ(FileListInsert(item), 1);
  EXPECT_EQ(FileListInsert(Item(11, 0)), 0);
  std::string log = quiet.Take();
  EXPECT_NE(log.find("[FileList] FileListInsert. type error:11\n"), std::string::npos);
  EXPECT_EQ(Times(0), (std::vector<int>{301, 201, 201, 202, 101, 51}));
  FILELIST_ITEM second;
  // Entries 2 and 3 both read as 201. The second time of 7 shows that the later insertion stands
  // behind the earlier one.
  ASSERT_EQ(GetFileListItem(0, 3, &second), 1);
  EXPECT_EQ(FileListItemSecondTime(second), 7u) << "an equal item goes after its twins";
}

TEST_F(FileListTest, TheFourThousandFirstItemIsRefused) {
  CaptureStdout out;
  // Each item is newer than the one before, so every insertion goes to the front and moves the
  // rest back.
  for (int i = 0; i < FILELIST_TYPE_MAX; ++i) ASSERT_EQ(FileListInsert(Item(7, i)), 1);
  // Newer than everything stored, so it would become entry 1 if a full list dropped its oldest
  // item to make room.
  EXPECT_EQ(FileListInsert(Item(7, 100000)), 0);
  EXPECT_NE(out.Take().find("[FileList] FileListInsert. item is overflow:4000\n"), std::string::npos);
  EXPECT_EQ(GetFileListTotalNum(7), FILELIST_TYPE_MAX);
  FILELIST_ITEM first;
  GetFileListItem(7, 1, &first);
  EXPECT_EQ(FileListItemTime(first), FILELIST_TYPE_MAX - 1) << "the refused newest item is not in";
}

// The play list's item types in order.
std::vector<int> PlayTypes() {
  std::vector<int> types;
  FILELIST_ITEM item;
  for (int i = 1; GetFileListSortItem(i, &item); ++i) types.push_back(item.type);
  return types;
}

TEST_F(FileListTest, EachKindAppendsItsSourcesInTheTablesOrder) {
  CaptureStdout quiet;
  // One item per type, all of one time and channel: the sort moves none,
  // so the list shows the order of appending.
  for (int t = 0; t < FILELIST_TYPE_COUNT; ++t) FileListInsert(Item(t, 100));
  // The position in the table is the kind. Kinds 10 and 11 have no source and give an empty list,
  // and type 1 appears under no kind.
  const std::vector<std::vector<int>> expected = {
      {0, 2, 6, 7, 3}, {0}, {6, 7}, {2}, {3}, {4, 5}, {6}, {7}, {0, 6}, {2, 7}, {}, {}, {8}, {9}, {10}};
  for (int kind = 0; kind < 15; ++kind) {
    const std::vector<int>& want = expected[size_t(kind)];
    // The return value is the number of entries. It matches only if each call starts a new list,
    // since entries left from the previous kind would add to the count.
    EXPECT_EQ(FileListMakePlayList(kind, 0), int(want.size())) << "kind " << kind;
    EXPECT_EQ(PlayTypes(), want) << "kind " << kind;
  }
  EXPECT_EQ(FileListMakePlayList(15, 0), 0);
  // An empty kind returns 0 as well, so only the log line tells an unknown kind from one without
  // items.
  EXPECT_NE(quiet.Take().find("[FileList] FileListMakePlayList. type error:15\n"), std::string::npos);
}

TEST_F(FileListTest, ASingleSourceIsNotSortedUnlessASortTypeIsAsked) {
  FileListInsert(Item(0, 10));
  FileListInsert(Item(0, 20));
  FileListInsert(Item(6, 15));
  EXPECT_EQ(FileListMakePlayList(1, 0), 2);
  EXPECT_EQ(PlayTypes(), (std::vector<int>{0, 0}));
  FILELIST_ITEM a, b;
  // Sort type 1 turns the order round even for a single source, so the item of time 10 comes
  // before the one of time 20.
  FileListMakePlayList(1, 1);
  GetFileListSortItem(1, &a);
  EXPECT_EQ(FileListItemTime(a), 10) << "oldest first";
  // Two sources: by time, ties by the smaller channel in both orders.
  FileListInsert(Item(6, 20, 2));
  FileListInsert(Item(0, 15, 2));
  FileListMakePlayList(8, 0);
  std::vector<int> t;
  for (int i = 1; GetFileListSortItem(i, &a); ++i) t.push_back(FileListItemTime(a) * 10 + a.channel);
  // Type 0 contributes 201, 152 and 101, then type 6 adds 202 and 151. Sorting mixes the two
  // sources, and at time 15 channel 1 comes first although its item was appended later.
  EXPECT_EQ(t, (std::vector<int>{201, 202, 151, 152, 101}));
  FileListMakePlayList(8, 1);
  t.clear();
  for (int i = 1; GetFileListSortItem(i, &b); ++i) t.push_back(FileListItemTime(b) * 10 + b.channel);
  // Only the times are reversed. Within times 15 and 20 the smaller channel still comes first, so
  // this is not the previous list read backwards.
  EXPECT_EQ(t, (std::vector<int>{101, 151, 152, 201, 202}));
  // A result of 1 means that the first item belongs after the second. A pair already in order
  // gives -1 or 0, as the lines below show, so a caller should test for 1 and not for zero.
  EXPECT_EQ(FileListItemCompare(0, Item(0, 2), Item(0, 1)), -1);
  EXPECT_EQ(FileListItemCompare(0, Item(0, 1), Item(0, 2)), 1);
  EXPECT_EQ(FileListItemCompare(1, Item(0, 2), Item(0, 1)), 1);
  EXPECT_EQ(FileListItemCompare(1, Item(0, 1, 2), Item(0, 1, 1)), 1);
  EXPECT_EQ(FileListItemCompare(1, Item(0, 1, 1), Item(0, 1, 2)), 0);
}

TEST_F(FileListTest, KindZeroWithFiveFullSourcesGivesTwentyThousand) {
  CaptureStdout quiet;
  for (int t : {0, 2, 6, 7, 3})
    for (int i = 0; i < FILELIST_TYPE_MAX; ++i) ASSERT_EQ(FileListInsert(Item(t, i)), 1);
  // Five sources of 4000 items fill the play list exactly to its bound of 20000.
  EXPECT_EQ(FileListMakePlayList(0, 0), FILELIST_PLAY_MAX);
  quiet.Take();
  FILELIST_ITEM first, last;
  GetFileListSortItem(1, &first);
  GetFileListSortItem(FILELIST_PLAY_MAX, &last);
  EXPECT_EQ(FileListItemTime(first), FILELIST_TYPE_MAX - 1);
  EXPECT_EQ(FileListItemTime(last), 0);
  // A copy into the full play list is refused past its bound.
  CaptureStdout out;
  // The return value is 4000 although nothing is appended. The refusal shows only in the log line
  // and in the unchanged total.
  EXPECT_EQ(FileListCopy(0), FILELIST_TYPE_MAX);
  EXPECT_NE(out.Take().find("[FileList] FileListCopy. play list is full:20000+4000/20000\n"), std::string::npos);
  EXPECT_EQ(GetFileListSortTotalNum(), FILELIST_PLAY_MAX);
}

TEST_F(FileListTest, DeletionNeedsAllSixFieldsAndThePlayListEntryGoesAnyway) {
  CaptureStdout quiet;
  FileListInsert(Item(0, 10));
  FileListInsert(Item(0, 20));
  FileListMakePlayList(1, 0);
  FILELIST_ITEM other = Item(0, 20);
  other.sdNum = 1;
  // Same type, time and channel but another card number, so nothing matches and both items stay.
  EXPECT_EQ(FileListDeleteItem(other), 0);
  FileListItemSetSecondTime(&other, 1);
  other.sdNum = 0;
  EXPECT_EQ(FileListDeleteItem(other), 0);
  EXPECT_EQ(GetFileListTotalNum(0), 2);
  // The play-list twin of entry 1 is changed: only the play-list entry goes.
  ASSERT_EQ(FileListDeleteItem(Item(0, 20)), 1);
  // The matching item has already left the type list through the direct deletion. The play-list
  // entry is removed all the same, taking the play list from 2 entries to 1 while type 0 stays at
  // 1.
  EXPECT_EQ(FileListDeletePlayList(1), 1);
  EXPECT_EQ(GetFileListSortTotalNum(), 1);
  EXPECT_EQ(GetFileListTotalNum(0), 1);
  std::string log = quiet.Take();
  EXPECT_NE(log.find("[FileList] FileListDeleteItem. 1th, sdNum:0, type:0, channel:0x1\n"), std::string::npos);
  // Entry 2 moved forward and the freed slot is zero.
  FILELIST_ITEM item;
  ASSERT_EQ(GetFileListSortItem(1, &item), 1);
  EXPECT_EQ(FileListItemTime(item), 10);
  CaptureStdout out;
  EXPECT_EQ(FileListDeletePlayList(2), 0);
  EXPECT_EQ(FileListDeletePlayList(0), 0);
  // This time the item is still in its type list, and deleting the play-list entry removes it
  // there too, so the total of type 0 drops to 0.
  EXPECT_EQ(FileListDeletePlayList(1), 1);
  EXPECT_EQ(GetFileListTotalNum(0), 0);
  log = out.Take();
  EXPECT_NE(log.find("[FileList] FileListDeletePlayList. index error:2/1\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] FileListDeletePlayList. index error:0/1\n"), std::string::npos);
}

TEST_F(FileListTest, AccessorsCountFromOneAndLeaveTheOutputOnAnIndexError) {
  CaptureStdout quiet;
  // 1709283907 is 1 March 2024, 09:05:07 UTC. It is seven seconds newer than the next item, which
  // makes it entry 1 of the play list.
  FileListInsert(Item(4, 1709283907, 'R', 1));
  FileListInsert(Item(5, 1709283900, 'F'));
  FileListMakePlayList(5, 0);
  quiet.Take();
  char name[FILELIST_PATH_SIZE] = {};
  int type = 0, sd = -1;
  struct tm tm {};
  ASSERT_EQ(GetFileListSortItemFileName(1, name), 1);
  EXPECT_STREQ(name, "20240301-09h05m07s_R.jpg");
  // Type 4 selects the Ejpg folder and sdNum 1 the mmc1 mount, so the path depends on both fields.
  ASSERT_EQ(GetFileListSortItemFileNamePath(1, name), 1);
  EXPECT_STREQ(name, "/mnt/mmc1/Ejpg/20240301-09h05m07s_R.jpg");
  ASSERT_EQ(GetFileListSortItemType(2, &type), 1);
  EXPECT_EQ(type, 5) << "types 4 and 5 report 5";
  ASSERT_EQ(GetFileListSortItemSDNum(1, &sd), 1);
  EXPECT_EQ(sd, 1);
  ASSERT_EQ(GetFileListSortItemTM(1, &tm), 1);
  EXPECT_EQ(tm.tm_sec, 7);

  struct Bad {
    int index;
    // A plain function pointer gives calls with different outputs one shape. Only lambdas without
    // captures convert to it, which is why the buffers below are static.
    int (*call)(int);
    const char* line;
  };
  static char buf[FILELIST_PATH_SIZE];
  static int value;
  static struct tm when;
  static FILELIST_ITEM item;
  const Bad bad[] = {
      {3, [](int i) { return GetFileListSortItemFileName(i, buf); }, "GetFileListSortItemFileName. index error:3/2"},
      {0, [](int i) { return GetFileListSortItemFileNamePath(i, buf); },
       "GetFileListSortItemFileNamePath. index error:0/2"},
      {3, [](int i) { return GetFileListSortItemTM(i, &when); }, "GetFileListSortItemTM. index error:3/2"},
      {0, [](int i) { return GetFileListSortItemType(i, &value); }, "GetFileListSortItemType. index error:0/2"},
      {3, [](int i) { return GetFileListSortItemSDNum(i, &value); }, "GetFileListSortItemSDNum. index error:3/2"},
      {0, [](int i) { return GetFileListSortItem(i, &item); }, "GetFileListSortItem. index error:0/2"},
      {2, [](int i) { return GetFileListItem(4, i, &item); }, "GetFileListItem. type:4, index error:2/1"},
      {0, [](int i) { return GetFileListItemFileName(5, i, buf); }, "GetFileListItemFileName. type:5, index error:0/1"},
      {2, [](int i) { return GetFileListItemFileNamePath(5, i, buf); },
       "GetFileListItemFileNamePath. type:5, index error:2/1"},
  };
  // Every case uses an index just outside the range, either 0 or one more than the total. The
  // logged pair is the index followed by the number of entries, so 3/2 is entry 3 of 2.
  for (const Bad& b : bad) {
    // The outputs get recognisable values before each call, so any write made on the error path is
    // noticed.
    strcpy(buf, "kept");
    value = 77;
    memset(&item, 0xAB, sizeof item);
    CaptureStdout out;
    EXPECT_EQ(b.call(b.index), 0) << b.line;
    // The whole output is compared, so a refused call must log exactly this one line and nothing
    // else.
    EXPECT_EQ(out.Take(), std::string("[FileList] ") + b.line + "\n");
    EXPECT_STREQ(buf, "kept");
    EXPECT_EQ(value, 77);
    EXPECT_EQ(item.type, 0xAB);
  }
}

TEST_F(FileListTest, MyFolderImagesRunFromTheHighestIndexAndStopAtTen) {
  EXPECT_EQ(GetMyImgFileListMaxIndex(), 0);
  CaptureStdout out;
  for (int index : {3, 7, 1, 10, 2, 9, 4, 8, 6, 5}) {
    char name[64];
    // The three digits before the first underscore become the index, and the text after it is
    // stored as the path.
    snprintf(name, sizeof name, "%03d_20240301-09h05m07s_F.JPG", index);
    ASSERT_EQ(MyImgFileListInsert(name), 1);
  }
  EXPECT_EQ(MyImgFileListInsert("011_20240301-09h05m07s_F.JPG"), 0);
  EXPECT_NE(out.Take().find("[FileList] MyImgFileListInsert. item is overflow:10\n"), std::string::npos);
  EXPECT_EQ(GetMyImgFileListTotalNum(), 10);
  EXPECT_EQ(GetMyImgFileListMaxIndex(), 10);
  MYIMG_FILELIST_ITEM e;
  // Insertion keeps the highest index first, so position 10 holds index 1 although the names
  // arrived in mixed order.
  ASSERT_EQ(GetMyImgFileListItem(10, &e), 1);
  EXPECT_EQ(e.index, 1);
  EXPECT_STREQ(e.path, "20240301-09h05m07s_F.JPG");
  CaptureStdout quiet;
  EXPECT_EQ(MyImgFileListPlayListSort(1), 10);
  GetMyImgFileListItem(1, &e);
  EXPECT_EQ(e.index, 1) << "ascending";
  // The argument is a position, not the image's index. Nine entries remain, so position 10 is
  // refused on the next line.
  EXPECT_EQ(MyImgFileListDelete(1), 1);
  EXPECT_EQ(MyImgFileListDelete(10), 0);
  MyImgFileListPlayListSort(0);
  EXPECT_EQ(GetMyImgFileListMaxIndex(), 10);
  MyImgFileListClear();
  MyImgFileListPlayListPrint();
  std::string log = quiet.Take();
  EXPECT_NE(log.find("[FileList] MyImgFileListDelete. index error:10\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] MyImgFileListPlayListPrint. empty\n"), std::string::npos);
  EXPECT_EQ(GetMyImgFileListTotalNum(), 0);
}

// Uses no fixture, since its SetUp would already have started the lists. The calls must return 0
// instead of touching lists that do not exist.
TEST(FileListLifeTest, CallsBeforeInitAreRefusedAndTheLevelComesFromTheEnvironment) {
  CaptureStdout out;
  FILELIST_ITEM item{};
  EXPECT_EQ(FileListInsert(item), 0);
  EXPECT_EQ(GetFileListSortTotalNum(), 0);
  EXPECT_EQ(FileListDeinit(), 0);
  // Set before FileListInit, after which the insertion logs a line of its own that the fixture's
  // tests do not get.
  setenv("BB_DEBUG_FILESCAN", "4", 1);
  FileListInit();
  FileListInsert(item);
  FileListDeinit();
  // The environment belongs to the whole process, so a level left set would reach whatever runs
  // after this test.
  unsetenv("BB_DEBUG_FILESCAN");
  std::string log = out.Take();
  EXPECT_NE(log.find("[FileList] FileListInsert. no lists (not initialised)\n"), std::string::npos);
  EXPECT_NE(log.find("[FileList] Insert. sdNum:0, type:0, total:1[item type:0, time:0, channel:0x0]\n"),
            std::string::npos);
}

}  // namespace

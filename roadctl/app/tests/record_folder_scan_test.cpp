// The scan of a recording folder for its first recording's size, on folders
// of the test's board root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app_harness.h"
#include "roadctl/app_record.h"

namespace {

using ctltest::AppHarness;

class FolderScanTest : public ::testing::Test {
 protected:
  // The content is one repeated byte, so the string's length alone sets the size the scan should
  // report.
  void File(const std::string& board_path, size_t bytes) { h_.board().WriteFile(board_path, std::string(bytes, 'r')); }
  void Folder(const std::string& board_path) { std::filesystem::create_directories(h_.board().Host(board_path)); }
  // Searches the whole log gathered so far, so a test that repeats a scan calls ClearLog first, or
  // an earlier line could satisfy the check.
  bool Logged(const std::string& text) { return h_.Log().find(text) != std::string::npos; }

  // GoogleTest builds a new fixture object for each test, so no test sees another's harness.
  AppHarness h_;
};

// One scan and the file it must find. In the table, cards 0 and -1 lead to /mnt/mmc, while 1 and 2
// lead to /mnt/mmc1.
struct KindCase {
  int card;
  int kind;
  const char* file;
  size_t bytes;
};

TEST_F(FolderScanTest, EachKindHasItsFolderOnEitherCard) {
  const KindCase cases[] = {
      {0, 1, "/mnt/mmc/Normal/20240305_060708_N.avi", 1000},
      {0, 2, "/mnt/mmc/Event/20240305_060708_E.avi", 2000},
      {-1, 3, "/mnt/mmc/Motion/.TFF_RECORDRESERVED_0001.SYS", 3000},
      {0, 4, "/mnt/mmc/Camcorder/20240305_060708_U.avi", 4000},
      {1, 1, "/mnt/mmc1/Normal/20240305_060708_N.avi", 1500},
      {2, 2, "/mnt/mmc1/Event/x.SYS", 2500},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.file);
    File(c.file, c.bytes);
    h_.ClearLog();
    // Starts at a value no file size can have, so an output left unwritten fails the comparison.
    int64_t size = -1;
    EXPECT_EQ(AppFolderScan(c.card, c.kind, &size), 1);
    EXPECT_EQ(size, static_cast<int64_t>(c.bytes));
    EXPECT_TRUE(Logged("[APP] fixed size = " + std::to_string(c.bytes) + " bytes\n"));
  }
}

TEST_F(FolderScanTest, WrongKindIsRefused) {
  // 0 and 5 sit just outside the valid kinds 1 to 4; -1 and 99 lie further out.
  for (int kind : {0, 5, -1, 99}) {
    SCOPED_TRACE(kind);
    h_.ClearLog();
    int64_t size = -1;
    EXPECT_EQ(AppFolderScan(0, kind, &size), 0);
    // A refused kind must still overwrite the caller's -1 with 0.
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(Logged("[APP] type error - " + std::to_string(kind) + "\n"));
  }
}

TEST_F(FolderScanTest, MissingOrUnreadableFolder) {
  int64_t size = -1;
  EXPECT_EQ(AppFolderScan(0, APP_FOLDER_EVENT, &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(Logged("[APP] folder  - /mnt/mmc/Event is not exist.\n"));
  // A file where the folder should be.
  File("/mnt/mmc/Motion", 10);
  EXPECT_EQ(AppFolderScan(0, APP_FOLDER_MOTION, &size), 0);
  EXPECT_TRUE(Logged("[APP] folder  - /mnt/mmc/Motion is not exist.\n"));
  // A card folder that cannot be opened (a link to itself).
  std::string card2 = h_.board().Host("/mnt/mmc1");
  // create_symlink fails if the path already exists, so whatever is there goes first.
  std::filesystem::remove_all(card2);
  // The relative target resolves from the link's own directory, so mmc1 points to itself and
  // opening anything below it fails with a link loop. That is a different error from a missing
  // path, hence the other log text.
  std::filesystem::create_symlink("mmc1", card2);
  h_.ClearLog();
  EXPECT_EQ(AppFolderScan(1, APP_FOLDER_NORMAL, &size), 0);
  EXPECT_TRUE(Logged("[APP] folder open error - /mnt/mmc1/Normal\n")) << h_.Log();
}

// Each decoy breaks one rule: a folder named like a recording, a file one level down, a wrong
// extension, capitals, a name without the dot, and a suffix after .avi. The sizes differ, so a
// wrong match can be told from the reported size.
TEST_F(FolderScanTest, SubFoldersAndOtherNamesAreSkipped) {
  Folder("/mnt/mmc/Normal/old.avi");
  File("/mnt/mmc/Normal/old.avi/inner.avi", 50);
  File("/mnt/mmc/Normal/notes.txt", 60);
  File("/mnt/mmc/Normal/capital.AVI", 70);
  File("/mnt/mmc/Normal/avi", 80);
  File("/mnt/mmc/Normal/file.avi.bak", 90);
  int64_t size = -1;
  EXPECT_EQ(AppFolderScan(0, APP_FOLDER_NORMAL, &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(Logged("[APP] /mnt/mmc/Normal/old.avi subfolder skip\n"));
  EXPECT_FALSE(Logged("fixed size"));
  // The decoys stay in place, so the scan has to pass over them to reach this file.
  File("/mnt/mmc/Normal/20240305_060708_N.avi", 1234);
  h_.ClearLog();
  EXPECT_EQ(AppFolderScan(0, APP_FOLDER_NORMAL, &size), 1);
  EXPECT_EQ(size, 1234);
}

// Unlike a missing folder, this one opens but holds no match; the size is still set to 0.
TEST_F(FolderScanTest, EmptyFolderFindsNothing) {
  Folder("/mnt/mmc/Camcorder");
  int64_t size = -1;
  EXPECT_EQ(AppFolderScan(0, APP_FOLDER_CAMCORDER, &size), 0);
  EXPECT_EQ(size, 0);
}

TEST_F(FolderScanTest, SizeBeyondFourGigabytesIsKept) {
  // 5368709120 + 17 = 5368709137. Cut to 32 bits it would become 1073741841, so a narrow variable
  // anywhere on the way shows up.
  const int64_t big = 5LL * 1024 * 1024 * 1024 + 17;
  File("/mnt/mmc/Normal/.TFF_RECORDRESERVED_0000.SYS", 0);
  // Extends the empty file to the full length without writing gigabytes of data; truncate needs
  // the file to exist already.
  ASSERT_EQ(truncate(h_.board().Host("/mnt/mmc/Normal/.TFF_RECORDRESERVED_0000.SYS").c_str(), big), 0);
  int64_t size = 0;
  EXPECT_EQ(AppFolderScan(0, APP_FOLDER_NORMAL, &size), 1);
  EXPECT_EQ(size, big);
  EXPECT_TRUE(Logged("[APP] fixed size = 5368709137 bytes\n")) << h_.Log();
}

// A null size pointer must be accepted on both the found path and the refused path.
TEST_F(FolderScanTest, WithoutASizeOutputOnlyTheResultIsGiven) {
  File("/mnt/mmc/Event/a.avi", 10);
  EXPECT_EQ(AppFolderScan(0, APP_FOLDER_EVENT, nullptr), 1);
  EXPECT_EQ(AppFolderScan(0, 7, nullptr), 0);
}

}  // namespace

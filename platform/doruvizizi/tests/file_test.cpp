/*
 * Tests the file calls under a temporary board root and the time calls on the real clock. The
 * fixture makes /mnt/mmc/dms with a host call and then sets the root, so the board paths in the
 * tests land in the temporary folder; TearDown clears the root again.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "board/board.h"
#include "board/host_file.h"
#include "doruvizizi/doruvizizi.h"
#include "sim/temp_root.h"

namespace {

class DoruviziziFile : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_EQ(HostMakeFolders(root_.Host("/mnt/mmc/dms"), 0755), 1);
    BoardSetRootForTest(root_.path());
  }
  void TearDown() override { BoardSetRootForTest(""); }
  sim::TempRoot root_;
};

TEST_F(DoruviziziFile, WriteThenReadWholeByBoardPath) {
  JNX_FILE* w = JNX_FileOpen("/mnt/mmc/dms/dict.bin", "wb");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(JNX_FileWrite(w, "dictionary", 10), 10);
  EXPECT_EQ(JNX_FileClose(w), 0);
  EXPECT_EQ(HostFileText(root_.Host("/mnt/mmc/dms/dict.bin")), "dictionary") << "the file lies under the root";

  // Read whole as the plug-in does: size by seeking to the end, one read.
  JNX_FILE* r = JNX_FileOpen("/mnt/mmc/dms/dict.bin", "rb");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(JNX_FileSeek(r, 0, SEEK_END), 0);
  EXPECT_EQ(JNX_FileTell(r), 10);
  EXPECT_EQ(JNX_FileSeek(r, 4, SEEK_SET), 0);
  // Zero-filled because JNX_FileRead adds no NUL. From offset 4 of 10 bytes, 6 are left, so the
  // 16-byte request comes back short.
  char text[16] = {};
  EXPECT_EQ(JNX_FileRead(r, text, sizeof text), 6);
  EXPECT_STREQ(text, "ionary");
  EXPECT_EQ(JNX_FileRead(r, text, sizeof text), 0) << "at the end";
  EXPECT_EQ(JNX_FileSeek(r, -100, SEEK_SET), -1);
  EXPECT_EQ(JNX_FileClose(r), 0);
}

TEST_F(DoruviziziFile, MissingFilesAndNullsFailCleanly) {
  EXPECT_EQ(JNX_FileOpen("/mnt/mmc/dms/none.bin", "rb"), nullptr);
  EXPECT_EQ(JNX_FileOpen(nullptr, "r"), nullptr);
  EXPECT_EQ(JNX_FileOpen("/mnt/mmc/x", nullptr), nullptr);
  char b[4];
  EXPECT_EQ(JNX_FileRead(nullptr, b, 4), -1);
  EXPECT_EQ(JNX_FileWrite(nullptr, b, 4), -1);
  EXPECT_EQ(JNX_FileSeek(nullptr, 0, SEEK_SET), -1);
  EXPECT_EQ(JNX_FileTell(nullptr), -1);
  EXPECT_EQ(JNX_FileClose(nullptr), -1);
  JNX_FILE* f = JNX_FileOpen("/mnt/mmc/dms/x", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(JNX_FileRead(f, nullptr, 4), -1);
  // A negative size is refused before the cast to size_t would turn it into a huge count, so b is
  // never read.
  EXPECT_EQ(JNX_FileWrite(f, b, -1), -1);
  EXPECT_EQ(JNX_FileClose(f), 0);
}

TEST(DoruviziziTime, TickMovesForwardBySleeps) {
  uint32_t before = JNX_GetSystemTick();
  JNX_ThreadSleep(20);
  uint32_t after = JNX_GetSystemTick();
  // Unsigned subtraction gives the right difference even when the tick wraps between the two
  // readings.
  EXPECT_GE(static_cast<uint32_t>(after - before), 20u);
  JNX_ThreadSleep(0);
}

}  // namespace

// The frame buffer under a board root: the mode from its board file, pans
// counted, frames written into the file; without a root the host's is
// refused.
#include "board/board_fb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/host_file.h"
#include "sim/temp_root.h"

namespace {

// Runs the frame buffer code against plain files in a temporary root. The fixture lays a mode file
// and a zeroed pixel file and then points the board layer at that root, so what BoardFrameBuffer
// reports or writes can be compared with files the test controls. The mode is read from its file
// when the information is asked for, not kept from Open. The root, the pan count and the forced
// pan error live outside the object, so the fixture resets the root and the error around the tests
// that use it.
TEST(BoardFbModeTest, TheModeLineAndItsFile) {
  struct Case {
    const char* text;
    // ok is also the expected return value. The sizes of a refused row are placeholders and are
    // not compared.
    int ok, width, height, bits;
  } cases[] = {
      {"800 480 32", 1, 800, 480, 32}, {" 480\t320 16 \n", 1, 480, 320, 16},
      {"1 1 24", 1, 1, 1, 24},         {"800 480", 0, 0, 0, 0},
      {"800 480 32 1", 0, 0, 0, 0},    {"800 480 8", 0, 0, 0, 0},
      {"0 480 32", 0, 0, 0, 0},        {"4097 480 32", 0, 0, 0, 0},
      {"800x480 32", 0, 0, 0, 0},      {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BoardFbMode mode;
    ASSERT_EQ(BoardFbParseMode(c.text, &mode), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(mode.width, c.width);
    EXPECT_EQ(mode.height, c.height);
    EXPECT_EQ(mode.bits_per_pixel, c.bits);
  }
  // The last part of the device path picks the mode file. The result is a board path, without the
  // root in front.
  EXPECT_EQ(BoardFbModeFile("/dev/fb0"), "/sim/fb0");
  EXPECT_EQ(BoardFbModeFile("/dev/fb1"), "/sim/fb1");
}

class BoardFbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_EQ(HostMakeFolders(root_.Host("/dev"), 0755), 1);
    ASSERT_EQ(HostMakeFolders(root_.Host("/sim"), 0755), 1);
    // One 32-bit screen takes 800 * 480 * 4 = 1536000 bytes. The two folders must exist by now,
    // because O_CREAT makes a file but not its parents.
    Lay("800 480 32\n", 800 * 480 * 4);
    BoardSetRootForTest(root_.path());
    BoardFbFailPansForTest(0);
  }
  // Both settings are process-wide and would otherwise reach the tests that run later.
  void TearDown() override {
    BoardFbFailPansForTest(0);
    BoardSetRootForTest("");
  }
  // O_TRUNC lets a test call this again for a smaller screen. A failed ASSERT here leaves this
  // helper but not the test that called it.
  void Lay(const std::string& mode, size_t size) {
    ASSERT_EQ(HostWriteWhole(root_.Host("/sim/fb0"), mode, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ASSERT_EQ(HostWriteWhole(root_.Host("/dev/fb0"), std::string(size, '\0'), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
  }
  sim::TempRoot root_;
};

TEST_F(BoardFbTest, TheModeFileGivesTheScreenInformation) {
  BoardFrameBuffer fb;
  ASSERT_EQ(fb.Open("/dev/fb0"), 1);
  fb_var_screeninfo var;
  // The filler exposes fields that are never set: an untouched reserved word would read 0xABABABAB
  // instead of 0.
  memset(&var, 0xAB, sizeof(var));
  ASSERT_EQ(fb.GetVarScreenInfo(&var), 1);
  EXPECT_EQ(var.xres, 800u);
  EXPECT_EQ(var.yres, 480u);
  EXPECT_EQ(var.xres_virtual, 800u);
  EXPECT_EQ(var.yres_virtual, 480u);
  EXPECT_EQ(var.bits_per_pixel, 32u);
  EXPECT_EQ(var.red.offset, 16u);
  EXPECT_EQ(var.transp.offset, 24u);
  EXPECT_EQ(var.xoffset, 0u);
  for (__u32 word : var.reserved) EXPECT_EQ(word, 0u);

  struct Bad {
    const char* what;
    const char* mode;  // null: no mode file
    int error;
  } bad[] = {{"no mode file", nullptr, ENOENT}, {"empty", "", EINVAL}, {"garbage", "eight hundred\n", EINVAL}};
  // The handle stays open while its mode file changes, so these rows fail in GetVarScreenInfo and
  // not in Open.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    if (b.mode)
      ASSERT_EQ(HostWriteWhole(root_.Host("/sim/fb0"), b.mode, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    else
      unlink(root_.Host("/sim/fb0").c_str());
    errno = 0;
    EXPECT_EQ(fb.GetVarScreenInfo(&var), -1);
    EXPECT_EQ(errno, b.error);
  }
}

TEST_F(BoardFbTest, PansAreCountedAndFailOnRequest) {
  BoardFrameBuffer fb;
  fb_var_screeninfo var;
  memset(&var, 0, sizeof(var));
  EXPECT_EQ(fb.PanDisplay(var), -1) << "not open";
  EXPECT_EQ(errno, EBADF);
  ASSERT_EQ(fb.Open("/dev/fb0"), 1);
  for (int i = 1; i <= 3; ++i) {
    // The number marks each request, so the copy in pans.last can be recognised as the third one.
    var.reserved[3] = static_cast<__u32>(i);
    ASSERT_EQ(fb.PanDisplay(var), 1);
  }
  BoardFbPans pans = BoardFbPansForTest();
  EXPECT_EQ(pans.count, 3);
  EXPECT_EQ(pans.last.reserved[3], 3u);

  BoardFbFailPansForTest(ESHUTDOWN);
  EXPECT_EQ(fb.PanDisplay(var), -1);
  EXPECT_EQ(errno, ESHUTDOWN);
  // The three earlier pans are gone from the count, and the failed one was not added.
  EXPECT_EQ(BoardFbPansForTest().count, 0);
}

TEST_F(BoardFbTest, AFrameIsWrittenIntoTheFileWhenItMatchesTheMode) {
  Lay("4 2 32\n", 4 * 2 * 4);
  BoardFrameBuffer fb;
  ASSERT_EQ(fb.Open("/dev/fb0"), 1);
  // Rows 6 pixels apart: only the first 4 of each reach the file.
  std::vector<uint32_t> pixels(6 * 2);
  // Each pixel carries its own index. The second row starts at index 6, so the file gets 0 to 3
  // and 6 to 9, while 4, 5, 10 and 11 are padding.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
  ASSERT_EQ(fb.WriteFrame(pixels.data(), 6 * 4, 4, 2, 4), 1);
  std::string file = HostFileText(root_.Host("/dev/fb0"));
  ASSERT_EQ(file.size(), 32u);
  std::vector<uint32_t> got(8);
  memcpy(got.data(), file.data(), 32);
  EXPECT_EQ(got, (std::vector<uint32_t>{0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000006, 0xFF000007,
                                        0xFF000008, 0xFF000009}));

  // Each row breaks one condition. Short rows have a pitch of 12 bytes where 4 pixels need 16. The
  // taller frame would need a third row from a buffer that holds two, so it must be refused before
  // its pixels are read.
  struct Bad {
    const char* what;
    int width, height, bytes, pitch;
  } bad[] = {{"wider", 5, 2, 4, 24}, {"taller", 4, 3, 4, 24}, {"16 bits", 4, 2, 2, 24}, {"short rows", 4, 2, 4, 12}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(fb.WriteFrame(pixels.data(), b.pitch, b.width, b.height, b.bytes), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(HostFileText(root_.Host("/dev/fb0")), file) << "refused frames leave the file alone";
}

TEST(BoardFbHostTest, WithoutARootTheHostFrameBufferIsRefused) {
  if (BoardIsTargetBuild()) GTEST_SKIP() << "a board build opens its own device";
  BoardSetRootForTest("");
  BoardFrameBuffer fb;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(fb.Open("/dev/fb0"), -1);
  EXPECT_EQ(errno, EPERM);
  // The refusal is reported on standard output as well as through errno, and it names the path.
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("refused to write \"/dev/fb0\""), std::string::npos);
  EXPECT_FALSE(fb.IsOpen());
}

}  // namespace

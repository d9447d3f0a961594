// The screenshot writer on a board root whose frame-buffer file holds a known
// pattern: the folder check, the open error, the sizes and headers, the
// pixel rules, the name from the board's clock, refused modes and short
// writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bmp_reference.h"
#include "board/board_fb.h"
#include "board/board_file.h"
#include "board/host_file.h"
#include "display_testkit.h"
#include "libcomponent/libcomponent.h"
#include "libqjutil/qjutil_test_clock.h"
#include "roadui/gui_screenshot.h"
#include "test_support.h"

namespace {

using guitest::Get;
using guitest::ReferenceBmp;

// Runs SaveSreenToBMPFile against a frame buffer made of plain files on the board root, one with
// the raw pixels and one with a text line of width, height and bits. Pattern writes both, Save
// runs the writer and returns what it printed, and Shots and Bytes read back what it left. The
// clock is set to a fixed instant, so the file name is known beforehand and repeated saves land on
// the same name. Short writes come from a replacement write function, and the last test checks the
// size arithmetic without any file.
constexpr char kFolder[] = "/mnt/mmc/SCREENSHOT";

// 2026-12-27 07:08:09 UTC.
int64_t WallMs(int ms) {
  struct tm t {};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December. timegm reads the fields as UTC
  // whatever the time zone, and the seconds are then scaled to milliseconds.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 27;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  return static_cast<int64_t>(timegm(&t)) * 1000 + ms;
}
// The name for WallMs(45): the milliseconds are padded to three digits, giving 045.
constexpr char kName[] = "/mnt/mmc/SCREENSHOT/20261227-070809-045.bmp";

class GuiScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file name uses local time. With the zone set to UTC it shows the same hour as WallMs on
    // any machine, and tzset makes the C library take up the new zone.
    setenv("TZ", "UTC", 1);
    tzset();
    Clock_TestStart(WallMs(45), 0);
    // The writer does not create the folder, so it has to exist before a save can succeed.
    ASSERT_EQ(BoardMkdirs(kFolder), 1);
  }
  // The clock and the write function are shared by the whole process. Without the reset, the tests
  // after the short-write one would go on getting half writes.
  void TearDown() override {
    Clock_TestStop();
    GuiScreenshotSetWriteForTest(nullptr);
  }

  // A frame of that mode: every pixel different, opaque; pixel (1, 0) is
  // transparent white and (2, 0) opaque black.
  std::string Pattern(int width, int height, int bits = 32) {
    // Bytes per pixel: 4, 3 or 2 for the modes used here.
    int bpp = bits / 8;
    std::string frame(static_cast<size_t>(width) * height * bpp, '\0');
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Rows follow each other without a gap. In an 800 pixel wide 32-bit frame, pixel (2, 1)
        // starts at (800 + 2) * 4 = 3208.
        size_t at = (static_cast<size_t>(y) * width + x) * bpp;
        // Only the low byte of x, y and x + y is kept, so the first byte starts again at 0 in
        // column 256.
        frame[at] = static_cast<char>(x);
        frame[at + 1] = static_cast<char>(y);
        // A 16-bit pixel has room for the first two bytes only; a third would run into the next
        // pixel.
        if (bpp >= 3) frame[at + 2] = static_cast<char>(x + y);
        if (bpp == 4) frame[at + 3] = static_cast<char>(0xFF);
      }
    // Only a 32-bit pixel carries alpha, so the special pixels exist in that mode alone. They sit
    // at byte offsets 4 and 8; in a frame two pixels wide, offset 8 is already the start of the
    // second row. The length is given because the bytes contain zeros.
    if (bpp == 4) {
      memcpy(&frame[4], "\xFF\xFF\xFF\x00", 4);
      memcpy(&frame[8], "\x00\x00\x00\xFF", 4);
    }
    // The mode goes into its own file as "width height bits", for example "800 480 32". The pixel
    // file carries no size of its own, so the two must be written as a pair.
    HostWriteWhole(board_.Host(BoardFbModeFile("/dev/fb0")),
                   std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(bits) + "\n",
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    HostWriteWhole(board_.Host("/dev/fb0"), frame, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return frame;
  }

  // The tests judge a save by its printed lines and by the files it leaves, so the output is
  // returned and nothing else.
  std::string Save() {
    CaptureStdout out;
    SaveSreenToBMPFile();
    return out.Take();
  }

  // Lists everything in the folder and not just .bmp files, so a stray file would fail the
  // comparisons too.
  std::vector<std::string> Shots() { return BoardGlob(std::string(kFolder) + "/*"); }
  std::string Bytes(const std::string& board_path) { return HostFileText(board_.Host(board_path)); }

  guitest::DisplayBoard board_;
};

TEST_F(GuiScreenshotTest, WithoutTheFolderNothingIsWritten) {
  Pattern(800, 480);
  // rmdir removes only an empty folder, which this one still is after SetUp.
  ASSERT_EQ(rmdir(board_.Host(kFolder).c_str()), 0);
  std::string out = Save();
  EXPECT_NE(out.find("[ScreenShot] /mnt/mmc/SCREENSHOT folder is not found.\n"), std::string::npos) << out;
  struct stat st;
  EXPECT_EQ(BoardStat(kFolder, &st), -1) << "the folder is never made here";
  // The writer must stop at the folder check, before it reports the screen's size.
  EXPECT_EQ(out.find("Screen Info"), std::string::npos);
}

TEST_F(GuiScreenshotTest, AnUnopenableFrameBufferIsReported) {
  ASSERT_EQ(unlink(board_.Host("/dev/fb0").c_str()), 0);
  std::string out = Save();
  // The message names /dev/qj_gfb0 while the file removed is /dev/fb0, so the writer's name has to
  // lead to that same board file. Error 2 is ENOENT.
  EXPECT_NE(out.find("[ScreenShot] /dev/qj_gfb0 Open error:2(No such file or directory)\n"), std::string::npos)
      << out;
  EXPECT_TRUE(Shots().empty());
}

TEST_F(GuiScreenshotTest, ThePanelBecomesA24BitBottomUpBmp) {
  // Taken before the save, so that the same count afterwards shows that no block stayed allocated.
  long blocks = bbMemLiveBlocks();
  std::string frame = Pattern(800, 480);
  std::string out = Save();
  EXPECT_NE(out.find("[ScreenShot] Screen Info - width:800, height:480, bpp:4 bytes, padding:0\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find(std::string("[GUI] [ScreenShot] Screenshot save ok. filename - ") + kName), std::string::npos)
      << out;
  ASSERT_EQ(Shots(), std::vector<std::string>{kName});
  std::string bmp = Bytes(kName);
  // A row takes 800 * 3 = 2400 bytes and needs no padding. 480 rows make 1152000, and the two
  // headers add 14 + 40 = 54.
  ASSERT_EQ(bmp.size(), 1152054u);
  // The letters "BM" read as a little-endian 16-bit number.
  EXPECT_EQ(Get(bmp, 0, 2), 0x4D42u);
  EXPECT_EQ(Get(bmp, 2, 4), 1152054u) << "bfSize";
  EXPECT_EQ(Get(bmp, 6, 4), 0u) << "bfReserved1, bfReserved2";
  EXPECT_EQ(Get(bmp, 10, 4), 54u) << "bfOffBits";
  EXPECT_EQ(Get(bmp, 14, 4), 40u) << "biSize";
  EXPECT_EQ(static_cast<int32_t>(Get(bmp, 18, 4)), 800);
  EXPECT_EQ(static_cast<int32_t>(Get(bmp, 22, 4)), 480) << "positive: bottom-up";
  EXPECT_EQ(Get(bmp, 26, 2), 1u) << "planes";
  EXPECT_EQ(Get(bmp, 28, 2), 24u);
  EXPECT_EQ(Get(bmp, 30, 4), 0u) << "compression";
  EXPECT_EQ(Get(bmp, 34, 4), 1152000u) << "biSizeImage";
  // The screen's top row is the file's last.
  size_t top = 54 + 479u * 2400u;
  EXPECT_EQ(bmp.substr(top, 3), frame.substr(0, 3));
  // The source pixel is white with alpha 0, so its own colour is dropped and replaced. The black
  // pixel next to it has alpha 0xFF and is kept, which shows that alpha decides and not colour.
  EXPECT_EQ(bmp.substr(top + 3, 3), std::string("\xFF\x00\xFF", 3)) << "alpha 0: magenta";
  EXPECT_EQ(bmp.substr(top + 6, 3), std::string(3, '\0')) << "opaque black stays black";
  EXPECT_EQ(bmp.substr(54, 3), frame.substr(479u * 3200u, 3)) << "the first file row is the bottom row";
  // Compared with == inside EXPECT_TRUE, so that a failure does not print two pictures of over a
  // megabyte.
  EXPECT_TRUE(bmp == ReferenceBmp(frame, 800, 480, 4));
  EXPECT_EQ(bbMemLiveBlocks(), blocks) << "the picture buffer is freed";
  struct stat st;
  ASSERT_EQ(BoardStat(kName, &st), 1);
  // The umask can only be read by setting it, so the lambda sets 0 and puts the old value back at
  // once. With a umask of 022 the file mode is 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~[] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }()) << "0666 less the umask";
}

// BMP rows are filled up to a multiple of 4 bytes. A width of 482 takes 1446 bytes and 2 of
// padding, 3 takes 9 and 3, and 801 takes 2403 and 1.
TEST_F(GuiScreenshotTest, SizesAndPaddingFollowTheMode) {
  struct Case {
    int width, height, padding;
    size_t image;
  } cases[] = {{480, 320, 0, 460800}, {482, 4, 2, 4 * (482 * 3 + 2)}, {3, 2, 3, 2 * 12}, {801, 1, 1, 2404}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The clock stands still, so all cases save under one name. The old file is removed so that a
    // failed save cannot pass with the previous picture.
    for (const std::string& f : Shots()) BoardUnlink(f);
    std::string frame = Pattern(c.width, c.height);
    std::string out = Save();
    EXPECT_NE(out.find("width:" + std::to_string(c.width) + ", height:" + std::to_string(c.height) +
                       ", bpp:4 bytes, padding:" + std::to_string(c.padding) + "\n"),
              std::string::npos)
        << out;
    std::string bmp = Bytes(kName);
    // Ends the test on a wrong size, because substr below throws when its start lies past the end
    // of the file.
    ASSERT_EQ(bmp.size(), 54 + c.image);
    EXPECT_EQ(Get(bmp, 2, 4), 54 + c.image);
    EXPECT_EQ(Get(bmp, 34, 4), c.image);
    size_t row = static_cast<size_t>(c.width) * 3 + static_cast<size_t>(c.padding);
    // The padding follows the width * 3 pixel bytes of a row and must be zero. For a padding of 0
    // this compares two empty strings.
    for (int r = 0; r < c.height; ++r)
      EXPECT_EQ(bmp.substr(54 + r * row + c.width * 3, c.padding), std::string(c.padding, '\0')) << "row " << r;
    EXPECT_TRUE(bmp == ReferenceBmp(frame, c.width, c.height, 4));
  }
}

TEST_F(GuiScreenshotTest, A24BitModeTakesThreeBytesAndASmallerOneIsRefused) {
  // Six pixels of three bytes make 18, so these rows also need 2 bytes of padding. The pixels have
  // no alpha byte, so none is turned into magenta.
  std::string frame = Pattern(6, 3, 24);
  Save();
  EXPECT_TRUE(Bytes(kName) == ReferenceBmp(frame, 6, 3, 3));

  // The first picture is removed so that the empty folder at the end proves the 16-bit save wrote
  // nothing.
  BoardUnlink(kName);
  Pattern(800, 480, 16);
  std::string out = Save();
  EXPECT_NE(out.find("[ScreenShot] Bpp error. bpp:16 bits. Can't save."), std::string::npos) << out;
  EXPECT_TRUE(Shots().empty());
}

TEST_F(GuiScreenshotTest, AFrameBufferShorterThanItsModeIsNotRead) {
  Pattern(800, 480);
  // The mode still promises 800 * 480 * 4 = 1536000 bytes while the file now has 1000. The writer
  // has to notice this before it reads pixels.
  ASSERT_EQ(truncate(board_.Host("/dev/fb0").c_str(), 1000), 0);
  std::string out = Save();
  EXPECT_NE(out.find("[GUI] [ScreenShot] Surface buffer is NULL. Can't save."), std::string::npos) << out;
  EXPECT_TRUE(Shots().empty());
}

TEST_F(GuiScreenshotTest, TheNameIsTheBoardsLocalTimeToTheMillisecond) {
  Pattern(4, 4);
  // Replaces the clock that SetUp started. 999 is the largest millisecond value and must not carry
  // into the seconds.
  Clock_TestStart(WallMs(999), 0);
  Save();
  EXPECT_EQ(Shots(), std::vector<std::string>{"/mnt/mmc/SCREENSHOT/20261227-070809-999.bmp"});

  // The same millisecond again replaces the file.
  BoardUnlink("/mnt/mmc/SCREENSHOT/20261227-070809-999.bmp");
  Clock_TestStart(WallMs(45), 0);
  Save();
  // The second picture is smaller than the first, 54 + 2 * 8 = 70 bytes after 54 + 4 * 12 = 102.
  // The exact comparison below therefore fails if the old file is not cut down first.
  std::string frame = Pattern(2, 2);
  Save();
  EXPECT_EQ(Shots(), std::vector<std::string>{kName});
  EXPECT_TRUE(Bytes(kName) == ReferenceBmp(frame, 2, 2, 4)) << "the second picture";
}

// Each write gives half of what it was given, from the chosen one on.
int g_short_from = 0;
// Counts the calls to ShortWrite. It must be set to 0 before each save, as g_short_from is
// compared with it.
int g_writes = 0;
// Calls before number g_short_from pass through unchanged. From that call on, half of the data
// really goes to the file, so its size afterwards tells which write was cut.
ssize_t ShortWrite(int fd, const void* data, size_t size) {
  if (++g_writes < g_short_from) return write(fd, data, size);
  ssize_t n = write(fd, data, size / 2);
  // Set after the real write, which succeeds and so would not report an error itself. The log line
  // then shows error 28.
  errno = ENOSPC;
  return n;
}

TEST_F(GuiScreenshotTest, AShortWriteIsLoggedAndThePartialFileStays) {
  // The writer makes three writes: 14 bytes, 40 bytes and the image. The expected sizes are the
  // full parts before the cut plus half of the cut one: 7, 14 + 20 = 34, and 54 + 24 = 78, as a 4
  // by 4 picture has 4 rows of 12 bytes.
  struct Case {
    int write;
    const char* line;
    size_t size;
  } cases[] = {
      {1, "[ScreenShot] BITMAPFILEHEADER write error:28(No space left on device)", 7},
      {2, "[ScreenShot] BITMAPINFOHEADER write error:28(No space left on device)", 14 + 20},
      {3, "[ScreenShot] image data write error:28(No space left on device)", 54 + 48 / 2},
  };
  GuiScreenshotSetWriteForTest(ShortWrite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Pattern(4, 4);
    g_short_from = c.write;
    g_writes = 0;
    long blocks = bbMemLiveBlocks();
    std::string out = Save();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(out.find("save ok"), std::string::npos);
    // The count equals the number of the failed write, so no later part is written after a broken
    // one.
    EXPECT_EQ(g_writes, c.write) << "writing stops";
    EXPECT_EQ(Bytes(kName).size(), c.size);
    // The picture buffer has to be freed on the failing paths as well.
    EXPECT_EQ(bbMemLiveBlocks(), blocks);
  }
}

TEST(GuiBmpLayoutTest, SizesBeyondTheHeadersFieldsAreRefused) {
  GuiBmpLayout l;
  EXPECT_EQ(GuiBmpLayoutOf(800, 480, 4, &l), 1);
  EXPECT_EQ(l.fileSize, 1152054u);
  EXPECT_EQ(GuiBmpLayoutOf(0, 480, 4, &l), 0);
  EXPECT_EQ(GuiBmpLayoutOf(800, -1, 4, &l), 0);
  // 65536 * 65536 is 2 to the 32nd, which wraps to 0 in 32-bit arithmetic and would look like a
  // tiny picture.
  EXPECT_EQ(GuiBmpLayoutOf(65536, 65536, 4, &l), 0) << "width x height x bytes overflows";
  // The image would take 90000 * 30000 = 2700000000 bytes. That fits an unsigned 32-bit number but
  // not a signed one, and it is refused.
  EXPECT_EQ(GuiBmpLayoutOf(30000, 30000, 3, &l), 0);
}

}  // namespace

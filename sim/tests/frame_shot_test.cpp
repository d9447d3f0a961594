// The display's board files, and screen pictures: the frame-buffer file by
// its mode, XWD screen dumps, PNG files, `boardsim fbshot`, and the frame
// over the video layers in the panel shot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_display.h"
#include "board/host_file.h"
#include "sim/board.h"
#include "sim/frame_shot.h"
#include "sim/layout.h"
#include "sim/temp_root.h"

namespace {

const std::string kBoardsim = std::string(BB_BIN_DIR) + "/boardsim";

// O_TRUNC drops the old content, so a shorter second write leaves no tail of the first. A failed
// assertion returns from Write only: the test is marked failed, but its caller goes on.
void Write(const std::string& path, const std::string& text) {
  ASSERT_EQ(HostWriteWhole(path, text, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1) << path;
}

// Low byte first: 0x00112233 becomes the bytes 33 22 11 00, which is a frame-buffer pixel in the
// order blue, green, red, alpha.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// High byte first: 0x00112233 becomes the bytes 00 11 22 33. The XWD header words use this order
// whatever the order of the pixels.
std::string Be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
  return s;
}

// An XWD file as an X server keeps its screen: the header in big-endian
// words, a window name, colour map entries, then rows of 32-bit pixels
// (0x00RRGGBB) in the given byte order, each row padded to line bytes.
std::string Xwd(int width, int height, const std::vector<uint32_t>& pixels, bool msb_first, uint32_t version = 7) {
  const std::string name = "Xvfb test:0.0";
  // The 25 header words take 100 bytes; the name has 13 characters and a closing NUL, so the size
  // is 114. The colour map starts there.
  uint32_t header_size = 100 + static_cast<uint32_t>(name.size()) + 1;
  // Eight bytes more than the pixels need: a row of width 3 takes 20 bytes, not 12. A reader that
  // works out the stride from the width instead of this field gets the second row wrong.
  uint32_t line = static_cast<uint32_t>(width) * 4 + 8;
  // In the order of the XWD header. Format 2 is ZPixmap and visual class 4 is TrueColor. The map
  // has 256 entries, but the next word says that only 2 are stored in the file, and that one tells
  // how much to skip before the pixels.
  uint32_t words[25] = {header_size,
                        version,
                        2,
                        24,
                        uint32_t(width),
                        uint32_t(height),
                        0,
                        msb_first ? 1u : 0u,
                        32,
                        0,
                        32,
                        32,
                        line,
                        4,
                        0xFF0000,
                        0xFF00,
                        0xFF,
                        8,
                        256,
                        2,
                        uint32_t(width),
                        uint32_t(height),
                        0,
                        0,
                        0};
  std::string data;
  for (uint32_t w : words) data += Be32(w);
  data += name + '\0';
  // The count must agree with the 2 in the header; each stored entry takes 12 bytes. The filler is
  // not zero, so a reader that skips too little sees wrong pixels rather than black.
  data += std::string(2 * 12, '\x01');  // two colour map entries
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[size_t(y) * width + x];
      data += msb_first ? Be32(p) : Le32(p);
    }
    // These are the 8 extra bytes counted in line. Being nonzero, they show up as a wrong colour
    // if they are read as pixels.
    data += std::string(8, '\x7F');  // padding
  }
  return data;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own root and may
// overwrite the mode and frame files freely.
class FrameShotTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sim::InitRoot(root_.path(), kBoardsim), 1); }
  std::string Host(const std::string& board_path) const { return root_.Host(board_path); }
  sim::TempRoot root_;
};

TEST_F(FrameShotTest, TheRootHasABlankPanelAndTheDisplayDriver) {
  // Width, height and bits per pixel. The frame must be as long as this line says: 800 * 480 * 4 =
  // 1536000 bytes.
  EXPECT_EQ(HostFileText(Host("/sim/fb0")), "800 480 32\n");
  EXPECT_EQ(HostFileText(Host("/dev/fb0")), std::string(800 * 480 * 4, '\0'));
  EXPECT_EQ(HostFileText(Host("/dev/disp")), "");
  sim::RgbImage image;
  std::string error;
  ASSERT_EQ(sim::ReadFrameBuffer(root_.path(), "/dev/fb0", &image, &error), 1) << error;
  EXPECT_EQ(image.width, 800);
  EXPECT_EQ(image.height, 480);
  EXPECT_EQ(image.rgb, std::vector<uint8_t>(800 * 480 * 3, 0));
}

TEST_F(FrameShotTest, TheFrameBufferIsReadByItsMode) {
  // Pixels in memory order blue, green, red, alpha; the alpha is left out.
  Write(Host("/sim/fb0"), "2 1 32\n");
  // The second pixel has alpha FF, yet it must read back as 0xA0B0C0 with nothing above the red
  // byte.
  Write(Host("/dev/fb0"), Le32(0x00112233) + Le32(0xFFA0B0C0));
  sim::RgbImage image;
  std::string error;
  ASSERT_EQ(sim::ReadFrameBuffer(root_.path(), "/dev/fb0", &image, &error), 1) << error;
  EXPECT_EQ(image.At(0, 0), 0x112233u);
  EXPECT_EQ(image.At(1, 0), 0xA0B0C0u);

  Write(Host("/sim/fb0"), "2 1 16\n");
  // Low byte first, the two pixels are 0xF800 and 0x001F: the five red bits, then the five blue
  // bits, all set. They must widen to a full FF. The explicit length is needed because the bytes
  // include NULs.
  Write(Host("/dev/fb0"), std::string("\x00\xF8\x1F\x00", 4));  // 5-6-5 red, blue
  ASSERT_EQ(sim::ReadFrameBuffer(root_.path(), "/dev/fb0", &image, &error), 1) << error;
  EXPECT_EQ(image.At(0, 0), 0xFF0000u);
  EXPECT_EQ(image.At(1, 0), 0x0000FFu);

  // In the last row 4 * 2 pixels of 4 bytes need 32 bytes, so 31 is the closest short length.
  struct Bad {
    const char* what;
    const char* mode;  // null: no mode file
    size_t bytes;
    const char* error;
  } bad[] = {{"no mode file", nullptr, 16, "/sim/fb0: No such file or directory"},
             {"garbage mode", "big\n", 16, "no mode"},
             {"short frame", "4 2 32\n", 31, "31 bytes, the mode needs 32"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    // The mode file written above is still there, so the row without one has to delete it.
    if (b.mode)
      Write(Host("/sim/fb0"), b.mode);
    else
      unlink(Host("/sim/fb0").c_str());
    Write(Host("/dev/fb0"), std::string(b.bytes, '\0'));
    EXPECT_EQ(sim::ReadFrameBuffer(root_.path(), "/dev/fb0", &image, &error), -1);
    // Only part of the message is compared, so it may carry more text around this.
    EXPECT_NE(error.find(b.error), std::string::npos) << error;
  }
}

TEST_F(FrameShotTest, XwdDumpsInEitherByteOrder) {
  // Pure red, green and blue come first, then a pixel with three different channels, so that
  // swapped bytes or channels cannot pass in either order.
  std::vector<uint32_t> pixels{0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456, 0x00FFFFFF, 0};
  for (bool msb : {false, true}) {
    SCOPED_TRACE(msb ? "MSB first" : "LSB first");
    Write(Host("/tmp/screen.xwd"), Xwd(3, 2, pixels, msb));
    sim::RgbImage image;
    std::string error;
    ASSERT_EQ(sim::ReadXwd(Host("/tmp/screen.xwd"), &image, &error), 1) << error;
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    // Row by row from the top left: i = 4 is column 1 of row 1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image.At(i % 3, i / 3), pixels[i]) << i;
  }
  // 40 bytes do not even hold the 100-byte header. The whole 3 by 2 file has 114 + 24 + 2 * 20 =
  // 178 bytes; cut at 170, it lacks only the padding of the last row, and even that must be
  // refused.
  struct Bad {
    const char* what;
    std::string data;
    const char* error;
  } bad[] = {{"short", std::string(40, '\0'), "too short"},
             {"version 6", Xwd(3, 2, pixels, false, 6), "not a TrueColor Z-format XWD file"},
             {"cut", Xwd(3, 2, pixels, false).substr(0, 170), "cut short"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    Write(Host("/tmp/bad.xwd"), b.data);
    sim::RgbImage image;
    std::string error;
    EXPECT_EQ(sim::ReadXwd(Host("/tmp/bad.xwd"), &image, &error), -1);
    EXPECT_NE(error.find(b.error), std::string::npos) << error;
  }
}

TEST_F(FrameShotTest, PngFilesRoundTripAndMatchForTheSamePixels) {
  sim::RgbImage image;
  image.width = 3;
  image.height = 2;
  // Three bytes per pixel in the order red, green, blue, row by row without padding: 3 * 2 * 3 =
  // 18 values.
  image.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 250, 251, 252, 0, 0, 0};
  std::string error;
  ASSERT_EQ(sim::WritePng(Host("/tmp/a.png"), image, &error), 1) << error;
  ASSERT_EQ(sim::WritePng(Host("/tmp/b.png"), image, &error), 1) << error;
  // Equal pixels must give equal files byte for byte, so that pictures can be compared as files.
  // Nothing that varies between two writes, such as a time, may get into the PNG.
  EXPECT_EQ(HostFileText(Host("/tmp/a.png")), HostFileText(Host("/tmp/b.png")));
  sim::RgbImage back;
  ASSERT_EQ(sim::ReadPng(Host("/tmp/a.png"), &back, &error), 1) << error;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.rgb, image.rgb);
  EXPECT_EQ(sim::ReadPng(Host("/tmp/missing.png"), &back, &error), -1);
  // A default-built image, with no size or pixels set, is refused.
  EXPECT_EQ(sim::WritePng(Host("/tmp/none.png"), sim::RgbImage(), &error), -1);
}

// The panel shot lays the GUI's frame over the video layers: a pixel of
// alpha 0 (the blank panel, a clear) or of the colour key shows the video.
TEST(PanelShotTest, TheFrameBufferLiesOverTheVideoLayers) {
  sim::TempRoot root;
  sim::BoardOptions o;
  o.root = root.path();
  o.standin_exe = kBoardsim;
  sim::Board board(o);
  ASSERT_TRUE(board.ok()) << board.error();
  // The layer writer is not told a root, so the process-wide one has to point at this board before
  // Open.
  BoardSetRootForTest(root.path());
  BoardLayerWriter layer;
  ASSERT_EQ(layer.Open(0, 8, 8), 1);
  // 8 * 8 pixels of green; the stride given to Write is 8 * 4 = 32 bytes.
  std::vector<uint32_t> green(64, 0x0000C000);
  layer.Write(green.data(), 8 * 4);
  // The small picture is stretched over the whole panel, so that green video lies under each point
  // checked below.
  layer.SetWindow(0, 0, 800, 480, 0, true, 0);
  std::vector<uint32_t> frame(800 * 480, 0);  // as laid out: transparent
  // Columns 0 to 99 and 200 to 399 are opaque red, 100 to 199 hold the colour key, and 400 to 799
  // stay at alpha 0. The key pixels have alpha FF, so only their colour can let the video through.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 400; ++x) frame[y * 800 + x] = (x >= 100 && x < 200) ? 0xFF010203 : 0xFFC00000;
  Write(root.Host("/dev/fb0"), std::string(reinterpret_cast<const char*>(frame.data()), frame.size() * 4));
  std::string file = root.Host("/tmp/panel.jpg");
  sim::Reply r = board.Execute("display shot " + file);
  ASSERT_TRUE(r.ok) << r.error;
  std::string jpeg = HostFileText(file);
  tjhandle tj = tjInitDecompress();
  std::vector<uint32_t> px(800 * 480);
  // In BGRX order a pixel read as a little-endian 32-bit word has red, green and blue where the
  // 0xRRGGBB constants have them.
  ASSERT_EQ(tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(),
                          reinterpret_cast<unsigned char*>(px.data()), 800, 800 * 4, 480, TJPF_BGRX, 0),
            0);
  tjDestroy(tj);
  // JPEG is lossy, so each channel may be off by up to 12: a wanted red of 0xC0 (192) accepts 180
  // to 204. The shifts 0, 8 and 16 leave out the unused top byte.
  auto near = [](uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8)
      if (abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 12) return false;
    return true;
  };
  // Row 240 is halfway down. Columns 50, 150 and 600 lie well inside the red, the key and the
  // transparent areas, away from edges that the compression blurs.
  EXPECT_TRUE(near(px[240 * 800 + 50], 0xC00000)) << std::hex << px[240 * 800 + 50] << " the GUI's red";
  EXPECT_TRUE(near(px[240 * 800 + 150], 0x00C000)) << std::hex << px[240 * 800 + 150] << " the key shows the video";
  EXPECT_TRUE(near(px[240 * 800 + 600], 0x00C000)) << std::hex << px[240 * 800 + 600] << " alpha 0 shows the video";
  BoardSetRootForTest("");
}

// boardsim fbshot as a person runs it: its exit status and output.
int Fbshot(const std::vector<std::string>& args, std::string* err) {
  // The name is built before the fork, so getpid gives the parent's number and both processes use
  // the same file.
  std::string err_file =
      std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/fbshot." + std::to_string(getpid()) + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    // The child sends its error output to the file and drops its standard output, then becomes
    // boardsim.
    int fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    std::vector<std::string> words{"boardsim", "fbshot"};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers refer into words, which must not change from here until execv. The list has to
    // end with a null pointer.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execv(kBoardsim.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffers copied from the test
    // process; 127 is the shell's status for a command that was not found.
    _exit(127);
  }
  int status = 0;
  // Waiting first makes sure that the error file is complete when it is read.
  waitpid(pid, &status, 0);
  *err = HostFileText(err_file);
  unlink(err_file.c_str());
  // The exit status means something only after a normal exit. Death by a signal gives 128, which
  // none of the expected 0, 1 and 2 can match.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(FrameShotTest, TheFbshotCommand) {
  Write(Host("/sim/fb0"), "2 1 32\n");
  Write(Host("/dev/fb0"), Le32(0xFF00FF00) + Le32(0xFF0000FF));
  std::string err;
  // The slash after the root is deliberate: the command must accept it.
  ASSERT_EQ(Fbshot({"--root", root_.path() + "/", Host("/tmp/shot.png")}, &err), 0) << err;
  sim::RgbImage image;
  std::string error;
  ASSERT_EQ(sim::ReadPng(Host("/tmp/shot.png"), &image, &error), 1) << error;
  EXPECT_EQ(image.At(0, 0), 0x00FF00u);
  EXPECT_EQ(image.At(1, 0), 0x0000FFu);

  Write(Host("/tmp/screen.xwd"), Xwd(1, 1, {0x00ABCDEF}, false));
  ASSERT_EQ(Fbshot({"--xwd", Host("/tmp/screen.xwd"), Host("/tmp/x.png")}, &err), 0) << err;
  ASSERT_EQ(sim::ReadPng(Host("/tmp/x.png"), &image, &error), 1) << error;
  EXPECT_EQ(image.At(0, 0), 0xABCDEFu);

  // Status 1 is for an input that cannot be read, status 2 for a wrong command line, here one
  // without the output file.
  EXPECT_EQ(Fbshot({"--xwd", Host("/tmp/missing.xwd"), Host("/tmp/y.png")}, &err), 1);
  EXPECT_NE(err.find("boardsim fbshot: " + Host("/tmp/missing.xwd") + ": No such file or directory"), std::string::npos)
      << err;
  EXPECT_NE(access(Host("/tmp/y.png").c_str(), F_OK), 0) << "no picture written";
  EXPECT_EQ(Fbshot({"--root", root_.path()}, &err), 2);
  EXPECT_NE(err.find("usage: boardsim fbshot --root DIR OUT.png"), std::string::npos) << err;
}

}  // namespace

// The display set-up on a board root with SDL's dummy driver: its lines, the
// surfaces it makes, its failures, the tear-down, the frames that reach the
// frame-buffer file, and the display driver "/dev/disp".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "display_testkit.h"
#include "roadui/gui_display.h"
#include "roadui/gui_log.h"
#include "roadui/gui_shape.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_update.h"

namespace {

using guitest::FindLine;
using guitest::Lines;

// Brings the display up and down over a board root and checks what it prints, which surfaces exist
// and which pixels arrive. Init calls GuiDebugInit before SDLInit, so a test that changes
// BB_DEBUG_GUI must do so before Init, and it hands back both the result and the printed lines.
// Failures are arranged by removing a board file or changing the environment between making the
// board and calling Init. The pixel test draws on the surface from GuiGetSurface, copies it out
// with GuiUpdateArea, and then reads the frame-buffer file.
class GuiSdlInitTest : public ::testing::Test {
 protected:
  // One test turns the debug variable on. Removing it here keeps that from reaching the tests that
  // run later in the same process.
  void SetUp() override { unsetenv("BB_DEBUG_GUI"); }
  // SDLInit's result and its lines.
  int Init(std::vector<std::string>* lines) {
    // Must come before SDLInit, so that the debug setting is in place when the set-up prints its
    // first line.
    GuiDebugInit();
    CaptureStdout out;
    int r = SDLInit();
    *lines = Lines(out.Take());
    return r;
  }
  guitest::DisplayBoard board_;
};

TEST_F(GuiSdlInitTest, TheDummyDriverOnTheRootsFrameBuffer) {
  // Set here after SetUp has removed it and before Init takes it up.
  setenv("BB_DEBUG_GUI", "3", 1);
  std::vector<std::string> lines;
  ASSERT_EQ(Init(&lines), 1);
  // The classic SDL 1.2: the compatibility layer reports another version.
  const std::vector<std::string> want{"[GUI] ----------------------------------------",
                                      "[GUI]  SDL Version",
                                      "[GUI] compile SDL version 1.2.15",
                                      "[GUI] linked\tSDL version 1.2.15",
                                      "[GUI] compile SDL image version 1.2.12",
                                      "[GUI] linked\tSDL image version 1.2.12",
                                      "[GUI] SDL_Init() OK",
                                      "[GUI] IMG_Init() OK",
                                      "[GUI] SDL_HWSURFACE(Double Buffer) init.",
                                      "[GUI] Video Info. w = 800, h = 480, pixel = 32",
                                      "[GUI] Surface Info. w = 800, h = 480, pixel = 32",
                                      "[GUI] SDL video driver name        - dummy",
                                      "[GUI] SDL video info BitsPerPixel  - 32",
                                      "[GUI] SDL video info Amask         - 0x0",
                                      "[GUI] SDL video info pitch         - 0xc80"};
  // The wanted lines must appear in this order; an empty result means none is missing. The last
  // one, 0xc80, is 3200, the 800 * 4 bytes of a row.
  EXPECT_EQ(guitest::MissingInOrder(lines, want), "");
  EXPECT_STREQ(getenv("SDL_VIDEODRIVER"), "dummy");
  // SDL's frame-buffer driver takes its device from this variable. It must hold the path inside
  // the board root, not the /dev/fb0 of the machine that runs the test.
  EXPECT_EQ(std::string(getenv("SDL_FBDEV")), board_.Host("/dev/fb0"));
  EXPECT_STREQ(getenv("SDL_NOMOUSE"), "1");

  SDL_Surface* drawing = GuiGetSurface();
  ASSERT_NE(drawing, nullptr);
  // Drawing goes to a surface of its own and not to SDL's video surface. Nothing shows until an
  // update copies it across.
  EXPECT_NE(drawing, SDL_GetVideoSurface());
  EXPECT_EQ(GuiGetOriginSurface(), SDL_GetVideoSurface());
  EXPECT_EQ(drawing->w, 800);
  EXPECT_EQ(drawing->h, 480);
  EXPECT_EQ(drawing->pitch, 3200);
  EXPECT_EQ(drawing->format->BitsPerPixel, 32);
  EXPECT_EQ(drawing->format->Rmask, 0xFF0000u);
  EXPECT_EQ(drawing->format->Amask, 0u) << "the alpha byte comes from GuiGetColor alone";
  EXPECT_TRUE(drawing->flags & SDL_SRCCOLORKEY);
  // The key carries 0xFF in its top byte, the same form that GetGuiColorByIndex gives for colours.
  EXPECT_EQ(drawing->format->colorkey, 0xFF010203u);
  EXPECT_EQ(GuiGetColorKey(), 0xFF010203u);
  EXPECT_EQ(drawing->format->alpha, 255);
  for (int i = 0; i < kGuiFontCount; ++i) EXPECT_NE(GuiGetFont()[i], nullptr) << "the board's GUI font, " << i;

  CaptureStdout out;
  SDLDestroy();
  // The second call finds nothing to end. It prints its start and end lines but no IMG_Quit, so
  // the image library is closed only once.
  SDLDestroy();
  EXPECT_EQ(out.Take(),
            "[GUI] SDLDestroy Start.\n[GUI] IMG_Quit\n[GUI] SDLDestroy End.\n"
            "[GUI] SDLDestroy Start.\n[GUI] SDLDestroy End.\n");
  EXPECT_EQ(GuiGetSurface(), nullptr);
  EXPECT_EQ(GuiGetOriginSurface(), nullptr);
  // No SDL subsystem may stay started, or the next set-up would not begin from a clean state.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
  // The tear-down has to leave everything ready for another start in the same process.
  ASSERT_EQ(Init(&lines), 1) << "set up again";
}

TEST_F(GuiSdlInitTest, TheModeIsTheFrameBuffers) {
  // Changed before Init, because the set-up takes its size from the board's mode. 480 by 320
  // differs from the 800 by 480 of the other tests, so a fixed size would show.
  board_.SetMode(480, 320);
  std::vector<std::string> lines;
  ASSERT_EQ(Init(&lines), 1);
  EXPECT_EQ(guitest::MissingInOrder(lines, {"[GUI] Video Info. w = 480, h = 320, pixel = 32",
                                            "[GUI] Surface Info. w = 480, h = 320, pixel = 32"}),
            "");
  EXPECT_EQ(GuiGetSurface()->w, 480);
  EXPECT_EQ(GuiGetSurface()->h, 320);
}

TEST_F(GuiSdlInitTest, AFailedSetUpReturns0) {
  // Each case spoils one thing through its arrange function and names the line that must be
  // logged. The function gets the board so that it can find the files to remove.
  struct Case {
    const char* what;
    void (*arrange)(const guitest::DisplayBoard&);
    const char* line;
  } cases[] = {
      {"x11 without a display",
       [](const guitest::DisplayBoard&) {
         // The machine that runs the test may have a DISPLAY of its own, so it is removed after
         // x11 is chosen.
         setenv("BB_GUI_VIDEO", "x11", 1);
         unsetenv("DISPLAY");
       },
       "[GUI] SDL_Init() Error : BB_GUI_VIDEO is x11 but DISPLAY is not set"},
      {"a driver that cannot start",
       [](const guitest::DisplayBoard&) {
         setenv("BB_GUI_VIDEO", "x11", 1);
         setenv("DISPLAY", ":4242", 1);  // no X server there
       },
       "[GUI] SDL_Init() Error : No available video device"},
      {"no board root", [](const guitest::DisplayBoard&) { BoardSetRootForTest(""); },
       "[GUI] SDL_Init() Error : fbcon refused: no board root (BB_ROOT) on a development machine"},
      {"no frame buffer", [](const guitest::DisplayBoard& b) { unlink(b.Host("/dev/fb0").c_str()); },
       "[GUI] Video mode error : /dev/fb0 No such file or directory"},
      {"no frame-buffer mode", [](const guitest::DisplayBoard& b) { unlink(b.Host("/sim/fb0").c_str()); },
       "[GUI] Video mode error : /dev/fb0 No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new board of its own, so a file removed for one case is there again for the
    // next.
    guitest::DisplayBoard board;
    c.arrange(board);
    std::vector<std::string> lines;
    EXPECT_EQ(Init(&lines), 0);
    // FindLine gives -1 when the line is absent. On failure the whole log is printed, to show
    // which error came instead.
    EXPECT_NE(FindLine(lines, c.line), -1) << guitest::Rows(lines);
    // A failed set-up must not leave a surface behind, since a null pointer is how other code sees
    // that there is no display.
    EXPECT_EQ(GuiGetSurface(), nullptr);
    EXPECT_EQ(GuiGetOriginSurface(), nullptr);
    // One case clears the board root. It is put back before the tear-down, so that the rest of the
    // case works on its board again.
    BoardSetRootForTest(board.root());
    // The tear-down has to cope with a set-up that stopped halfway, including one where SDL was
    // already started when the frame buffer turned out to be missing.
    SDLDestroy();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
  }
}

// Run-length acceleration would blit a copy made at the first update; pixels
// written afterwards without a lock must still reach the frame buffer. The
// colour key keeps the screen's pixel; every other alpha byte arrives as it
// was drawn.
TEST_F(GuiSdlInitTest, EveryUpdateReachesTheFrameBufferFile) {
  std::vector<std::string> lines;
  ASSERT_EQ(Init(&lines), 1);
  SDL_Surface* s = GuiGetSurface();
  GuiPixel red = GuiGetColor(s, OV_RGB{255, 0, 0});
  GuiPixel blue = GuiGetColor(s, OV_RGB{0, 0, 255});
  GuiDrawFillRect(s, UI_RECT{0, 0, 800, 480}, red);
  GuiUpdateArea(s, 0, 0, 800, 480);
  std::vector<uint32_t> frame = board_.FramePixels();
  ASSERT_EQ(frame.size(), 800u * 480u);
  // Opaque red: the alpha byte set by GuiGetColor is still there in the file.
  EXPECT_EQ(frame[0], 0xFFFF0000u);

  // The three areas do not overlap, so a single update can show all the results: columns 10 to 29
  // blue, 40 to 44 cleared, 50 to 54 in the key colour.
  GuiDirectDrawFillRect(s, UI_RECT{10, 10, 20, 20}, blue, 0);
  GuiDirectDrawClear(s, UI_RECT{40, 10, 5, 5}, 0);
  GuiDirectDrawFillRect(s, UI_RECT{50, 10, 5, 5}, GuiGetColorKey(), 0);
  GuiUpdateArea(s, 0, 0, 800, 480);
  frame = board_.FramePixels();
  // The frame is one row after another, so pixel (15, 15) is at 15 * 800 + 15 = 12015, inside the
  // blue square.
  EXPECT_EQ(frame[15 * 800 + 15], 0xFF0000FFu) << "drawn without a lock after an update";
  EXPECT_EQ(frame[12 * 800 + 42], 0u) << "a clear is transparent black";
  EXPECT_EQ(frame[12 * 800 + 52], 0xFFFF0000u) << "the colour key keeps the screen's pixel";
  // Column 60 lies outside the three areas, so it must still be red from the first fill.
  EXPECT_EQ(frame[12 * 800 + 60], 0xFFFF0000u);
}

TEST_F(GuiSdlInitTest, TheDisplayDriverIsOpenedAndClosed) {
  int fd = GuiDispLayerInit();
  ASSERT_GE(fd, 0);
  // A second call gives back the open descriptor and does not open another, so one
  // GuiDispLayerDeInit is enough.
  EXPECT_EQ(GuiDispLayerInit(), fd) << "kept open";
  // A plain file does not accept the driver's control requests. The check is that the failure
  // comes back to the caller as -1.
  EXPECT_EQ(__GuiDispLayerGetConfig(fd, nullptr), -1) << "the simulated driver is a plain file";
  EXPECT_EQ(__GuiDispLayerSetConfig(fd, nullptr), -1);
  GuiDispLayerDeInit();
  // fcntl fails on a closed descriptor, so -1 here shows that the file was really closed.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed";
  // Called again with nothing open, which has to be harmless.
  GuiDispLayerDeInit();

  // The driver was closed above, so the next call has to open the file again and meets the missing
  // one. With the descriptor still kept it would simply return that.
  unlink(board_.Host("/dev/disp").c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(GuiDispLayerInit(), -1);
  // This error goes to standard error, unlike the set-up's lines, which the other tests read from
  // standard output.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Can't open /dev/disp(No such file or directory)\n");
}

}  // namespace

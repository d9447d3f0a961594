// The display as a person sees it. On a board root with the dummy driver a
// red screen is committed into the frame-buffer file and `boardsim fbshot`
// turns it into a red PNG; in a real window on an X server of the test's own
// (Xvfb), the window shows exactly the committed frame. The PNGs stay in the
// build tree's shots/ folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "board/host_file.h"
#include "display_testkit.h"
#include "roadui/gui_display.h"
#include "roadui/gui_shape.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_update.h"
#include "sim/frame_shot.h"

namespace {

using sim::RgbImage;

const std::string kBoardsim = std::string(BB_BIN_DIR) + "/boardsim";

// An X server of this test: Xvfb on a display number it picks itself, its
// screen kept as an XWD file in fbdir; stopped by its pid.
class XServer {
 public:
  // A server that ends before it gives its number (a display taken by
  // another one meanwhile) is started again, three times at most.
  explicit XServer(const std::string& fbdir) : fbdir_(fbdir) {
    if (HostMakeFolders(fbdir, 0755) <= 0) return;
    for (int attempt = 1; attempt <= 3 && display_.empty(); ++attempt) {
      if (attempt > 1) {
        Stop();
        usleep(200 * 1000);
      }
      Start();
    }
  }

  ~XServer() { Stop(); }

  // Ends the server: its exit status, or -1 when it was not running.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = -1;
    for (int i = 0; i < 1000; ++i) {  // 10 s, then it is killed
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) break;
      if (i == 999) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      usleep(10000);
    }
    pid_ = -1;
    return status;
  }

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  std::string screen_file() const { return fbdir_ + "/Xvfb_screen0"; }
  std::string log() const { return HostFileText(fbdir_ + "/xvfb.log"); }

 private:
  // The number the server writes once it accepts clients (30 s at most).
  static std::string ReadDisplay(int fd) {
    std::string text;
    for (int waited = 0; waited < 30000 && text.find('\n') == std::string::npos;) {
      struct pollfd p = {fd, POLLIN, 0};
      int r = poll(&p, 1, 100);
      waited += 100;
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      char buf[32];
      ssize_t n = read(fd, buf, sizeof(buf));
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    size_t end = text.find('\n');
    if (end == std::string::npos || end == 0) return "";
    return ":" + text.substr(0, end);
  }

  void Start() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    std::string log = fbdir_ + "/xvfb.log";
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
      }
      // Depth 24 is kept at 32 bits per pixel; Xvfb refuses a depth of 32.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x480x24", "-nolisten", "tcp", "-fbdir",
             fbdir_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ > 0) display_ = ReadDisplay(fds[0]);
    close(fds[0]);
    if (!display_.empty() && !Accepts(display_)) display_.clear();
  }

  // The server takes a client on its local socket (10 s at most): on a busy
  // machine the number can come before a client gets through.
  static bool Accepts(const std::string& display) {
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%s", display.c_str() + 1);
    for (int i = 0; i < 100; ++i) {
      int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (s < 0) return false;
      bool ok = connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
      close(s);
      if (ok) return true;
      usleep(100 * 1000);
    }
    return false;
  }

 public:
  // A fresh server in place of this one (a client that could not connect).
  bool Restart() {
    display_.clear();
    for (int attempt = 1; attempt <= 3 && display_.empty(); ++attempt) {
      Stop();
      Start();
    }
    return ok();
  }

 private:

  std::string fbdir_;
  std::string display_;
  pid_t pid_ = -1;
};

// The picture of the layer's surfaces: shapes on a dark ground, a clear
// (transparent black) and a patch of the colour key, which keeps what the
// screen showed before.
void DrawShapes(SDL_Surface* s) {
  auto rgb = [s](uint8_t r, uint8_t g, uint8_t b) { return GuiGetColor(s, OV_RGB{r, g, b}); };
  GuiDrawFillRect(s, UI_RECT{0, 0, 800, 480}, rgb(16, 24, 48));
  GuiDrawRect(s, UI_RECT{40, 40, 300, 180}, rgb(255, 255, 255), rgb(200, 40, 40), 1);
  GuiDrawCircle(s, 560, 140, 90, rgb(255, 255, 0), rgb(40, 160, 60), 1);
  GuiDrawCircle(s, 560, 140, 100, rgb(255, 255, 255), 0, 0);
  GuiDrawLine(s, 40, 440, 760, 260, rgb(0, 200, 255));
  GuiDrawLine(s, 40, 260, 760, 440, rgb(255, 128, 0));
  GuiDirectDrawClear(s, UI_RECT{100, 300, 120, 60}, 1);
  GuiDirectDrawFillRect(s, UI_RECT{620, 300, 120, 60}, GuiGetColorKey(), 1);
  GuiDrawRotateFillRect(s, UI_RECT{0, 0, 20, 60}, rgb(255, 0, 255), 180);
}

// `boardsim fbshot` with args: its exit status.
int Fbshot(const std::vector<std::string>& args) {
  std::vector<std::string> words{"fbshot"};
  words.insert(words.end(), args.begin(), args.end());
  return WaitChild(Spawn(kBoardsim, words, ""));
}

RgbImage Png(const std::string& file) {
  RgbImage image;
  std::string error;
  EXPECT_EQ(sim::ReadPng(file, &image, &error), 1) << error;
  return image;
}

RgbImage Frame(const guitest::DisplayBoard& board) {
  RgbImage image;
  std::string error;
  EXPECT_EQ(sim::ReadFrameBuffer(board.root(), "/dev/fb0", &image, &error), 1) << error;
  return image;
}

// Fills the drawing surface with red and updates the whole screen.
void CommitRed() {
  SDL_Surface* s = GuiGetSurface();
  GuiDrawFillRect(s, UI_RECT{0, 0, 800, 480}, GuiGetColor(s, OV_RGB{255, 0, 0}));
  GuiUpdateArea(s, 0, 0, 800, 480);
}

bool AllOf(const RgbImage& image, uint32_t rgb) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.At(x, y) != rgb) return false;
  return true;
}

TEST(GuiDisplayAccept, FrameBuffer) {
  guitest::DisplayBoard board;
  ASSERT_EQ(SDLInit(), 1);
  CommitRed();
  std::string bytes = HostFileText(board.Host("/dev/fb0"));
  ASSERT_EQ(bytes.size(), 800u * 480u * 4u);
  const std::string red_pixel("\x00\x00\xFF\xFF", 4);
  size_t red = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) red += bytes.compare(i, 4, red_pixel) == 0;
  EXPECT_EQ(red, 384000u) << "every pixel 00 00 FF FF";

  std::string shot = guitest::ShotPath("gui_display_fb_red.png");
  ASSERT_EQ(Fbshot({"--root", board.root(), shot}), 0);
  RgbImage png = Png(shot);
  EXPECT_EQ(png.width, 800);
  EXPECT_EQ(png.height, 480);
  EXPECT_TRUE(AllOf(png, 0xFF0000)) << "a red PNG";

  DrawShapes(GuiGetSurface());
  GuiUpdateArea(GuiGetSurface(), 0, 0, 800, 480);
  shot = guitest::ShotPath("gui_display_fb_shapes.png");
  ASSERT_EQ(Fbshot({"--root", board.root(), shot}), 0);
  png = Png(shot);
  ASSERT_EQ(png.width, 800);
  EXPECT_EQ(png.rgb, Frame(board).rgb);
  EXPECT_EQ(png.At(5, 5), 0x101830u) << "the ground";
  EXPECT_EQ(png.At(40, 100), 0xFFFFFFu) << "the outline";
  EXPECT_EQ(png.At(100, 100), 0xC82828u) << "its fill";
  EXPECT_EQ(png.At(560, 140), 0x28A03Cu) << "the circle's fill";
  EXPECT_EQ(png.At(160, 330), 0x000000u) << "the clear";
  EXPECT_EQ(png.At(680, 330), 0xFF0000u) << "the colour key shows the frame before";
  EXPECT_EQ(png.At(790, 470), 0xFF00FFu) << "the turned fill ends at the bottom right";
  EXPECT_EQ(Frame(board).At(400, 350), png.At(400, 350));
}

TEST(GuiDisplayAccept, X11Window) {
  guitest::DisplayBoard board;
  XServer x(board.Host("/sim/xvfb"));
  ASSERT_TRUE(x.ok()) << "Xvfb did not start: " << x.log();
  setenv("BB_GUI_VIDEO", "x11", 1);
  setenv("DISPLAY", x.display().c_str(), 1);
  // The window needs a server that takes it; a busy machine may have handed
  // out one that does not yet: up to three fresh servers.
  int started = SDLInit();
  for (int attempt = 1; started != 1 && attempt < 3 && x.Restart(); ++attempt) {
    setenv("DISPLAY", x.display().c_str(), 1);
    started = SDLInit();
  }
  ASSERT_EQ(started, 1) << x.log();
  EXPECT_STREQ(getenv("SDL_VIDEODRIVER"), "x11");
  EXPECT_STREQ(getenv("SDL_VIDEO_WINDOW_POS"), "0,0");
  EXPECT_FALSE(SDL_GetVideoSurface()->flags & SDL_FULLSCREEN) << "a plain window";

  struct Step {
    const char* name;
    void (*draw)();
  } steps[] = {
      {"red", CommitRed},
      {"shapes",
       [] {
         DrawShapes(GuiGetSurface());
         GuiUpdateArea(GuiGetSurface(), 0, 0, 800, 480);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.draw();
    RgbImage window;
    std::string error;
    ASSERT_EQ(sim::ReadXwd(x.screen_file(), &window, &error), 1) << error << "\n" << x.log();
    ASSERT_EQ(window.width, 800);
    ASSERT_EQ(window.height, 480);
    EXPECT_TRUE(window.rgb == Frame(board).rgb) << "the window shows the committed frame";
    std::string from_window = guitest::ShotPath(std::string("gui_display_x11_") + step.name + "_window.png");
    std::string from_fb = guitest::ShotPath(std::string("gui_display_x11_") + step.name + "_fb.png");
    ASSERT_EQ(Fbshot({"--xwd", x.screen_file(), from_window}), 0);
    ASSERT_EQ(Fbshot({"--root", board.root(), from_fb}), 0);
    EXPECT_EQ(HostFileText(from_window), HostFileText(from_fb)) << "the same PNG";
  }
  EXPECT_TRUE(AllOf(Png(guitest::ShotPath("gui_display_x11_red_window.png")), 0xFF0000));

  SDLDestroy();
  int status = x.Stop();
  EXPECT_TRUE(WIFEXITED(status) || WIFSIGNALED(status)) << "Xvfb ended";
}

}  // namespace

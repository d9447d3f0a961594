// The tools on the simulated cameras: the frames they write and show.
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "bbmedia/synth_camera.h"
#include "board/board_display.h"
#include "board/host_file.h"
#include "tool_run.h"

namespace toolt {
namespace {

long long SizeOf(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A w x h luma plane turned back a quarter counter-clockwise: h x w.
std::vector<uint8_t> TurnBack(const uint8_t* luma, int w, int h) {
  std::vector<uint8_t> out(size_t(w) * h);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) out[size_t(w - 1 - x) * h + r] = luma[size_t(r) * w + x];
  return out;
}

// A w x h luma plane scaled to ow x oh, nearest sample.
std::vector<uint8_t> ScaleUp(const std::vector<uint8_t>& luma, int w, int h, int ow, int oh) {
  std::vector<uint8_t> out(size_t(ow) * oh);
  for (int r = 0; r < oh; ++r)
    for (int x = 0; x < ow; ++x) out[size_t(r) * ow + x] = luma[size_t(r * h / oh) * w + x * w / ow];
  return out;
}

TEST_F(ToolTest, GrabstoreWritesItsCount) {
  pid_t pid = Start("grabstore", {"1", "/dev/video0", "0", "0", "640", "480", "30", "3", "6", "10", "out.yuv"});
  ASSERT_TRUE(WaitRunning(pid)) << Output();
  ASSERT_TRUE(WaitForSize("out.yuv", 10 * 460800LL)) << Output();
  kill(pid, SIGINT);
  ASSERT_EQ(Wait(pid), 0) << Output();
  EXPECT_EQ(SizeOf(Work("out.yuv")), 10 * 460800LL);
}

// 1920x1080 to 800x480 at rot 90: frames of 480x800 whose pictures, turned
// back and brought to the camera's size, carry its frame numbers in order.
TEST_F(ToolTest, GrabscaleScalesAndTurns) {
  const int frames = 6, w = 480, h = 800;
  const long long frame_size = w * h * 3 / 2;
  pid_t pid = Start("grabscale", {"/dev/video0", "1920", "1080", "30", "3", "6", "800", "480", "90",
                                  std::to_string(frames), "scaled.yuv"});
  ASSERT_TRUE(WaitRunning(pid)) << Output();
  ASSERT_TRUE(WaitForSize("scaled.yuv", frames * frame_size)) << Output();
  kill(pid, SIGINT);
  ASSERT_EQ(Wait(pid), 0) << Output();
  std::string data;
  ASSERT_EQ(HostReadWhole(Work("scaled.yuv"), &data), 1);
  ASSERT_EQ(static_cast<long long>(data.size()), frames * frame_size);
  int64_t last = -1;
  for (int i = 0; i < frames; ++i) {
    const uint8_t* luma = reinterpret_cast<const uint8_t*>(data.data()) + i * frame_size;
    std::vector<uint8_t> back = ScaleUp(TurnBack(luma, w, h), h, w, 1920, 1080);
    int64_t code = bbmedia::ReadBlockCode(back.data(), 1920, 1920, 1080);
    EXPECT_GE(code, 0) << "frame " << i;
    EXPECT_GT(code, last) << "frame " << i;
    last = code;
  }
}

// Channel 0 fills video layer 1 in its window; the quarter turn is recorded.
TEST_F(ToolTest, GrabviewShowsChannelZero) {
  pid_t pid = Start("grabview", {"1", "/dev/video0", "640", "480", "15", "3", "6", "0", "0", "0", "100", "60", "400",
                                 "240", "2"});
  ASSERT_TRUE(WaitRunning(pid)) << Output();
  BoardLayer layer;
  bool shown = false;
  for (int i = 0; i < 4500 && !shown; ++i) {
    shown = BoardReadLayer(root_.path(), 1, &layer) == 1 && layer.header.frames >= 3;
    if (!shown) usleep(20000);
  }
  kill(pid, SIGINT);
  ASSERT_EQ(Wait(pid), 0) << Output();
  ASSERT_TRUE(shown) << Output();
  const BoardLayerHeader& hd = layer.header;
  EXPECT_EQ(hd.win_x, 100);
  EXPECT_EQ(hd.win_y, 60);
  EXPECT_EQ(hd.win_w, 400);
  EXPECT_EQ(hd.win_h, 240);
  EXPECT_EQ(hd.zorder, 2);
  EXPECT_EQ(hd.enable, 1u);
  EXPECT_EQ(hd.rotation, 90u);
  ASSERT_EQ(layer.pixels.size(), size_t(hd.width) * hd.height);
  size_t lit = 0;
  for (uint32_t px : layer.pixels) lit += (px & 0xffffff) != 0;
  EXPECT_GT(lit, layer.pixels.size() / 2) << "the camera's picture fills the layer";
  EXPECT_EQ(BoardReadLayer(root_.path(), 2, &layer), 0) << "no other channel";
}

}  // namespace
}  // namespace toolt

// The wrapper over the real player on a fresh board root: a two-channel
// recording with a dark rear camera is described, measured and played in
// layout 0, and the start comes back as a request on queue 3000.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/board_display.h"
#include "common/ipc_message.h"
#include "libcomponent/libcomponent.h"
#include "recsynth_run.h"
#include "roadplay/player_vp.h"
#include "sim/temp_root.h"

namespace {

// Mean of (R + G + B) / 3 over a rectangle of the 480-wide layer.
double Mean(const std::vector<uint32_t>& px, int x0, int y0, int w, int h) {
  double sum = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      uint32_t v = px[size_t(y) * 480 + size_t(x)];
      sum += ((v >> 16 & 255) + (v >> 8 & 255) + (v & 255)) / 3.0;
    }
  return sum / (double(w) * h);
}

template <class Cond>
bool WaitUntil(Cond cond, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(PlayerVpAcceptance, TwoChannelsInLayoutZero) {
  sim::TempRoot root;
  ASSERT_TRUE(root.ok());
  BoardSetRootForTest(root.path());
  for (const char* d : {"/mnt", "/mnt/mmc", "/mnt/mmc/Normal", "/sim"})
    ASSERT_EQ(mkdir(root.Host(d).c_str(), 0755), 0) << d;
  std::ofstream(root.Host("/sim/camera1.scene")) << "dark\n";
  std::vector<std::string> files = pvxtest::RunRecsynth(
      root.path(), {"--channels", "2", "--size", "640x360", "--seconds", "3", "--out", "/mnt/mmc/Normal", "--fast"});
  ASSERT_EQ(files.size(), 1u);
  ASSERT_GT(IPCMessageInit(1, "vp-acceptance"), 0);

  ASSERT_EQ(PLAYER_VP_Init(), 1);
  EXPECT_EQ(PLAYER_VP_SetParam(files[0].c_str(), "", "", "", 1, 0), 0);
  int tracks = 0, w[4] = {}, h[4] = {}, duration = 0;
  ASSERT_EQ(PLAYER_VP_GetInfo(1, &tracks, w, h, &duration), 1);
  EXPECT_EQ(tracks, 2);
  EXPECT_EQ(w[0], 640);
  EXPECT_EQ(h[1], 360);
  EXPECT_GT(duration, 2500);
  EXPECT_LE(duration, 3000);
  ASSERT_EQ(PLAYER_VP_Play(2, 0, 1), 0);

  IPC_MESSAGE m;
  bool started = WaitUntil([&] { return IPCMessageReceive(&m, IPC_MSG_TYPE_ROADPLAY, 1) > 0 && m.id == 3027; }, 30000);
  EXPECT_TRUE(started);
  // The dark rear camera small at the top right, the front camera under it.
  double small = -1, rest = -1;
  bool shown = WaitUntil(
      [&] {
        BoardLayer layer;
        if (BoardReadLayer("", 0, &layer) != 1 || layer.pixels.size() != 480u * 320u) return false;
        small = Mean(layer.pixels, 240, 0, 240, 160);
        rest = Mean(layer.pixels, 0, 160, 480, 160);
        return layer.header.enable == 1 && small > 5 && small < 50 && rest > 70;
      },
      30000);
  EXPECT_TRUE(shown) << "small " << small << ", rest " << rest;
  PLAYER_VP_DeInit();
  IPCMessageRemove();
  BoardSetRootForTest("");
}

}  // namespace

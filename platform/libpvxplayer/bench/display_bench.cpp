// Composing four 1920x1080 tracks into the 480x320 screen, one frame of each
// track scaled and the screen drawn, with three libswscale filters side by
// side, and the write of the screen into the video layer alone. The counter
// "budget" is the share of the 33 ms a frame may take at 30 frames a second.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <vector>

#include "board/board.h"
#include "board/board_display.h"
#include "compose.h"
#include "sim/temp_root.h"

namespace {

constexpr double kBudgetMs = 1000.0 / 30;

AVFrame* TestFrame(int track) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = 1920;
  f->height = 1080;
  av_frame_get_buffer(f, 32);
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t(16 + (x + y + track * 50) % 220);
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < 540; ++y)
      for (int x = 0; x < 960; ++x) f->data[p][y * f->linesize[p] + x] = uint8_t(64 + (x * p + y) % 128);
  return f;
}

void Compose(benchmark::State& state, int flags) {
  std::vector<AVFrame*> frames;
  for (int t = 0; t < 4; ++t) frames.push_back(TestFrame(t));
  pvxplayer::Composer composer(480, 320, flags);
  std::vector<pvxplayer::Placement> shown;
  for (int t = 0; t < 4; ++t) {
    pvxplayer::Placement p;
    p.track = t;
    p.x = (t % 2) * 240;
    p.y = (t / 2) * 160;
    p.w = 240;
    p.h = 160;
    p.top = t + 1;
    shown.push_back(p);
  }
  for (auto _ : state) {
    for (int t = 0; t < 4; ++t) composer.Update(shown[size_t(t)], frames[size_t(t)]);
    composer.Draw(shown);
    benchmark::DoNotOptimize(composer.pixels());
  }
  double ms = 0;
  {
    // ms per frame of the four tracks, beside the budget.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
      for (int t = 0; t < 4; ++t) composer.Update(shown[size_t(t)], frames[size_t(t)]);
      composer.Draw(shown);
    }
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 10;
  }
  state.counters["ms_per_frame"] = ms;
  state.counters["budget"] = ms / kBudgetMs;
  for (AVFrame* f : frames) av_frame_free(&f);
}

void BM_Compose4Bilinear(benchmark::State& state) { Compose(state, SWS_BILINEAR); }
void BM_Compose4FastBilinear(benchmark::State& state) { Compose(state, SWS_FAST_BILINEAR); }
void BM_Compose4Point(benchmark::State& state) { Compose(state, SWS_POINT); }

void BM_LayerWrite(benchmark::State& state) {
  sim::TempRoot root;
  BoardSetRootForTest(root.path());
  BoardLayerWriter writer;
  if (writer.Open(0, 480, 320) != 1) {
    state.SkipWithError("no layer");
    return;
  }
  std::vector<uint32_t> screen(480 * 320, 0x00336699);
  for (auto _ : state) writer.Write(screen.data(), 480 * 4);
  writer.Close();
  BoardSetRootForTest("");
}

BENCHMARK(BM_Compose4Bilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose4FastBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose4Point)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

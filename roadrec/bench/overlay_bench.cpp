// Cost of the per-frame overlay and the per-tick data sample.
//
// BM_OverlayLine: the overlay line built and drawn with the font library
// into a 1920x1080 frame, once per frame; BM_GpsReport: the seven-line GPS
// report of the GPS test overlay; BM_TextBandMemset, the reference: a memset
// of the same text band (16 rows of the frame). Counter budget_share: the
// time per frame against the 33 ms frame budget. BM_LineBuild: the line
// alone.
//
// BM_DataSample: the 72-byte sample built from a status record;
// BM_SampleCopy, the reference: a plain 72-byte copy.
//
// Every case counts the heap allocations on its path (allocs_per_iteration,
// a counting operator new). The overlay's own code allocates nothing; under
// a board root the board clock reads its offset file at each call (two
// strings), which the board itself, without a root, does not.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "board/board.h"
#include "roadrec/record_info.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr_callback.h"
#include "sim/layout.h"
#include "sim/temp_root.h"

namespace {
std::atomic<long> g_allocs{0};
}  // namespace

void* operator new(size_t size) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kFrameBudgetNs = 33e6;

struct Board {
  Board() {
    sim::InitRoot(root.path(), std::string(BB_BIN_DIR) + "/boardsim");
    BoardSetRootForTest(root.path());
    UserDataRecord u;
    memset(&u, 0, sizeof u);
    u.status = kUserDataGps;
    u.speed = 43;
    u.voltage = 124;
    GPS_SENSITIVITY s = UserDataGetSensitivity(u);
    s.satCount = 12;
    for (int k = 0; k < kGpsSatellites; ++k) s.snr[k] = 10 + (k * 7) % 31, s.prn[k] = k + 1;
    UserDataSetSensitivity(&u, s);
    RecordSetUserData(u);
  }
  sim::TempRoot root;
};

Board& TheBoard() {
  static Board board;
  return board;
}

void SetGpsTest(int on) {
  ROADREC_INFO info = RecordInfoNow();
  info.gpsTest = uint8_t(on);
  RecordSetInfo(info);
}

using Clock = std::chrono::steady_clock;

// elapsed: of the whole loop (frame cases), else zero.
void Finish(benchmark::State& state, long allocs, Clock::duration elapsed = Clock::duration::zero()) {
  const double iterations = double(state.iterations());
  state.counters["allocs_per_iteration"] = double(allocs) / iterations;
  if (elapsed != Clock::duration::zero())
    state.counters["budget_share"] =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / iterations / kFrameBudgetNs;
}

void DrawFrames(benchmark::State& state, int gpsTest) {
  TheBoard();
  SetGpsTest(gpsTest);
  std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 3 / 2, 16);
  RECORD_OSD_DrawDateTime(frame.data(), 0, 0, 18, kWidth, kHeight, 0, 0);  // loads the font
  const long before = g_allocs.load();
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    RECORD_OSD_DrawDateTime(frame.data(), 0, 0, 18, kWidth, kHeight, 0, 0);
    benchmark::DoNotOptimize(frame.data());
  }
  Finish(state, g_allocs.load() - before, Clock::now() - start);
}

void BM_OverlayLine(benchmark::State& state) { DrawFrames(state, 0); }
void BM_GpsReport(benchmark::State& state) { DrawFrames(state, 1); }

// The line alone, without drawing.
void BM_LineBuild(benchmark::State& state) {
  TheBoard();
  char line[128];
  const long before = g_allocs.load();
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    RECORD_OSD_MakeString(line, sizeof line, 0, 0, 0, 0);
    benchmark::DoNotOptimize(line);
  }
  Finish(state, g_allocs.load() - before, Clock::now() - start);
}

void BM_TextBandMemset(benchmark::State& state) {
  std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 3 / 2, 16);
  const long before = g_allocs.load();
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    memset(frame.data() + size_t(kWidth) * 4, 235, size_t(kWidth) * 16);
    benchmark::ClobberMemory();
  }
  Finish(state, g_allocs.load() - before, Clock::now() - start);
}

void BM_DataSample(benchmark::State& state) {
  UserDataRecord u;
  memset(&u, 0, sizeof u);
  u.latitude = 4807.038f;
  u.northSouth = 'N';
  u.speed = 43;
  UserDataSample s;
  const long before = g_allocs.load();
  for (auto _ : state) {
    RECORD_VVR_User_To_FSH(&u, &s);
    benchmark::DoNotOptimize(&s);
  }
  Finish(state, g_allocs.load() - before);
}

void BM_SampleCopy(benchmark::State& state) {
  unsigned char from[72] = {1}, to[72];
  const long before = g_allocs.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(from);
    memcpy(to, from, sizeof to);
    benchmark::DoNotOptimize(to);
  }
  Finish(state, g_allocs.load() - before);
}

BENCHMARK(BM_OverlayLine);
BENCHMARK(BM_GpsReport);
BENCHMARK(BM_LineBuild);
BENCHMARK(BM_TextBandMemset);
BENCHMARK(BM_DataSample);
BENCHMARK(BM_SampleCopy);

}  // namespace

BENCHMARK_MAIN();

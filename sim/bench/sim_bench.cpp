// What the simulator costs the drivers, which read device files every 10 to
// 50 ms: a board-layer read of a simulated file against a plain
// open/read/close, and the time from a board-layer write to its event.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "sim/board.h"

namespace {

sim::Board& TheBoard() {
  static std::unique_ptr<sim::Board> board = [] {
    sim::BoardOptions o;
    o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
    auto b = std::make_unique<sim::Board>(o);
    BoardSetRootForTest(b->root());
    return b;
  }();
  return *board;
}

const char kAdc1[] = "/sys/devices/platform/gpadc_iio/gp1data";

void BM_BoardReadLineSimulated(benchmark::State& state) {
  TheBoard();
  std::string line;
  for (auto _ : state) {
    if (BoardReadLine(kAdc1, &line) != 1) state.SkipWithError("no value");
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_BoardReadLineSimulated);

void BM_PlainOpenReadClose(benchmark::State& state) {
  std::string path = TheBoard().Host(kAdc1);
  char buf[64];
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = read(fd, buf, sizeof(buf));
    close(fd);
    if (n <= 0) state.SkipWithError("no value");
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_PlainOpenReadClose);

// Line 195 toggled through the board layer; each write waits for its event.
void BM_WriteToEvent(benchmark::State& state) {
  sim::Board& b = TheBoard();
  size_t cursor = b.EventCount();
  int value = 0;
  for (auto _ : state) {
    value ^= 1;
    if (BoardWriteText("/sys/class/gpio/gpio195/value", value ? "1" : "0") != 1) state.SkipWithError("write");
    int want = value;
    if (!b.WaitEvent([want](const sim::Event& e) { return e.IsLineWrite(195, want); }, 5000, &cursor))
      state.SkipWithError("no event");
  }
}
BENCHMARK(BM_WriteToEvent)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

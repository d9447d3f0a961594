// statfs of a simulated card against a plain statfs: the recorder's file
// manager asks for the free space often, and a card folder holds thousands of
// recordings. Both run on a mounted card of 5,000 recordings.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstdio>
#include <memory>
#include <string>

#include "board/board.h"
#include "board/board_mount.h"
#include "sim/board.h"

namespace {

sim::Board& CardBoard() {
  static std::unique_ptr<sim::Board> board = [] {
    sim::BoardOptions o;
    o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
    auto b = std::make_unique<sim::Board>(o);
    BoardSetRootForTest(b->root());
    b->Execute("card new rec size=65536");
    std::string dir = b->Host("/sim/cards/rec/fs/DRIVE");
    mkdir(dir.c_str(), 0755);
    std::string data(4096, 'x');
    for (int i = 0; i < 5000; ++i) {
      char name[64];
      snprintf(name, sizeof(name), "/20240101_%06d_F.avi", i);
      FILE* f = fopen((dir + name).c_str(), "w");
      if (f) {
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
      }
    }
    b->Execute("card insert rec");
    BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, "");
    return b;
  }();
  return *board;
}

void BM_BoardStatfsCard(benchmark::State& state) {
  CardBoard();
  struct statfs st;
  for (auto _ : state) {
    if (BoardStatfs("/mnt/mmc", &st) != 1 || static_cast<uint32_t>(st.f_type) != kBoardFatMagic)
      state.SkipWithError("no card");
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_BoardStatfsCard);

// Every call counts the files again (what the cache saves).
void BM_BoardStatfsCardUncached(benchmark::State& state) {
  CardBoard();
  struct statfs st;
  for (auto _ : state) {
    BoardStatfsForget();
    if (BoardStatfs("/mnt/mmc", &st) != 1) state.SkipWithError("no card");
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_BoardStatfsCardUncached);

void BM_PlainStatfs(benchmark::State& state) {
  std::string host = CardBoard().Host("/mnt/mmc");
  struct statfs st;
  for (auto _ : state) {
    if (statfs(host.c_str(), &st) != 0) state.SkipWithError("statfs failed");
    benchmark::DoNotOptimize(st);
  }
}
BENCHMARK(BM_PlainStatfs);

}  // namespace

BENCHMARK_MAIN();

// Emptying a recording folder of 5,000 files (the folder-empty request holds
// the state machine meanwhile): the in-process removal against rm -rf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "board/board_command.h"
#include "board/board_file.h"
#include "board/host_file.h"
#include "roadctl/app_card.h"
#include "sim/layout.h"
#include "sim/temp_root.h"

namespace {

constexpr int kRecordings = 5000;
constexpr char kFolder[] = "/mnt/mmc/Normal";

// 5,000 recording names in the card's layout, a few bytes each.
void MakeFolder() {
  // Needed before every fill, not just the first: a successful removal takes the folder itself
  // away along with its files.
  BoardMkdirs(kFolder);
  char name[96];
  for (int i = 0; i < kRecordings; ++i) {
    // For i = 7 the name ends in REC_20240305_000007_F.avi; at 41 characters plus the terminator
    // it fits the buffer.
    snprintf(name, sizeof(name), "%s/REC_20240305_%06d_F.avi", kFolder, i);
    BoardWriteText(name, "x", O_WRONLY | O_CREAT | O_TRUNC);
  }
}

void BM_FolderRemoveInProcess(benchmark::State& state) {
  sim::TempRoot root;
  // Must come before MakeFolder, so that the card path is created and emptied below the temporary
  // root.
  BoardSetRootForTest(root.path());
  for (auto _ : state) {
    // Each pass consumes its folder, so it is refilled with the clock stopped and only the removal
    // is measured.
    state.PauseTiming();
    MakeFolder();
    state.ResumeTiming();
    if (AppFolderRemove(kFolder) != 1) state.SkipWithError("removal failed");
  }
  BoardSetRootForTest("");
}
BENCHMARK(BM_FolderRemoveInProcess)->Unit(benchmark::kMillisecond);

void BM_FolderRemoveRmRf(benchmark::State& state) {
  sim::TempRoot root;
  BoardSetRootForTest(root.path());
  if (sim::LinkHostTool(root.path(), "rm") <= 0) {
    state.SkipWithError("no rm to link");
    BoardSetRootForTest("");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    MakeFolder();
    state.ResumeTiming();
    // Built after the clock resumes, so the cost of setting up and running the external program
    // counts too.
    BoardCommand rm("rm");
    rm.Arg("-rf").Path(kFolder);
    BoardResult result;
    if (rm.Run(&result) <= 0) state.SkipWithError("rm -rf failed");
  }
  BoardSetRootForTest("");
}
BENCHMARK(BM_FolderRemoveRmRf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

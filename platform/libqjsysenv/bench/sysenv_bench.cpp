// GetSettingValue is read on the state machine's hot paths: compare it with a
// plain array read, and measure a save with one change.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "board/board.h"
#include "libqjsysenv/libqjsysenv.h"

namespace {

int g_plain[SYSENV_ID_COUNT];

void BM_PlainArrayRead(benchmark::State& state) {
  int id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_plain[id]);
    id = id == SYSENV_ID_COUNT - 1 ? 0 : id + 1;
  }
}
BENCHMARK(BM_PlainArrayRead);

void BM_GetSettingValue(benchmark::State& state) {
  int id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetSettingValue(id));
    id = id == SYSENV_ID_COUNT - 1 ? 0 : id + 1;
  }
}
BENCHMARK(BM_GetSettingValue);

void BM_GetSettingValueFourThreads(benchmark::State& state) {
  int id = state.thread_index();
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetSettingValue(id));
    id = id == SYSENV_ID_COUNT - 1 ? 0 : id + 1;
  }
}
BENCHMARK(BM_GetSettingValueFourThreads)->Threads(4);

// One changed value saved: lock, read, merge, two atomic replaces with fsync.
void BM_SettingSaveOneChange(benchmark::State& state) {
  setenv("BB_DEBUG_SYSENV", "-2", 1);  // no line per run
  std::string root = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/bb-sysenv-bench-XXXXXX";
  if (!mkdtemp(&root[0])) {
    state.SkipWithError("no temporary folder");
    return;
  }
  BoardSetRootForTest(root);
  SettingBackupLoad();
  int v = 0;
  for (auto _ : state) {
    SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, v);
    SettingSave(1);
    v = (v + 1) % 5;
  }
  for (const char* f : {kSysenvFile, kSysenvBackupFile, kSysenvLockFile}) unlink((root + f).c_str());
  rmdir((root + "/mnt/userdata").c_str());
  rmdir((root + "/mnt").c_str());
  rmdir(root.c_str());
  BoardSetRootForTest("");
}
BENCHMARK(BM_SettingSaveOneChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

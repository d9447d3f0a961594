// The play list of kind 0 over five full type lists (5 x 4,000 items) with
// the lists' quadratic exchange sort, beside std::stable_sort of the same
// items; the scan of a folder of 4,000 recording names with the pattern
// compiled for every entry, beside one compiled once.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <regex.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "roadui/gui_file_scan.h"
#include "sim/temp_root.h"

namespace {

constexpr int kSources[5] = {0, 2, 6, 7, 3};

// Fills the five sources of kind 0 with random times (seeded).
void FillSources() {
  FileListClear();
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> times(1600000000, 1800000000);
  for (int type : kSources)
    for (int i = 0; i < FILELIST_TYPE_MAX; ++i) {
      FILELIST_ITEM item{};
      item.type = static_cast<uint8_t>(type);
      item.channel = static_cast<uint8_t>(1 + i % 2);
      FileListItemSetTime(&item, times(random));
      FileListInsert(item);
    }
}

void BM_PlayListExchangeSort(benchmark::State& state) {
  FileListInit();
  FillSources();
  for (auto _ : state) benchmark::DoNotOptimize(FileListMakePlayList(0, 1));
  FileListDeinit();
}
BENCHMARK(BM_PlayListExchangeSort)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlayListStableSortReference(benchmark::State& state) {
  FileListInit();
  FillSources();
  FileListMakePlayList(0, 1);
  std::vector<FILELIST_ITEM> items(FILELIST_PLAY_MAX);
  for (int i = 0; i < FILELIST_PLAY_MAX; ++i) GetFileListSortItem(i + 1, &items[size_t(i)]);
  for (auto _ : state) {
    std::vector<FILELIST_ITEM> copy = items;
    std::stable_sort(copy.begin(), copy.end(), [](const FILELIST_ITEM& a, const FILELIST_ITEM& b) {
      return FileListItemCompare(1, b, a) > 0;  // a belongs before b
    });
    benchmark::DoNotOptimize(copy.data());
  }
  FileListDeinit();
}
BENCHMARK(BM_PlayListStableSortReference)->Unit(benchmark::kMillisecond);

// A card whose "Normal" holds 4,000 recording names (empty files).
struct Card {
  sim::TempRoot root;
  Card() {
    BoardSetRootForTest(root.path());
    BoardMkdirs("/mnt/mmc/Normal");
    for (int i = 0; i < FILELIST_TYPE_MAX; ++i) {
      char name[96];
      snprintf(name, sizeof name, "/mnt/mmc/Normal/2026%02d%02d-%02dh%02dm%02ds_FO_N.avi", 1 + i / 400, 1 + i / 20 % 20,
               i % 20, i % 60, i % 59);
      if (FILE* f = BoardFopen(name, "w")) fclose(f);
    }
  }
};

void BM_FolderScanCompilePerEntry(benchmark::State& state) {
  Card card;
  FileListInit();
  for (auto _ : state) {
    FileListClear();
    FolderScan(0, 1);
  }
  state.counters["items"] = GetFileListTotalNum(0);
  FileListDeinit();
}
BENCHMARK(BM_FolderScanCompilePerEntry)->Unit(benchmark::kMillisecond);

void BM_FolderScanCompiledOnceReference(benchmark::State& state) {
  Card card;
  FileListInit();
  regex_t re;
  regcomp(&re, kFileScanRecordPattern, REG_EXTENDED | REG_ICASE | REG_NOSUB);
  for (auto _ : state) {
    FileListClear();
    DIR* dir = BoardOpendir("/mnt/mmc/Normal");
    while (const struct dirent* e = dir ? readdir(dir) : nullptr) {
      if (e->d_name[0] == '.' || e->d_type == DT_DIR || regexec(&re, e->d_name, 0, nullptr, 0) != 0) continue;
      FILELIST_ITEM item;
      if (FileListMakeItem(1, e->d_name, &item)) FileListInsert(item);
    }
    if (dir) closedir(dir);
  }
  regfree(&re);
  state.counters["items"] = GetFileListTotalNum(0);
  FileListDeinit();
}
BENCHMARK(BM_FolderScanCompiledOnceReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

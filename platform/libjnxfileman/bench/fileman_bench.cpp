// A card holding 2,000 recordings (1,400 drive, 400 event, 200 park) with the
// drive share full: the manager's start-up scan and its first new file,
// against a plain readdir of the same folders.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_card.h"
#include "board/board_file.h"
#include "libjnxfileman/libjnxfileman.h"
#include "sim/temp_root.h"

namespace {

constexpr uint64_t kSize = 4ull << 20;
const char kFilePattern[] =
    "^[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{2}+_[A-Z]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
const char kReservedPattern[] =
    "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}[O]{1}[R]{1}[D]{1}[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[D]{1}[0-9]"
    "{4}\\.[S]{1}[Y]{1}[S]{1}$";

struct Kind {
  const char* folder;
  int mode;
  const char* letter;
  int ratio;
  int recordings;
};
const Kind kKinds[] = {{"Normal", 1, "N", 60, 1400}, {"Event", 2, "E", 20, 400}, {"Motion", 4, "M", 10, 200},
                       {"Parking", 64, "P", 10, 0}};

std::vector<JNX_FILEMAN_INFO> Records() {
  std::vector<JNX_FILEMAN_INFO> records;
  for (const Kind& k : kKinds) {
    JNX_FILEMAN_INFO r{};
    r.m_mainPath = k.folder;
    r.m_ratio = k.ratio;
    r.m_sizeAllocType = JNX_FILEMAN_ALLOC_SHARE;
    r.m_fileSize = r.m_minFreeSize = r.f104 = int64_t(kSize);
    r.m_fileNumPerFolder = 10;
    r.m_useRename = 1;
    r.m_recMode = k.mode;
    r.m_folderPattern = "^[0-9]{8}+_[0-9]{6}$";
    r.m_filePattern = kFilePattern;
    r.m_reservedPattern = kReservedPattern;
    r.m_reservedExt = "SYS";
    r.m_reservedPrefixLen = 19;
    r.m_reservedDigits = 4;
    r.m_reservedPrefix = ".TFF_RECORDRESERVED";
    records.push_back(r);
  }
  return records;
}

int MakeName(char* out, const char* folder, const struct tm* t, const char* letter, int, const char* ext) {
  snprintf(out, JNX_FILEMAN_PATH_MAX, "%s/%04d%02d%02d-%02dh%02dm%02ds_FO_%s.%s", folder, t->tm_year + 1900,
           t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, letter, ext);
  return 0;
}

struct tm At(long minutes) {
  struct tm t {};
  t.tm_year = 124;
  t.tm_mday = 1;
  t.tm_min = int(minutes);
  time_t s = timegm(&t);
  gmtime_r(&s, &t);
  return t;
}

// The card, laid out once for all benchmarks. 9,334 MiB: the drive share
// holds exactly its 1,400 recordings, the others have reserved files left.
struct Card {
  sim::TempRoot root;
  long next_minute = 100000;
  Card() {
    setenv("BB_DEBUG_FILEMAN", "-2", 1);
    BoardSetRootForTest(root.path());
    BoardMkdirs("/sim");
    std::ofstream(root.Host("/sim/mmc.size")) << "9334M\n";
    long minute = 0;
    for (const Kind& k : kKinds) {
      std::string folder = std::string("/mnt/mmc/") + k.folder;
      BoardMkdirs(folder);
      for (int i = 0; i < k.recordings; ++i) {
        struct tm t = At(minute++);
        char path[JNX_FILEMAN_PATH_MAX];
        MakeName(path, folder.c_str(), &t, k.letter, 1, "avi");
        BoardPreallocFile(path, kSize);
      }
    }
    std::vector<JNX_FILEMAN_INFO> r = Records();
    JNX_FILEMAN* h = JNX_FileMan_Init("/mnt/mmc", r.data(), int(r.size()), 0, nullptr);
    JNX_FileMan_DeInit(h);  // the reserved files exist from now on
  }
};

Card& TheCard() {
  static Card card;
  return card;
}

void BM_PlainReaddir(benchmark::State& state) {
  Card& card = TheCard();
  for (auto _ : state) {
    int n = 0;
    for (const Kind& k : kKinds) {
      DIR* d = opendir(card.root.Host(std::string("/mnt/mmc/") + k.folder).c_str());
      while (struct dirent* e = readdir(d)) benchmark::DoNotOptimize(e->d_name[0] + n++);
      closedir(d);
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainReaddir)->Unit(benchmark::kMillisecond);

// Start-up: folders, scan with the patterns, checks of every reserved file.
void BM_InitScan(benchmark::State& state) {
  TheCard();
  std::vector<JNX_FILEMAN_INFO> r = Records();
  for (auto _ : state) {
    JNX_FILEMAN* h = JNX_FileMan_Init("/mnt/mmc", r.data(), int(r.size()), 0, nullptr);
    if (!h || JNX_FileMan_GetTotalFileNum(h, 0) != 2000) {
      state.SkipWithError("card not as laid out");
      break;
    }
    state.PauseTiming();
    JNX_FileMan_DeInit(h);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitScan)->Iterations(30)->Unit(benchmark::kMillisecond);

// The first new file after start-up: mode 1 finds its share full and deletes
// the oldest recording, then pre-allocates; mode 2 renames a reserved file.
void BM_FirstNewFile(benchmark::State& state) {
  Card& card = TheCard();
  std::vector<JNX_FILEMAN_INFO> r = Records();
  int mode = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    JNX_FILEMAN* h = JNX_FileMan_Init("/mnt/mmc", r.data(), int(r.size()), 0, nullptr);
    struct tm t = At(card.next_minute++);
    char out[JNX_FILEMAN_PATH_MAX];
    state.ResumeTiming();
    int result = h->NewFile(h, mode, &t, mode == 1 ? "N" : "E", 1, "tmp", out, MakeName);
    state.PauseTiming();
    if (result != 0) {
      state.SkipWithError("new file refused");
      JNX_FileMan_DeInit(h);
      break;
    }
    // Drive files stay (the share stays full); event files go back to a slot.
    h->FileDone(h, mode, out, "avi", 1, mode == 1 ? 0 : 1);
    JNX_FileMan_DeInit(h);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstNewFile)->Arg(1)->Arg(2)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();

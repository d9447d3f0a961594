// A store of 2,000 thumbnails: a fetch through the library against a plain
// SQLite primary-key read of the same file, the GUI's decode and scale, and
// the start-up cleanup.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <turbojpeg.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "libqjthumb/libqjthumb.h"
#include "sim/temp_root.h"

namespace {

// Also the bound at which the read loops wrap, so they ask only for names the store holds.
constexpr int kCount = 2000;

// Treats i as seconds of one day, so 1999 becomes 00h33m19s and each index gets its own name. The
// store and the read loops must both use it, or the lookups miss.
std::string Name(int i) {
  char name[64];
  snprintf(name, sizeof(name), "20240301-%02dh%02dm%02ds_FO_N", i / 3600, i / 60 % 60, i % 60);
  return name;
}

// A 320 x 180 picture with some detail, near the recorder's 16 KiB bound.
std::vector<unsigned char> Jpeg() {
  const int w = 320, h = 180;
  std::vector<unsigned char> bgr(size_t(w) * h * 3);
  std::mt19937 rng(7);
  // The fixed seed gives the same picture in every run, which keeps results comparable. The sum
  // can reach 319 + 63 = 382, and the cast keeps its low 8 bits, 126.
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = uint8_t((i / 3 % w) + (rng() % 64));
  tjhandle tj = tjInitCompress();
  // Starting from a null pointer makes TurboJPEG allocate the buffer itself, so it is copied into
  // the vector and released with tjFree.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, bgr.data(), w, w * 3, h, TJPF_BGR, &out, &size, TJSAMP_420, 50, 0);
  std::vector<unsigned char> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

struct Store {
  sim::TempRoot root;
  std::vector<unsigned char> jpeg = Jpeg();
  Store() {
    setenv("BB_DEBUG_THUMBDB", "-2", 1);
    // The root must be set before the first board call, so that the folder, the recordings and the
    // database all land in the temporary directory.
    BoardSetRootForTest(root.path());
    BoardMkdirs("/mnt/mmc/Normal");
    THUMB_DB* db = thumb_db_open(0);
    for (int i = 0; i < kCount; ++i) {
      std::string path = "/mnt/mmc/Normal/" + Name(i) + ".avi";
      // Empty files are enough: they stand for the recordings, so that the cleanup finds one for
      // every row.
      FILE* f = BoardFopen(path, "w");
      if (f) fclose(f);
      THUMB_DB_RECORD r{path.c_str(), 0, 0, jpeg.data(), int32_t(jpeg.size())};
      thumb_db_insert(db, &r);
    }
  }
};

// Built on the first call and shared by all benchmarks. Each benchmark calls it ahead of its loop,
// so filling the store is not timed.
Store& TheStore() {
  static Store store;
  return store;
}

void BM_PlainSqliteRead(benchmark::State& state) {
  Store& s = TheStore();
  sqlite3* db = nullptr;
  sqlite3_open_v2(s.root.Host(std::string("/mnt/mmc") + kThumbDbFile).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT jpeg FROM thumbnail WHERE name = ? AND channel = ?", -1, &q, nullptr);
  int i = 0;
  for (auto _ : state) {
    std::string name = Name(i);
    sqlite3_bind_text(q, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(q, 2, 0);
    if (sqlite3_step(q) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(q, 0));
    // A statement has to be reset before new values can be bound to it for the next round.
    sqlite3_reset(q);
    // 7 and 2000 have no common factor, so the steps visit every name once before any repeats,
    // without reading neighbours in sequence.
    i = (i + 7) % kCount;
  }
  sqlite3_finalize(q);
  sqlite3_close(db);
}
BENCHMARK(BM_PlainSqliteRead)->Unit(benchmark::kMicrosecond);

void BM_ThumbFetchWhatever(benchmark::State& state) {
  TheStore();
  int i = 0;
  for (auto _ : state) {
    std::string name = Name(i) + ".avi";
    int size = 0;
    unsigned char* data = thumb_fetch_whatever("/mnt/mmc/Normal", name.c_str(), 0, &size);
    if (!data) {
      state.SkipWithError("thumbnail missing");
      break;
    }
    // The buffer belongs to the caller, so its release is part of the measured cost.
    free(data);
    i = (i + 7) % kCount;
  }
}
BENCHMARK(BM_ThumbFetchWhatever)->Unit(benchmark::kMicrosecond);

void BM_GuiFetch120x64(benchmark::State& state) {
  TheStore();
  THUMB_FILE* reader = thumb_file_open();
  // Three bytes for each of the 120 x 64 pixels, 23040 in all, reused by every round so that no
  // allocation here is timed.
  std::vector<unsigned char> pixels(120 * 64 * 3);
  THUMB_PICTURE picture{120, 64, 0, pixels.data(), 0, 1};
  int i = 0;
  for (auto _ : state) {
    std::string path = "/mnt/mmc/Normal/" + Name(i) + ".avi";
    if (thumb_file_fetch(reader, path.c_str(), &picture) != 1) {
      state.SkipWithError("no picture");
      break;
    }
    i = (i + 7) % kCount;
  }
  thumb_file_close(reader);
}
BENCHMARK(BM_GuiFetch120x64)->Unit(benchmark::kMicrosecond);

// Start-up cleanup with every recording present (nothing to remove).
void BM_CleanupOf2000(benchmark::State& state) {
  TheStore();
  THUMB_DB* db = thumb_db_open(0);
  for (auto _ : state) {
    if (thumb_db_cleanup(db) != 0) {
      state.SkipWithError("cleanup failed");
      break;
    }
  }
}
BENCHMARK(BM_CleanupOf2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

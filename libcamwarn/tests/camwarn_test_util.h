// Shared by the library's tests: a fresh board root per case, database files
// in it, and an allocator that counts and fails on request.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "camdb_file.h"
#include "camwarn/camwarn.h"
#include "camwarn_internal.h"

namespace camwarn_test {

// The grid's bounds worked out here on their own: each is the one before
// plus 0.1, kept in single precision.
struct RefBounds {
  double band_lo[58], band_hi[58], cell_lo[58], cell_hi[58];
  RefBounds() {
    float b = 33.0f, l = 125.2f;
    for (int i = 0; i < 58; ++i) {
      band_lo[i] = b;
      band_hi[i] = static_cast<double>(b) + 0.1;
      cell_lo[i] = l;
      cell_hi[i] = static_cast<double>(l) + 0.1;
      b = static_cast<float>(band_hi[i]);
      l = static_cast<float>(cell_hi[i]);
    }
  }
  // The lowest band (cell) whose range holds v, or -1 outside the area.
  static int Find(const double* lo, const double* hi, double v) {
    if (v < lo[0]) return -1;
    for (int i = 0; i < 58; ++i)
      if (v < hi[i]) return i;
    return -1;
  }
  int Band(double lat) const { return Find(band_lo, band_hi, lat); }
  int Cell(double lon) const { return Find(cell_lo, cell_hi, lon); }
};

inline const RefBounds kRef;

// P1 lies where the grid can find it.
inline bool InArea(double lat, double lon) { return kRef.Band(lat) >= 0 && kRef.Cell(lon) >= 0; }

// Counts the library's live blocks; the allocation numbered fail_at (from 1)
// fails.
struct CountingAlloc {
  static inline long live = 0;
  static inline long calls = 0;
  static inline long fail_at = 0;
  static void* Alloc(size_t size) {
    if (++calls == fail_at) return nullptr;
    void* p = malloc(size);
    if (p) ++live;
    return p;
  }
  static void Free(void* p) {
    --live;
    free(p);
  }
  static void Install(long fail = 0) {
    live = 0;
    calls = 0;
    fail_at = fail;
    camwarn::SetAllocHooks(&CountingAlloc::Alloc, &CountingAlloc::Free);
  }
  static void Remove() { camwarn::SetAllocHooks(nullptr, nullptr); }
};

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "camwarn-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    std::filesystem::create_directories(root_ + "/mnt/userdata");
    BoardSetRootForTest(root_);
  }
  void TearDown() override {
    sfDriv_release();
    CountingAlloc::Remove();
    BoardSetRootForTest("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Writes bytes at a board path; returns the path.
  std::string Put(const std::vector<uint8_t>& bytes, const std::string& path = "/mnt/userdata/cam.bin") {
    std::string error;
    EXPECT_EQ(camdb::WriteFile(path, bytes, &error), 1) << error;
    return path;
  }
  std::string Put(const camdb::Database& db, const std::string& path = "/mnt/userdata/cam.bin") {
    return Put(camdb::Encode(db), path);
  }
  std::string HostPath(const std::string& board_path) const { return root_ + board_path; }

  std::string root_;
};

}  // namespace camwarn_test

// Inside of the camera database library: the grid indexes, the allocator seam
// and the pieces that tests and references reuse. Nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camwarn/camwarn.h"
#include "common/log.h"

namespace camwarn {

extern const bb::LogModule kLog;

// File layout.
constexpr size_t kHeaderSize = 36;
constexpr size_t kTrailerSize = 28;
constexpr size_t kMinFileSize = kHeaderSize + kTrailerSize;
constexpr size_t kCameraRecordSize = 32;
constexpr size_t kPointRecordSize = 10;
constexpr uint32_t kMaxIndexed = 65535;  // record indices are u16
constexpr double kFixedScale = 10000000.0;

// The grid: 58 latitude bands of 58 longitude cells over 33.0-38.8 N,
// 125.2-131.0 E. Band k holds [BandLow(k), BandLow(k) + 0.1), cell j of a
// band [CellLow(j), CellLow(j) + 0.1); the low bounds are accumulated in single
// precision.
constexpr int kBands = 58;
constexpr int kCells = 58;
constexpr double kGridLat0 = 33.0;
constexpr double kGridLon0 = 125.2;
constexpr double kGridStep = 0.1;

float BandLow(int k);
float CellLow(int j);
inline double BandHigh(int k) { return static_cast<double>(BandLow(k)) + kGridStep; }
inline double CellHigh(int j) { return static_cast<double>(CellLow(j)) + kGridStep; }

// One grid over a sorted table. cell[k][j] is one past the last record of
// cell j of band k; first[k] is where cell 0 of band k begins. An empty cell
// repeats the entry before it.
struct Grid {
  uint16_t first[kBands];
  uint16_t cell[kBands][kCells];
};

extern Grid g_camera_grid;
extern Grid g_warning_grid;

// The records of cell (band, cell): [*begin, *end). Bands and cells outside
// the grid are empty.
void CellRange(const Grid& grid, int band, int cell, uint32_t* begin, uint32_t* end);

// Sorts the table by latitude, each band by longitude, and fills the grid.
// Records outside the covered area are left out of every cell.
void BuildCameraGrid(CameraEntry* table, uint32_t count, Grid* grid);
void BuildPointGrid(CamPointEntry* table, uint32_t count, Grid* grid);

// The library's allocations go through here, so tests can fail them and
// count what is held. Null hooks restore malloc and free.
using AllocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);
void SetAllocHooks(AllocFn alloc, FreeFn release);
void* Alloc(size_t size);
void Free(void* p);

}  // namespace camwarn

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

// The records of the cells around (lat, lon): cells index - 1 to index + 1
// of the bands index - 1 to index + 1, where the indices are the fix's offsets
// from the area's corner in steps of 0.1 degree. f(i) for each record i below
// limit, band by band, in table order.
int GridIndex(double degrees, double origin);
template <class F>
void ForEachNear(const Grid& grid, uint32_t limit, double lat, double lon, F&& f) {
  const int band = GridIndex(lat, kGridLat0);
  const int cell = GridIndex(lon, kGridLon0);
  for (int k = band - 1; k <= band + 1; ++k) {
    for (int j = cell - 1; j <= cell + 1; ++j) {
      uint32_t begin = 0, end = 0;
      CellRange(grid, k, j, &begin, &end);
      for (uint32_t i = begin; i < end && i < limit; ++i) f(i);
    }
  }
}

// --- Geometry on a sphere, with the constants as the matching uses them.
constexpr double kDegToRad = 0.017453292519444445;
constexpr double kRadToDeg = 57.29579143313326;
constexpr double kEarthRadius = 6366692.0724;  // metres

// Central angle in radians (spherical law of cosines).
double CentralAngle(double lat1, double lon1, double lat2, double lon2);
// Metres from the first point to the second, truncated.
uint32_t Distance(double lat1, double lon1, double lat2, double lon2);
// Bearing in whole degrees from the first point to the second (0 when they
// coincide).
int Bearing(double lat1, double lon1, double lat2, double lon2);
// Difference of two headings in whole degrees, not folded (0-359).
inline int AngleDiff(int a, int b) { return a > b ? a - b : b - a; }
// A difference is within a window on either side of north.
inline bool Within(int diff, int window) { return diff <= window || diff >= 360 - window; }

// --- Matching.
struct Fix {
  double lat;
  double lon;
  int heading;
  int speed;  // km/h
};

struct Candidate {
  int stage;  // 1 P3, 2 P2, 3 P1
  uint32_t record;
  uint32_t distance;
  int facing;  // the matched point's heading against the bearing to it
};
constexpr int kMaxCandidates = 4;

// The camera test: stage, distance and facing difference of record when it
// is a candidate for the fix.
bool TestCamera(const CameraEntry& camera, uint32_t record, const Fix& fix, Candidate* out);
// The warning-point test; the distance when the point passes.
bool TestWarning(const CamPointEntry& point, const Fix& fix, uint32_t* distance);

// Stage thresholds at a speed: *near is T, *far is T' (T, at least 30).
void Thresholds(int speed, uint32_t* near, uint32_t* far);

// The process-wide state of the camera search.
struct MatchState {
  int stage;  // 0 none, 1 P3, 2 P2, 3 P1, 4 warning point
  uint32_t record;
  uint32_t code;
  uint32_t min_distance;
  bool resume;
  Candidate candidates[kMaxCandidates];
  int count;
};
extern MatchState g_match;
void ResetMatch();

// The library's allocations go through here, so tests can fail them and
// count what is held. Null hooks restore malloc and free.
using AllocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);
void SetAllocHooks(AllocFn alloc, FreeFn release);
void* Alloc(size_t size);
void Free(void* p);

}  // namespace camwarn

// The grid indexes over the camera and warning-point tables.
#include <algorithm>
#include <cstring>

#include "camwarn_internal.h"

namespace camwarn {

Grid g_camera_grid;
Grid g_warning_grid;

namespace {

struct Bounds {
  float band[kBands];
  float cell[kCells];
};

// Each bound is the one before plus 0.1, rounded to single precision.
const Bounds& GridBounds() {
  static const Bounds bounds = [] {
    Bounds b{};
    float lat = static_cast<float>(kGridLat0);
    float lon = static_cast<float>(kGridLon0);
    for (int k = 0; k < kBands; ++k) {
      b.band[k] = lat;
      lat = static_cast<float>(static_cast<double>(lat) + kGridStep);
    }
    for (int j = 0; j < kCells; ++j) {
      b.cell[j] = lon;
      lon = static_cast<float>(static_cast<double>(lon) + kGridStep);
    }
    return b;
  }();
  return bounds;
}

// Bands and cells are walked in order over a table sorted by latitude: each
// takes the records from the running index on that lie below its high bound.
// Where a low bound overlaps the bound before it, the lower band or cell has
// the record; where rounding leaves a sliver between two cells, the record
// joins the next cell. Records south or west of the area are stepped over, so
// they cannot end the walk early; records north or east of it lie after the
// last band or cell. Either way they are in no cell.
template <class Entry, class LatOf, class LonOf>
void BuildGrid(Entry* table, uint32_t count, Grid* grid, LatOf lat_of, LonOf lon_of) {
  memset(grid, 0, sizeof *grid);
  if (!table || count == 0) return;
  // Stable sorts, so records on the same spot keep their file order.
  std::stable_sort(table, table + count,
                   [&](const Entry& a, const Entry& b) { return lat_of(a) < lat_of(b); });
  uint32_t next = 0;
  for (int k = 0; k < kBands; ++k) {
    while (next < count && lat_of(table[next]) < BandLow(k)) ++next;
    const uint32_t band_begin = next;
    const double band_high = BandHigh(k);
    while (next < count && lat_of(table[next]) < band_high) ++next;
    const uint32_t band_end = next;
    std::stable_sort(table + band_begin, table + band_end,
                     [&](const Entry& a, const Entry& b) { return lon_of(a) < lon_of(b); });
    uint32_t at = band_begin;
    while (at < band_end && lon_of(table[at]) < CellLow(0)) ++at;
    grid->first[k] = static_cast<uint16_t>(at);
    for (int j = 0; j < kCells; ++j) {
      const double cell_high = CellHigh(j);
      while (at < band_end && lon_of(table[at]) < cell_high) ++at;
      grid->cell[k][j] = static_cast<uint16_t>(at);
    }
  }
}

}  // namespace

float BandLow(int k) { return GridBounds().band[k]; }
float CellLow(int j) { return GridBounds().cell[j]; }

void CellRange(const Grid& grid, int band, int cell, uint32_t* begin, uint32_t* end) {
  *begin = 0;
  *end = 0;
  if (band < 0 || band >= kBands || cell < 0 || cell >= kCells) return;
  *begin = cell == 0 ? grid.first[band] : grid.cell[band][cell - 1];
  *end = grid.cell[band][cell];
}

void BuildCameraGrid(CameraEntry* table, uint32_t count, Grid* grid) {
  BuildGrid(
      table, count, grid, [](const CameraEntry& e) { return e.p[0].lat; },
      [](const CameraEntry& e) { return e.p[0].lon; });
}

void BuildPointGrid(CamPointEntry* table, uint32_t count, Grid* grid) {
  BuildGrid(
      table, count, grid, [](const CamPointEntry& e) { return e.lat; },
      [](const CamPointEntry& e) { return e.lon; });
}

}  // namespace camwarn

/*
 * Checks how loading a database orders its cameras and warning points and indexes them in two
 * grids of 58 latitude bands by 58 longitude cells. A grid stores, for each band, the index of its
 * first record and, for each cell, the index one past its last. Tests write a small or generated
 * database, load it through the library, and then compare the global table and grids with expected
 * indexes or with bounds worked out separately in kRef. The bounds and the range lookup are also
 * tested alone, without a load.
 */
#include <cmath>
#include <map>
#include <set>

#include "camwarn_test_util.h"

namespace {

using camwarn::g_camera_grid;
using camwarn::g_warning_grid;
using camwarn::Grid;
using camwarn::kBands;
using camwarn::kCells;
using camwarn_test::BoardTest;

using camwarn_test::kRef;

// These overloads let one template check both tables; a camera is placed by its first point alone.
double Lat(const CameraEntry& e) { return e.p[0].lat; }
double Lon(const CameraEntry& e) { return e.p[0].lon; }
double Lat(const CamPointEntry& e) { return e.lat; }
double Lon(const CamPointEntry& e) { return e.lon; }

// Every record lies in the cell whose range holds it, exactly the records
// inside the area are in cells, ranges follow one another, and each cell is
// sorted by longitude.
template <class Entry>
void ExpectGridHolds(const Entry* table, uint32_t count, const Grid& grid) {
  // Counts how often each record turns up in a cell, so one that is missed or listed twice shows
  // at the end.
  std::vector<int> seen(count, 0);
  uint32_t previous_end = 0;
  for (int k = 0; k < kBands; ++k) {
    // A band may begin later than the last cell ended, because records outside the area can lie
    // between. With cells of band 0 ending at 5 and an eastern record at index 5, band 1 begins at
    // 6.
    EXPECT_GE(grid.first[k], previous_end) << "band " << k;
    for (int j = 0; j < kCells; ++j) {
      uint32_t begin = 0, end = 0;
      camwarn::CellRange(grid, k, j, &begin, &end);
      ASSERT_LE(begin, end) << k << "," << j;
      // Must hold before the loop below, which uses these indexes on table and seen.
      ASSERT_LE(end, count);
      for (uint32_t i = begin; i < end; ++i) {
        ++seen[i];
        EXPECT_EQ(kRef.Band(Lat(table[i])), k) << "record " << i << " lat " << Lat(table[i]);
        EXPECT_EQ(kRef.Cell(Lon(table[i])), j) << "record " << i << " lon " << Lon(table[i]);
        if (i > begin) {
          EXPECT_LE(Lon(table[i - 1]), Lon(table[i]));
        }
      }
      previous_end = end;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    bool inside = camwarn_test::InArea(Lat(table[i]), Lon(table[i]));
    // Exactly 1 inside the area and 0 outside; a record shared by two overlapping bands would give
    // 2.
    EXPECT_EQ(seen[i], inside ? 1 : 0)
        << "record " << i << " at " << Lat(table[i]) << "," << Lon(table[i]);
  }
}

TEST(GridBounds, AccumulatedInSinglePrecision) {
  EXPECT_EQ(camwarn::BandLow(0), 33.0f);
  // The rounding of 57 single-precision steps leaves this bound just under 38.7. Computing it
  // directly as 33 + 57 * 0.1 would put records near the border in another band.
  EXPECT_NEAR(camwarn::BandLow(57), 38.699913, 1e-6);
  EXPECT_LT(camwarn::BandLow(57), 38.7f);
  EXPECT_EQ(static_cast<double>(camwarn::CellLow(0)), 125.19999694824219);
  // 125.2 in single precision is slightly less than in double, so a record at exactly 125.2 still
  // falls in cell 0.
  EXPECT_GE(125.2, camwarn::CellLow(0));
  for (int i = 0; i < 58; ++i) {
    EXPECT_EQ(camwarn::BandLow(i), static_cast<float>(kRef.band_lo[i]));
    EXPECT_EQ(camwarn::CellLow(i), static_cast<float>(kRef.cell_lo[i]));
  }
  // Bands overlap their successor (the lower band wins) and cells leave at
  // most slivers of a few millionths of a degree, which join the next cell.
  for (int i = 0; i + 1 < 58; ++i) {
    EXPECT_GT(camwarn::BandHigh(i), camwarn::BandLow(i + 1));
    EXPECT_LT(camwarn::CellLow(i + 1) - camwarn::CellHigh(i), 1e-5);
  }
}

TEST(GridCellRange, OutsideTheGridIsEmpty) {
  Grid g{};
  for (int k = 0; k < kBands; ++k) {
    // With first at 1 and each entry at 2, cell 0 of a band spans 1 to 2 and holds one record,
    // while later cells span 2 to 2 and are empty.
    g.first[k] = 1;
    for (int j = 0; j < kCells; ++j) g.cell[k][j] = 2;
  }
  uint32_t b = 9, e = 9;
  for (auto [k, j] : {std::pair{-1, 0}, {0, -1}, {58, 0}, {0, 58}, {-5, 70}}) {
    camwarn::CellRange(g, k, j, &b, &e);
    EXPECT_EQ(b, e) << k << "," << j;
  }
  // Cell 0 has no entry before it, so its range begins at the band's first.
  camwarn::CellRange(g, 57, 0, &b, &e);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(e, 2u);
  // Any later cell begins at the entry of the cell before it, here 2, and so is empty.
  camwarn::CellRange(g, 3, 5, &b, &e);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(e, 2u);
}

class GridBuild : public BoardTest {
 protected:
  void Load(const camdb::Database& db) {
    // Put encodes the records and writes them as a file, so sorting and grid building run as they
    // do for a real load.
    ASSERT_EQ(sfDriv_init(Put(db).c_str(), nullptr), CAMWARN_LOADED);
  }
  // Takes coordinates in the file's unit of 1e-7 degree, so 330000000 is 33.0. This gives exact
  // positions with no rounding from a double.
  static void AddCamera(camdb::Database* db, uint32_t lat, uint32_t lon, uint8_t value) {
    camdb::Camera c;
    c.value = value;
    c.p[0] = c.p[1] = c.p[2] = {lat, lon, 0};
    db->cameras.push_back(c);
  }
  static std::vector<int> Values() {
    std::vector<int> v;
    // Tests give each camera its own value, which then works as a label showing where the load
    // moved it.
    for (uint32_t i = 0; i < sfdriv_db.n_cameras; ++i) v.push_back(sfdriv_db.cameras[i].value);
    return v;
  }
  // Band k begins at first; a listed cell has its entry, every other cell
  // repeats the entry before it.
  static void ExpectBand(int k, uint16_t first, const std::map<int, uint16_t>& entries) {
    EXPECT_EQ(g_camera_grid.first[k], first) << "band " << k;
    // Carries the last entry forward. With first 0 and entries {0, 1} and {2, 3}, cells 0 and 1
    // must hold 1, and cells 2 to 57 must hold 3.
    uint16_t want = first;
    for (int j = 0; j < kCells; ++j) {
      auto it = entries.find(j);
      if (it != entries.end()) want = it->second;
      EXPECT_EQ(g_camera_grid.cell[k][j], want) << "band " << k << " cell " << j;
    }
  }
};

TEST_F(GridBuild, CornerCameraIsInBandZeroCellZero) {
  camdb::Database db;
  AddCamera(&db, 330000000u, 1252000000u, 1);
  Load(db);
  EXPECT_EQ(+sfdriv_db.cameras[0].p[0].lat, 33.0);
  EXPECT_EQ(+sfdriv_db.cameras[0].p[0].lon, 125.2);
  ExpectBand(0, 0, {{0, 1}});
  // Bands after the last record begin and end at 1, the number of records in the table, so they
  // are empty.
  for (int k = 1; k < kBands; ++k) ExpectBand(k, 1, {});
}

// A camera whose three points lie on one spot.
void AddSpot(camdb::Database* db, double lat, double lon, uint8_t value) {
  camdb::Camera c;
  c.value = value;
  c.p[0] = c.p[1] = c.p[2] = camdb::MakePoint(lat, lon, 0);
  db->cameras.push_back(c);
}

// In file order: value 1 (33.05, 125.45) band 0 cell 2; 2 (38.75, 130.95)
// band 57 cell 57; 3 (33.15, 125.25) band 1 cell 0; 4 (33.02, 125.41) band 0
// cell 2; 5 (33.05, 125.25) band 0 cell 0.
void AddFive(camdb::Database* db) {
  AddSpot(db, 33.05, 125.45, 1);
  AddSpot(db, 38.75, 130.95, 2);
  AddSpot(db, 33.15, 125.25, 3);
  AddSpot(db, 33.02, 125.41, 4);
  AddSpot(db, 33.05, 125.25, 5);
}

TEST_F(GridBuild, EntriesAreOnePastAndEmptyCellsRepeat) {
  camdb::Database db;
  AddFive(&db);
  Load(db);
  // Band by band, each band by longitude.
  EXPECT_EQ(Values(), std::vector<int>({5, 4, 1, 3, 2}));
  // Value 5 at index 0 ends cell 0 at 1. Cell 1 is empty and repeats 1. Values 4 and 1 at indexes
  // 1 and 2 end cell 2 at 3.
  ExpectBand(0, 0, {{0, 1}, {2, 3}});
  ExpectBand(1, 3, {{0, 4}});
  for (int k = 2; k < 57; ++k) ExpectBand(k, 4, {});
  ExpectBand(57, 4, {{57, 5}});
  ExpectGridHolds(sfdriv_db.cameras, sfdriv_db.n_cameras, g_camera_grid);
}

TEST_F(GridBuild, RecordsOutsideTheAreaAreInNoCell) {
  camdb::Database db;
  AddFive(&db);
  AddSpot(&db, 32.9, 126.0, 10);    // south: first in the table
  AddSpot(&db, 33.05, 125.1, 11);   // west, in band 0
  AddSpot(&db, 33.05, 131.5, 12);   // east, in band 0
  AddSpot(&db, 39.0, 127.0, 13);    // north: last in the table
  AddSpot(&db, 38.81, 131.01, 14);  // north
  Load(db);
  // Value 14 comes before 13 although it lies further east, so records north of the grid are not
  // ordered by longitude as those in one band are.
  EXPECT_EQ(Values(), std::vector<int>({10, 11, 5, 4, 1, 12, 3, 2, 14, 13}));
  // The southern record does not empty the bands, nor the western one band 0.
  ExpectBand(0, 2, {{0, 3}, {2, 5}});
  // Band 0 ends at 5, but value 12, in no cell, takes index 5, so band 1 begins at 6.
  ExpectBand(1, 6, {{0, 7}});
  for (int k = 2; k < 57; ++k) ExpectBand(k, 7, {});
  ExpectBand(57, 7, {{57, 8}});
  ExpectGridHolds(sfdriv_db.cameras, sfdriv_db.n_cameras, g_camera_grid);
}

TEST_F(GridBuild, TiesKeepFileOrder) {
  camdb::Database db;
  for (uint8_t v = 1; v <= 4; ++v) AddCamera(&db, 355000000u, 1275000000u, v);
  AddCamera(&db, 355000000u, 1274000000u, 5);  // same latitude, further west
  for (uint8_t v = 6; v <= 8; ++v) AddCamera(&db, 354000000u, 1275000000u, v);
  Load(db);
  // 6, 7 and 8 lead because they lie further south, although they were added last. Value 5 goes
  // before 1 to 4 by longitude, and equal positions keep the order they were added in.
  EXPECT_EQ(Values(), std::vector<int>({6, 7, 8, 5, 1, 2, 3, 4}));
}

TEST_F(GridBuild, WarningPointsHaveTheirOwnGrid) {
  camdb::Database db;
  // The headings 1 to 5 serve as labels for the points.
  db.warnings.push_back(camdb::MakePoint(33.15, 125.25, 1));
  db.warnings.push_back(camdb::MakePoint(33.05, 125.45, 2));
  db.warnings.push_back(camdb::MakePoint(32.0, 125.45, 3));
  db.parking.push_back(camdb::MakePoint(36.0, 127.0, 4));
  db.parking.push_back(camdb::MakePoint(34.0, 126.0, 5));
  Load(db);
  EXPECT_EQ(+sfdriv_db.warnings[0].heading, 3);
  EXPECT_EQ(+sfdriv_db.warnings[1].heading, 2);
  EXPECT_EQ(+sfdriv_db.warnings[2].heading, 1);
  // The point at 32.0 lies south of the grid and takes index 0, so band 0 begins at 1.
  EXPECT_EQ(g_warning_grid.first[0], 1);
  EXPECT_EQ(g_warning_grid.cell[0][2], 2);
  EXPECT_EQ(g_warning_grid.cell[1][0], 3);
  ExpectGridHolds(sfdriv_db.warnings, sfdriv_db.n_warnings, g_warning_grid);
  // Parking points are not sorted.
  EXPECT_EQ(+sfdriv_db.parking[0].heading, 4);
  // No cameras were loaded, so the camera grid must stay at 0 whatever the warning points do.
  for (int k = 0; k < kBands; ++k) EXPECT_EQ(g_camera_grid.cell[k][kCells - 1], 0);
}

// Points on and next to every bound, and just outside the area.
void AddBorders(camdb::Database* db) {
  std::vector<uint32_t> lats, lons;
  for (int i = 0; i < 58; ++i) {
    for (double v : {kRef.band_lo[i], kRef.band_hi[i]})
      for (int d = -2; d <= 2; ++d) lats.push_back(static_cast<uint32_t>(std::llround(v * 1e7)) + d);
    for (double v : {kRef.cell_lo[i], kRef.cell_hi[i]})
      for (int d = -2; d <= 2; ++d) lons.push_back(static_cast<uint32_t>(std::llround(v * 1e7)) + d);
  }
  camdb::Random rng(3);
  for (uint32_t lat : lats) {
    // The other coordinate is drawn from inside the area, so only the latitude decides whether the
    // record has a cell. Braces evaluate left to right, which keeps the random draws in the same
    // order.
    camdb::Point p{lat, 1252000000u + rng.Below(58000000u), static_cast<uint16_t>(rng.Below(360))};
    db->warnings.push_back(p);
    camdb::Camera c;
    c.p[0] = c.p[1] = c.p[2] = p;
    // The same point goes in as a camera and as a warning, so both grids face every border.
    db->cameras.push_back(c);
  }
  for (uint32_t lon : lons) {
    camdb::Point p{330000000u + rng.Below(58000000u), lon, static_cast<uint16_t>(rng.Below(360))};
    db->warnings.push_back(p);
    camdb::Camera c;
    c.p[0] = c.p[1] = c.p[2] = p;
    db->cameras.push_back(c);
  }
}

TEST_F(GridBuild, RandomAndBorderRecordsAreEachInTheirCell) {
  for (bool cluster : {false, true}) {
    SCOPED_TRACE(cluster ? "clustered" : "uniform");
    camdb::GenerateOptions o;
    o.cameras = 20000;
    o.warnings = 5000;
    o.cluster = cluster;
    o.seed = cluster ? 5 : 4;
    camdb::Database db = camdb::Generate(o);
    AddBorders(&db);
    Load(db);
    ExpectGridHolds(sfdriv_db.cameras, sfdriv_db.n_cameras, g_camera_grid);
    ExpectGridHolds(sfdriv_db.warnings, sfdriv_db.n_warnings, g_warning_grid);
    // The fixture releases only after the whole test, so each round frees its own database before
    // the next load.
    ASSERT_EQ(sfDriv_release(), 0);
  }
}

TEST_F(GridBuild, CeilingFillsTheLastEntry) {
  camdb::GenerateOptions o;
  o.cameras = 65535;
  o.cluster = true;  // one cell, so every later entry is 65535
  Load(camdb::Generate(o));
  // An entry is one past the last record, so 65535 records need the largest 16-bit number; one
  // more would wrap to 0.
  EXPECT_EQ(g_camera_grid.cell[57][57], 65535);
  ExpectGridHolds(sfdriv_db.cameras, sfdriv_db.n_cameras, g_camera_grid);
}

}  // namespace

// Writing camera database files: the records, their encoding, a CSV reader
// and a seeded generator. Used by the camdb tool, the tests and the
// benchmarks; the library itself only reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace camdb {

// Most cameras or warning points a database can index.
constexpr uint32_t kMaxIndexed = 65535;

// A point as the file holds it: degrees × 10,000,000, heading 0-359.
struct Point {
  uint32_t lat = 0;
  uint32_t lon = 0;
  uint16_t heading = 0;
};

struct Camera {
  uint8_t kind = 'T';
  uint8_t value = 0;
  Point p[3];  // P1 the camera, P2 and P3 on the approach (P3 farthest)
};

struct Database {
  uint32_t version = 1;
  // Bytes 20-23 of the header, which the library neither reads nor checks:
  // a two-letter country code and two more code characters ("" for zeros).
  std::string country;
  std::vector<Camera> cameras;
  std::vector<Point> warnings;
  std::vector<Point> parking;
};

// Degrees to the file's fixed point, rounded. False outside 0-429.4967295.
bool ToFixed(double degrees, uint32_t* fixed);
Point MakePoint(double lat, double lon, int heading);

// The spot metres away from (lat, lon) towards heading (degrees), on a flat
// earth: good to well under a metre over a few hundred metres.
void Offset(double lat, double lon, double heading, double metres, double* out_lat,
            double* out_lon);

// A camera at (lat, lon) watching traffic that drives towards heading: P2 and
// P3 lie p2_back and p3_back metres before it on the road.
Camera CameraOnRoad(uint8_t kind, uint8_t value, double lat, double lon, int heading,
                    double p2_back = 70.0, double p3_back = 140.0);

// The whole file. pad zero bytes stand between the last record and the
// trailer.
std::vector<uint8_t> Encode(const Database& db, size_t pad = 0);

// Rewrites the trailer's length and CRC for the bytes as they are now (at
// least the trailer's 28 bytes).
void Seal(std::vector<uint8_t>* file);

// Writes bytes to a board path. 1, or 0 with *error.
int WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Reads a CSV of records, one a line ('#' starts a comment):
//   camera,KIND,VALUE,LAT1,LON1,HEADING1,LAT2,LON2,HEADING2,LAT3,LON3,HEADING3
//   warning,LAT,LON,HEADING
//   parking,LAT,LON,HEADING
// Degrees north and east, headings 0-359. 1, or 0 with "file:line: why".
int ReadCsv(const std::string& path, Database* db, std::string* error);

// One GPS fix of a drive.
struct DriveFix {
  uint8_t valid = 1;
  double lat = 0;
  double lon = 0;
  uint16_t heading = 0;
  uint8_t speed = 0;
};

// Reads a CSV of fixes, one a line ('#' starts a comment):
//   VALID,LAT,LON,HEADING,SPEED
// valid 0-255 (0 for a lost fix), degrees, heading 0-359, speed 0-255 km/h.
// 1, or 0 with "file:line: why".
int ReadFixes(const std::string& path, std::vector<DriveFix>* fixes, std::string* error);

// Splits a line at commas, trimming blanks around each field.
std::vector<std::string> SplitCsvLine(const std::string& line);

// Seeded random databases over the covered area (33.0-38.8 N, 125.2-131.0
// E). Uniform spreads every point over the area; clustered puts them all into
// the one grid cell 37.5-37.6 N, 127.0-127.1 E.
struct GenerateOptions {
  uint32_t cameras = 0;
  uint32_t warnings = 0;
  uint32_t parking = 0;
  bool cluster = false;
  uint64_t seed = 1;
  int heading = -1;  // every point's heading, or -1 for random ones
  uint32_t version = 1;
};
Database Generate(const GenerateOptions& options);

// A small deterministic generator (splitmix64), the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  double Uniform(double lo, double hi);  // [lo, hi)
  uint32_t Below(uint32_t n);            // [0, n)

 private:
  uint64_t state_;
};

}  // namespace camdb

/*
 * Builds camera database files from CSV text or from a seeded generator, and reads the fixes of a
 * drive. Records keep positions as unsigned 32-bit steps of 1e-7 degree, the form in which Encode
 * lays them out between a header and a trailer. Encode ends with Seal, which fills in the length
 * and the CRC, and WriteFile puts the finished bytes on disk. Both CSV readers run through one
 * line loop that strips comments and stops at the first refused line, naming its number. The
 * generator draws everything from one random sequence, so equal options give equal databases.
 */
#include "camdb_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "board/board.h"
#include "camwarn/camwarn.h"
#include "common/decimal.h"

namespace camdb {

namespace {

// Steps per degree: 37.5 is stored as 375000000. The largest 32-bit value gives the upper limit of
// 429.4967295 degrees quoted in the messages below.
constexpr double kScale = 10000000.0;
constexpr double kEarthRadius = 6366692.0724;  // the library's metres per radian
constexpr double kPi = 3.14159265358979323846;
// The magic, the version and three counts take 20 bytes and the country up to 4 more; the rest is
// zero.
constexpr size_t kHeaderSize = 36;
// The CRC is at offset 0, the file length at 4 and the magic again in the last 4 bytes.
constexpr size_t kTrailerSize = 28;
const char kMagic[4] = {'R', 'O', 'V', 'A'};

// Writes the low byte first whatever the byte order of the host: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// Ten bytes a point: two positions of 4 and a heading of 2.
void PutPoint(std::vector<uint8_t>* out, const Point& p) {
  PutU32(out, p.lat);
  PutU32(out, p.lon);
  PutU16(out, p.heading);
}

void SetU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool ParseDouble(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = strtod(text.c_str(), &end);
  // strtod also accepts words such as "inf" and "nan", which isfinite turns away; the check on end
  // refuses text after the number.
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Fields [at, at + 3) as one point; false with *why.
bool ParsePoint(const std::vector<std::string>& f, size_t at, Point* p, std::string* why) {
  // The callers compare the number of fields before they get here, as f is indexed without a
  // check.
  double lat = 0, lon = 0;
  long heading = 0;
  if (!ParseDouble(f[at], &lat) || !ToFixed(lat, &p->lat)) {
    *why = "latitude \"" + f[at] + "\" is not a number of degrees from 0 to 429.4967295";
    return false;
  }
  if (!ParseDouble(f[at + 1], &lon) || !ToFixed(lon, &p->lon)) {
    *why = "longitude \"" + f[at + 1] + "\" is not a number of degrees from 0 to 429.4967295";
    return false;
  }
  if (!bb::ParseDecimal(f[at + 2], 0, 359, &heading)) {
    *why = "heading \"" + f[at + 2] + "\" is not a whole number from 0 to 359";
    return false;
  }
  p->heading = static_cast<uint16_t>(heading);
  return true;
}

bool ParseRecord(const std::vector<std::string>& f, Database* db, std::string* why) {
  const std::string& type = f[0];
  if (type == "camera") {
    if (f.size() != 12) {
      *why = "a camera line has 12 fields: camera,KIND,VALUE and three points";
      return false;
    }
    // Filled in locally and added only when all three points have parsed, so a refused line leaves
    // no partial camera in the database.
    Camera c;
    // Accepts one printable character other than a space, not just a letter.
    if (f[1].size() != 1 || f[1][0] <= ' ' || f[1][0] > '~') {
      *why = "kind \"" + f[1] + "\" is not one letter";
      return false;
    }
    c.kind = static_cast<uint8_t>(f[1][0]);
    long value = 0;
    if (!bb::ParseDecimal(f[2], 0, 255, &value)) {
      *why = "value \"" + f[2] + "\" is not a whole number from 0 to 255";
      return false;
    }
    c.value = static_cast<uint8_t>(value);
    // The points start at fields 3, 6 and 9, which with three fields each makes the 12 checked
    // above.
    for (int k = 0; k < 3; ++k)
      if (!ParsePoint(f, 3 + 3 * k, &c.p[k], why)) return false;
    db->cameras.push_back(c);
    return true;
  }
  if (type == "warning" || type == "parking") {
    if (f.size() != 4) {
      *why = "a " + type + " line has 4 fields: " + type + ",LAT,LON,HEADING";
      return false;
    }
    Point p;
    if (!ParsePoint(f, 1, &p, why)) return false;
    (type == "warning" ? db->warnings : db->parking).push_back(p);
    return true;
  }
  *why = "unknown record \"" + type + "\" (camera, warning or parking)";
  return false;
}

// A random point of the area or of the cluster cell, with a fixed or random
// heading.
void RandomSpot(Random* rng, const GenerateOptions& o, double* lat, double* lon, int* heading) {
  // The cluster bounds stay 0.001 degree inside a cell of 0.1 degree. A fixed heading draws one
  // number fewer, so the same seed gives different positions after the first record than it does
  // with random headings.
  if (o.cluster) {
    *lat = rng->Uniform(37.501, 37.599);
    *lon = rng->Uniform(127.001, 127.099);
  } else {
    *lat = rng->Uniform(33.0, 38.8);
    *lon = rng->Uniform(125.2, 131.0);
  }
  *heading = o.heading >= 0 ? o.heading % 360 : static_cast<int>(rng->Below(360));
}

}  // namespace

bool ToFixed(double degrees, uint32_t* fixed) {
  // Written as a negation so that NaN, for which every comparison is false, is refused along with
  // negative values.
  if (!(degrees >= 0.0)) return false;
  // Rounds rather than truncates, as a decimal fraction held in a double can lie just below the
  // step it stands for.
  double v = std::round(degrees * kScale);
  // Compared after rounding and before the cast, which is undefined for a value out of range:
  // 429.4967295 just passes, 429.4967296 does not.
  if (v > 4294967295.0) return false;
  *fixed = static_cast<uint32_t>(v);
  return true;
}

Point MakePoint(double lat, double lon, int heading) {
  Point p;
  ToFixed(lat, &p.lat);
  ToFixed(lon, &p.lon);
  // Brings any heading into 0 to 359. The inner remainder can be negative, hence the added turn:
  // -90 gives 270 and 450 gives 90.
  p.heading = static_cast<uint16_t>(((heading % 360) + 360) % 360);
  return p;
}

// Moves a point along a heading, 0 being north and 90 east, on a locally flat earth; negative
// metres go backwards. A degree of longitude shrinks with the cosine of the latitude: 100 m is
// about 0.0009 degrees northwards, but about 0.0018 degrees eastwards at latitude 60.
void Offset(double lat, double lon, double heading, double metres, double* out_lat,
            double* out_lon) {
  const double rad = heading * kPi / 180.0;
  const double dlat = metres * std::cos(rad) / kEarthRadius;
  const double dlon = metres * std::sin(rad) / (kEarthRadius * std::cos(lat * kPi / 180.0));
  *out_lat = lat + dlat * 180.0 / kPi;
  *out_lon = lon + dlon * 180.0 / kPi;
}

// Puts the first point at the camera position and the other two behind it on a straight road,
// p2_back and p3_back metres against the heading. All three share that heading.
Camera CameraOnRoad(uint8_t kind, uint8_t value, double lat, double lon, int heading,
                    double p2_back, double p3_back) {
  Camera c;
  c.kind = kind;
  c.value = value;
  c.p[0] = MakePoint(lat, lon, heading);
  double la = 0, lo = 0;
  Offset(lat, lon, heading, -p2_back, &la, &lo);
  c.p[1] = MakePoint(la, lo, heading);
  Offset(lat, lon, heading, -p3_back, &la, &lo);
  c.p[2] = MakePoint(la, lo, heading);
  return c;
}

// Lays out header, cameras, warnings, parking points, pad zero bytes and trailer, in that order. A
// camera takes 2 + 3 x 10 = 32 bytes, so a database with one camera and no padding has 36 + 32 +
// 28 = 96.
std::vector<uint8_t> Encode(const Database& db, size_t pad) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + 32 * db.cameras.size() + 10 * (db.warnings.size() + db.parking.size()) +
              pad + kTrailerSize);
  for (char c : kMagic) out.push_back(static_cast<uint8_t>(c));
  PutU32(&out, db.version);
  PutU32(&out, static_cast<uint32_t>(db.cameras.size()));
  PutU32(&out, static_cast<uint32_t>(db.warnings.size()));
  PutU32(&out, static_cast<uint32_t>(db.parking.size()));
  // Fills the header up with zeros, which also makes room for the country bytes written next.
  out.resize(kHeaderSize, 0);
  // At most four bytes are taken; a shorter code leaves the remaining ones zero.
  for (size_t i = 0; i < db.country.size() && i < 4; ++i) out[20 + i] = static_cast<uint8_t>(db.country[i]);
  for (const Camera& c : db.cameras) {
    out.push_back(c.kind);
    out.push_back(c.value);
    for (const Point& p : c.p) PutPoint(&out, p);
  }
  for (const Point& p : db.warnings) PutPoint(&out, p);
  for (const Point& p : db.parking) PutPoint(&out, p);
  out.resize(out.size() + pad, 0);
  out.resize(out.size() + kTrailerSize, 0);
  memcpy(out.data() + out.size() - 4, kMagic, 4);
  // Comes last because the length and the CRC depend on the finished size and on all the bytes
  // before the trailer.
  Seal(&out);
  return out;
}

// Has to run again after any change to the bytes, or the stored CRC no longer matches. Data too
// short for a trailer is left as it is.
void Seal(std::vector<uint8_t>* file) {
  if (file->size() < kTrailerSize) return;
  uint8_t* trailer = file->data() + file->size() - kTrailerSize;
  SetU32(trailer + 4, static_cast<uint32_t>(file->size()));
  // The sum ends where the trailer begins, so it covers neither itself nor the length, and the
  // order of these two writes does not matter.
  SetU32(trailer, host_crc32(static_cast<uint32_t>(file->size() - kTrailerSize), file->data()));
}

int WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  const std::string file = BoardPath(path);
  FILE* fp = fopen(file.c_str(), "wb");
  if (!fp) {
    *error = path + ": " + strerror(errno);
    return 0;
  }
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  // Kept because fclose may change errno before the message is built.
  int saved = errno;
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here although
  // fwrite succeeded. An earlier write error keeps its own reason.
  if (fclose(fp) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    *error = path + ": " + strerror(saved);
    return 0;
  }
  return 1;
}

// Cuts at every comma and trims blanks and the \r of Windows line ends; quotes have no special
// meaning. "a, b,,c" gives "a", "b", "" and "c", and a trailing comma adds an empty field. The
// result has at least one field, which lets ParseRecord read f[0] straight away.
std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t comma = line.find(',', start);
    std::string f = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t a = f.find_first_not_of(" \t\r");
    size_t b = f.find_last_not_of(" \t\r");
    fields.push_back(a == std::string::npos ? std::string() : f.substr(a, b - a + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

namespace {

// Calls parse with the fields of every line that holds more than a comment;
// stops at the first line it refuses.
template <class Parse>
int ReadCsvLines(const std::string& path, std::string* error, Parse parse) {
  std::ifstream in(BoardPath(path));
  if (!in) {
    *error = path + ": " + strerror(errno);
    return 0;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before comments and blank lines are skipped, so the number in a message is the
    // line's place in the file.
    ++number;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string why;
    if (!parse(SplitCsvLine(line), &why)) {
      *error = path + ":" + std::to_string(number) + ": " + why;
      return 0;
    }
  }
  // getline also stops on a read error, which would otherwise pass for the end of the file.
  if (in.bad()) {
    *error = path + ": read error";
    return 0;
  }
  return 1;
}

bool ParseFix(const std::vector<std::string>& f, DriveFix* fix, std::string* why) {
  long valid = 0, heading = 0, speed = 0;
  if (f.size() != 5) {
    *why = "a fix has 5 fields: VALID,LAT,LON,HEADING,SPEED";
    return false;
  }
  if (!bb::ParseDecimal(f[0], 0, 255, &valid)) {
    *why = "valid \"" + f[0] + "\" is not a whole number from 0 to 255";
    return false;
  }
  // Positions stay doubles and are not checked against a range, so negative degrees are accepted
  // here, unlike in a database record.
  if (!ParseDouble(f[1], &fix->lat) || !ParseDouble(f[2], &fix->lon)) {
    *why = "position \"" + f[1] + "," + f[2] + "\" is not two numbers of degrees";
    return false;
  }
  if (!bb::ParseDecimal(f[3], 0, 359, &heading)) {
    *why = "heading \"" + f[3] + "\" is not a whole number from 0 to 359";
    return false;
  }
  if (!bb::ParseDecimal(f[4], 0, 255, &speed)) {
    *why = "speed \"" + f[4] + "\" is not a whole number of km/h from 0 to 255";
    return false;
  }
  // The casts lose nothing, as the ranges checked above fit the narrower types.
  fix->valid = static_cast<uint8_t>(valid);
  fix->heading = static_cast<uint16_t>(heading);
  fix->speed = static_cast<uint8_t>(speed);
  return true;
}

}  // namespace

// Appends to db and leaves its version and country alone. After a refused line, the records of the
// lines before it remain in db.
int ReadCsv(const std::string& path, Database* db, std::string* error) {
  return ReadCsvLines(path, error, [db](const std::vector<std::string>& f, std::string* why) {
    return ParseRecord(f, db, why);
  });
}

int ReadFixes(const std::string& path, std::vector<DriveFix>* fixes, std::string* error) {
  return ReadCsvLines(path, error, [fixes](const std::vector<std::string>& f, std::string* why) {
    DriveFix fix;
    if (!ParseFix(f, &fix, why)) return false;
    fixes->push_back(fix);
    return true;
  });
}

// SplitMix64: the state advances by a fixed odd step and a copy of it is mixed, so any seed works,
// 0 included.
uint64_t Random::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Random::Uniform(double lo, double hi) {
  // The top 53 bits divided by 2^53 give a fraction from 0 up to but not including 1, with as many
  // bits as a double can hold exactly.
  return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0));
}

// Gives 0 to n - 1; an n of 0 returns 0 without drawing a number.
uint32_t Random::Below(uint32_t n) { return n ? static_cast<uint32_t>(Next() % n) : 0; }

// The order of the draws decides the result, so adding or moving one changes the database a seed
// stands for. Cameras come first, so other numbers of warnings or parking points leave them
// unchanged.
Database Generate(const GenerateOptions& o) {
  static const uint8_t kKinds[] = {'T', 'S', 'A', 'B'};
  static const uint8_t kLimits[] = {30, 50, 60, 70, 80, 90, 100, 110};
  Random rng(o.seed);
  Database db;
  db.version = o.version;
  db.cameras.reserve(o.cameras);
  for (uint32_t i = 0; i < o.cameras; ++i) {
    double lat = 0, lon = 0;
    int heading = 0;
    RandomSpot(&rng, o, &lat, &lon, &heading);
    uint8_t kind = kKinds[rng.Below(4)];
    uint8_t value = kLimits[rng.Below(8)];
    db.cameras.push_back(CameraOnRoad(kind, value, lat, lon, heading));
  }
  // One loop fills both lists: with 2 warnings and 3 parking points, n = 0 and 1 are warnings and
  // 2 to 4 parking.
  for (uint32_t n = 0; n < o.warnings + o.parking; ++n) {
    double lat = 0, lon = 0;
    int heading = 0;
    RandomSpot(&rng, o, &lat, &lon, &heading);
    (n < o.warnings ? db.warnings : db.parking).push_back(MakePoint(lat, lon, heading));
  }
  return db;
}

}  // namespace camdb

/*
 * Checks what happens to the process-wide database when a camera file is loaded, refused or
 * released. Byte vectors built from one small database are written under the board root, and
 * sfDriv_init is then called with the board path. Results are read back from the return code, the
 * four-word info array (version, cameras, warnings, parking) and the global sfdriv_db.
 * CountingAlloc goes in after the test file is written and before the load, to count allocations
 * and to make a chosen one fail. A loaded database has to be released before another file is
 * accepted.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <functional>

#include "camwarn_test_util.h"
#include "common/record_layout.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define CAMWARN_LSAN 1
#endif

namespace {

using camwarn_test::BoardTest;
using camwarn_test::CountingAlloc;

// Layouts callers rely on (pointers are 4 bytes on the board, 8 here).
BB_SIZE(CamPointEntry, 18);
// Packed layout: 1 + 1 + 3 x 18 = 56 bytes, so the doubles inside p start at offset 2 and are
// misaligned.
BB_SIZE(CameraEntry, 56);
BB_AT(CameraEntry, kind, 0);
BB_AT(CameraEntry, value, 1);
BB_AT(CameraEntry, p, 2);
BB_AT(CamPointEntry, lat, 0);
BB_AT(CamPointEntry, lon, 8);
BB_AT(CamPointEntry, heading, 16);
BB_AT(SfDrivDb, loaded, 0);
BB_AT(SfDrivDb, version, 1);
BB_AT(SfDrivDb, n_cameras, 5);
BB_AT(SfDrivDb, n_warnings, 9);
BB_AT(SfDrivDb, n_parking, 13);
BB_AT(SfDrivDb, cameras, 17);
// These offsets depend on the pointer size: warnings sits at 17 + 8 = 25 here and at 17 + 4 = 21
// on the board.
static_assert(offsetof(SfDrivDb, warnings) == 17 + sizeof(void*), "warnings follow cameras");
static_assert(offsetof(SfDrivDb, parking) == 17 + 2 * sizeof(void*), "parking follows warnings");
static_assert(sizeof(SfDrivDb) == 17 + 3 * sizeof(void*), "29 bytes with 4-byte pointers");
// CamQuery holds lon before lat, the reverse of CamPointEntry. Both are doubles, so a swap would
// compile in code that fills the fields by name.
BB_SIZE(CamQuery, 20);
BB_AT(CamQuery, valid, 0);
BB_AT(CamQuery, lon, 1);
BB_AT(CamQuery, lat, 9);
BB_AT(CamQuery, heading, 17);
BB_AT(CamQuery, speed, 19);
// 4 + 1 + 2 bytes: distance has two bytes, so 65535 is the largest value an alert can carry.
BB_SIZE(CamAlert, 7);
BB_AT(CamAlert, code, 0);
BB_AT(CamAlert, value, 4);
BB_AT(CamAlert, distance, 5);

// The version 3 and the counts 2, 1 and 2 are repeated as expected numbers throughout the tests,
// and the damaged counts are chosen against them.
camdb::Database SmallDb() {
  camdb::Database db;
  db.version = 3;
  db.cameras.push_back(camdb::CameraOnRoad('T', 60, 37.5, 127.0, 90));
  db.cameras.push_back(camdb::CameraOnRoad('S', 80, 35.1, 129.0, 180));
  db.warnings.push_back(camdb::MakePoint(36.0, 128.0, 10));
  db.parking.push_back(camdb::MakePoint(36.5, 127.5, 200));
  db.parking.push_back(camdb::MakePoint(36.6, 127.6, 20));
  return db;
}

// Writes little-endian, so 0x08000000 becomes 00 00 00 08. The four bytes must already exist in
// the vector, since operator[] does not grow it.
void SetU32(std::vector<uint8_t>* f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*f)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A byte comparison works because the struct has no padding: its size is exactly 17 bytes plus
// three pointers. It also catches a table pointer left behind after a failed load.
bool DbIsClear() {
  static const SfDrivDb zero{};
  return memcmp(&sfdriv_db, &zero, sizeof zero) == 0;
}

// --- Damaged files: every one is answered 254 and leaves nothing behind.

struct Damage {
  // Becomes the suffix of the test name, so it has to be unique and made of letters and digits.
  const char* name;
  // Run inside the test body, so the large files are built only when their case runs.
  std::function<std::vector<uint8_t>()> make;
};

std::vector<uint8_t> Good() { return camdb::Encode(SmallDb()); }

// Replaces the three counts but not the records. Sealing afterwards matters: without it the
// checksum would refuse the file first and the count checks would not be reached.
std::vector<uint8_t> WithCounts(uint32_t n1, uint32_t n2, uint32_t n3) {
  std::vector<uint8_t> f = Good();
  SetU32(&f, 8, n1);
  SetU32(&f, 12, n2);
  SetU32(&f, 16, n3);
  camdb::Seal(&f);
  return f;
}

std::vector<uint8_t> Many(uint32_t cameras, uint32_t warnings) {
  camdb::GenerateOptions o;
  o.cameras = cameras;
  o.warnings = warnings;
  return camdb::Encode(camdb::Generate(o));
}

// FirstMagic is sealed again so that only the magic is wrong, while RecordByteChanged is
// deliberately not. In WarningsWrapIn32Bits the two point counts add up to 2^32 + 3, which in 32
// bits is 3, exactly the number of points SmallDb really has, so the sum must be formed in a wider
// type.
const Damage kDamages[] = {
    {"OneByteShorter", [] { auto f = Good(); f.pop_back(); return f; }},
    {"OneByteLonger", [] { auto f = Good(); f.push_back('A'); return f; }},
    {"CrcBitFlipped", [] { auto f = Good(); f[f.size() - 28] ^= 0x10; return f; }},
    {"LengthFieldWrong", [] { auto f = Good(); SetU32(&f, f.size() - 24, f.size() - 1); return f; }},
    {"FirstMagic", [] { auto f = Good(); f[3] = 'B'; camdb::Seal(&f); return f; }},
    {"LastMagic", [] { auto f = Good(); f[f.size() - 4] = 'r'; return f; }},
    {"RecordByteChanged", [] { auto f = Good(); f[40] ^= 1; return f; }},
    // The counts are checked against the file, not only the CRC.
    {"CamerasBeyondFile", [] { return WithCounts(3, 1, 2); }},
    {"ParkingBeyondFile", [] { return WithCounts(2, 1, 0xFFFFFFFFu); }},
    {"CountsWrapIn32Bits", [] { return WithCounts(0x08000000u, 1, 2); }},
    {"WarningsWrapIn32Bits", [] { return WithCounts(2, 0x80000000u, 0x80000000u + 3); }},
    // Indices are u16.
    {"TooManyCameras", [] { return Many(65536, 0); }},
    {"TooManyWarnings", [] { return Many(1, 65536); }},
    // Shorter than header and trailer: no trailer to read.
    {"Empty", [] { return std::vector<uint8_t>(); }},
    {"OneByte", [] { return std::vector<uint8_t>{'R'}; }},
    {"ShortWithMagic", [] { std::vector<uint8_t> f(63, 0); memcpy(f.data(), "ROVA", 4);
                            memcpy(f.data() + 59, "ROVA", 4); return f; }},
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedFile : public BoardTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFile, Answers254AndStaysUnloaded) {
  std::string path = Put(GetParam().make());
  CountingAlloc::Install();
  // The sevens are a marker: a refused load must leave the caller's array as it was.
  uint32_t info[4] = {7, 7, 7, 7};
  EXPECT_EQ(sfDriv_init(path.c_str(), info), CAMWARN_BAD_FILE);
  EXPECT_EQ(CountingAlloc::live, 0);
  EXPECT_TRUE(DbIsClear());
  EXPECT_EQ(info[0], 7u);
  EXPECT_EQ(sfDriv_release(), CAMWARN_NOT_LOADED);
}

INSTANTIATE_TEST_SUITE_P(Load, DamagedFile, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

class Load : public BoardTest {};

TEST_F(Load, GoodFileLoads) {
  std::string path = Put(SmallDb());
  uint32_t info[4] = {};
  ASSERT_EQ(sfDriv_init(path.c_str(), info), CAMWARN_LOADED);
  EXPECT_EQ(info[0], 3u);
  EXPECT_EQ(info[1], 2u);
  EXPECT_EQ(info[2], 1u);
  EXPECT_EQ(info[3], 2u);
  // The unary plus makes a temporary copy, because EXPECT_EQ takes references and a misaligned
  // packed field cannot be bound to one.
  EXPECT_EQ(+sfdriv_db.loaded, 1);
  EXPECT_EQ(+sfdriv_db.version, 3u);
  EXPECT_EQ(+sfdriv_db.n_cameras, 2u);
  EXPECT_EQ(+sfdriv_db.n_warnings, 1u);
  EXPECT_EQ(+sfdriv_db.n_parking, 2u);
}

TEST_F(Load, PathIsABoardPath) {
  Put(SmallDb(), "/mnt/userdata/speedcam.bin");
  // The same name outside the board root is not looked at.
  EXPECT_EQ(sfDriv_init("/mnt/userdata/speedcam.bin", nullptr), CAMWARN_LOADED);
}

TEST_F(Load, InfoIsFilledOnLoadAndWhenLoadedAlready) {
  std::string a = Put(SmallDb(), "/mnt/userdata/a.bin");
  camdb::Database other;
  other.version = 9;
  // This database differs in version and has no records, so an answer taken from it instead of the
  // loaded one would show as {9, 0, 0, 0}.
  std::string b = Put(other, "/mnt/userdata/b.bin");
  uint32_t info[4] = {};
  ASSERT_EQ(sfDriv_init(a.c_str(), info), CAMWARN_LOADED);
  uint32_t again[4] = {};
  EXPECT_EQ(sfDriv_init(b.c_str(), again), CAMWARN_ALREADY_LOADED);
  EXPECT_EQ(std::vector<uint32_t>(again, again + 4), std::vector<uint32_t>({3, 2, 1, 2}));
  // A second call looks at nothing, not even whether its file exists.
  EXPECT_EQ(sfDriv_init("/mnt/userdata/missing.bin", again), CAMWARN_ALREADY_LOADED);
  EXPECT_EQ(sfDriv_init(b.c_str(), nullptr), CAMWARN_ALREADY_LOADED);
  EXPECT_EQ(+sfdriv_db.version, 3u);
}

TEST_F(Load, ReleaseTwice) {
  std::string path = Put(SmallDb());
  ASSERT_EQ(sfDriv_init(path.c_str(), nullptr), CAMWARN_LOADED);
  EXPECT_EQ(sfDriv_release(), 0);
  EXPECT_TRUE(DbIsClear());
  EXPECT_EQ(sfDriv_release(), CAMWARN_NOT_LOADED);
  // Loadable again after a release.
  EXPECT_EQ(sfDriv_init(path.c_str(), nullptr), CAMWARN_LOADED);
}

TEST_F(Load, ReleaseFreesEverything) {
  std::string path = Put(SmallDb());
  CountingAlloc::Install();
  ASSERT_EQ(sfDriv_init(path.c_str(), nullptr), CAMWARN_LOADED);
  // Four blocks are requested in a load, the file buffer and then the camera, warning and parking
  // tables; the three tables remain.
  EXPECT_EQ(CountingAlloc::live, 3) << "the file buffer is freed after conversion";
  EXPECT_EQ(sfDriv_release(), 0);
  EXPECT_EQ(CountingAlloc::live, 0);
}

TEST_F(Load, EmptyTablesLoad) {
  camdb::Database db;
  db.cameras.push_back(camdb::CameraOnRoad('A', 50, 34.0, 126.0, 0));
  std::string path = Put(db);
  uint32_t info[4] = {};
  ASSERT_EQ(sfDriv_init(path.c_str(), info), CAMWARN_LOADED);
  EXPECT_EQ(std::vector<uint32_t>(info, info + 4), std::vector<uint32_t>({1, 1, 0, 0}));
  // With no warning points the index has to be zero throughout, so that a search through it finds
  // nothing.
  const camwarn::Grid& g = camwarn::g_warning_grid;
  for (int k = 0; k < camwarn::kBands; ++k) {
    EXPECT_EQ(g.first[k], 0);
    for (int j = 0; j < camwarn::kCells; ++j) EXPECT_EQ(g.cell[k][j], 0) << k << "," << j;
  }
}

TEST_F(Load, NoRecordsAtAllLoads) {
  camdb::Database db;
  std::string path = Put(db);
  // Header and trailer alone make 64 bytes, the smallest file that loads.
  EXPECT_EQ(std::filesystem::file_size(HostPath(path)), 64u);
  uint32_t info[4] = {9, 9, 9, 9};
  ASSERT_EQ(sfDriv_init(path.c_str(), info), CAMWARN_LOADED);
  EXPECT_EQ(std::vector<uint32_t>(info, info + 4), std::vector<uint32_t>({1, 0, 0, 0}));
}

TEST_F(Load, BytesBeforeTheTrailerAreNotRead) {
  // The counts need not fill the file up to the trailer. This differs from OneByteLonger, where
  // the extra byte follows the trailer and moves it away from the end.
  std::string path = Put(camdb::Encode(SmallDb(), 13));
  EXPECT_EQ(sfDriv_init(path.c_str(), nullptr), CAMWARN_LOADED);
  EXPECT_EQ(+sfdriv_db.n_parking, 2u);
}

TEST_F(Load, CeilingOf65535Loads) {
  // 65535 is the largest count accepted; 65536 is refused in kDamages.
  std::string path = Put(Many(65535, 65535));
  uint32_t info[4] = {};
  ASSERT_EQ(sfDriv_init(path.c_str(), info), CAMWARN_LOADED);
  EXPECT_EQ(info[1], 65535u);
  EXPECT_EQ(info[2], 65535u);
}

TEST_F(Load, CoordinatesAreTheFixedValueOverTenMillion) {
  camdb::Database db;
  camdb::Camera c;
  c.kind = 'X';
  c.value = 255;
  c.p[0] = {375123457u, 1271234567u, 359};
  // 0xFFFFFFFF must be read as unsigned, giving 429.4967295; as a signed value it would be
  // -0.0000001. Nothing is range-checked on loading, so such a point is stored as it is.
  c.p[1] = {0u, 0xFFFFFFFFu, 0};
  c.p[2] = {330000001u, 1252000000u, 65535};
  db.cameras.push_back(c);
  db.warnings.push_back({340000003u, 1260000007u, 123});
  db.parking.push_back({2u, 3u, 4});
  db.parking.push_back({350000000u, 1300000000u, 5});
  std::string path = Put(db);
  ASSERT_EQ(sfDriv_init(path.c_str(), nullptr), CAMWARN_LOADED);
  const CameraEntry e = sfdriv_db.cameras[0];
  EXPECT_EQ(+e.kind, 'X');
  EXPECT_EQ(+e.value, 255);
  // Compared exactly, so the conversion has to be a division by 10000000.0; multiplying by 1e-7
  // can differ in the last bit.
  EXPECT_EQ(+e.p[0].lat, 375123457u / 10000000.0);
  EXPECT_EQ(+e.p[0].lon, 1271234567u / 10000000.0);
  EXPECT_EQ(+e.p[0].heading, 359);
  EXPECT_EQ(+e.p[1].lat, 0.0);
  EXPECT_EQ(+e.p[1].lon, 4294967295u / 10000000.0);
  EXPECT_EQ(+e.p[2].lat, 330000001u / 10000000.0);
  EXPECT_EQ(+e.p[2].heading, 65535);
  const CamPointEntry w = sfdriv_db.warnings[0];
  EXPECT_EQ(+w.lat, 340000003u / 10000000.0);
  EXPECT_EQ(+w.lon, 1260000007u / 10000000.0);
  EXPECT_EQ(+w.heading, 123);
  // Parking points keep file order.
  EXPECT_EQ(+sfdriv_db.parking[0].lat, 2u / 10000000.0);
  EXPECT_EQ(+sfdriv_db.parking[0].heading, 4);
  EXPECT_EQ(+sfdriv_db.parking[1].lon, 130.0);
}

TEST_F(Load, FileOverFourGigabytesIsRefusedUnread) {
  std::string path = "/mnt/userdata/huge.bin";
  int fd = open(HostPath(path).c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // The size is 2^32 + 64. Cut to 32 bits it would read as 64, the length of a valid file without
  // records.
  int rc = ftruncate(fd, (static_cast<off_t>(1) << 32) + 64);
  close(fd);
  if (rc != 0) GTEST_SKIP() << "no sparse files here";
  CountingAlloc::Install();
  EXPECT_EQ(sfDriv_init(path.c_str(), nullptr), CAMWARN_BAD_FILE);
  // No allocation was even tried, so the size is judged before the buffer is requested.
  EXPECT_EQ(CountingAlloc::calls, 0);
}

// --- Files that cannot be had: 255 with the perror text, or 253 when the
// tables cannot be allocated. None leaves memory behind.

struct Failure {
  const char* name;
  // Prepares whatever the case needs on disk and returns the board path to load. An empty result
  // is passed to sfDriv_init as a null pointer.
  std::function<std::string(BoardTest*, const std::string& good)> path;  // what to load
  // Counted from 1 in the order of the loader's requests: 1 is the file buffer, 2 to 4 are the
  // tables.
  long fail_alloc;                                                       // 0: none
  int code;
  const char* message;  // on stderr
};

const Failure kFailures[] = {
    {"Missing", [](BoardTest*, const std::string&) { return std::string("/mnt/userdata/none.bin"); },
     0, CAMWARN_NO_FILE, "stat error"},
    {"NoPath", [](BoardTest*, const std::string&) { return std::string(); }, 0, CAMWARN_NO_FILE,
     ""},
    {"NotOpenable",
     [](BoardTest*, const std::string&) {
       // A socket can be examined but not opened.
       std::string path = "/mnt/userdata/sock.bin";
       int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un addr{};
       addr.sun_family = AF_UNIX;
       std::string host = BoardPath(path);
       // The zeroed struct and the limit of size - 1 keep the path terminated. The host path has
       // to fit, or the socket would be bound under a shortened name.
       strncpy(addr.sun_path, host.c_str(), sizeof addr.sun_path - 1);
       EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << host;
       // Closing the descriptor leaves the socket's name in the file system, which is what the
       // load then meets.
       close(fd);
       return path;
     },
     0, CAMWARN_NO_FILE, "file open error"},
    {"NotReadable",
     [](BoardTest*, const std::string&) {
       // On Linux a directory opens for reading but read fails on it, which gets the load past the
       // open step.
       std::filesystem::create_directories(BoardPath("/mnt/userdata/dir.bin"));
       return std::string("/mnt/userdata/dir.bin");
     },
     0, CAMWARN_NO_FILE, "fp read error"},
    {"NoBuffer", [](BoardTest*, const std::string& good) { return good; }, 1, CAMWARN_NO_FILE,
     "data alloc fail"},
    {"NoCameraTable", [](BoardTest*, const std::string& good) { return good; }, 2,
     CAMWARN_NO_TABLES, ""},
    {"NoWarningTable", [](BoardTest*, const std::string& good) { return good; }, 3,
     CAMWARN_NO_TABLES, ""},
    {"NoParkingTable", [](BoardTest*, const std::string& good) { return good; }, 4,
     CAMWARN_NO_TABLES, ""},
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class FailedLoad : public BoardTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedLoad, OwnsNoMemory) {
  const Failure& f = GetParam();
  // Written for each case, even those that load something else, because the last step loads it to
  // show recovery.
  std::string good = Put(SmallDb());
  std::string path = f.path(this, good);
  // Failing request 4 is the hardest case for cleanup: the camera and warning tables already exist
  // and must be given back.
  CountingAlloc::Install(f.fail_alloc);
  uint32_t info[4] = {7, 7, 7, 7};
  testing::internal::CaptureStderr();
  int rc = sfDriv_init(path.empty() ? nullptr : path.c_str(), info);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, f.code);
  EXPECT_NE(err.find(f.message), std::string::npos) << err;
  EXPECT_EQ(CountingAlloc::live, 0);
  EXPECT_TRUE(DbIsClear());
  EXPECT_EQ(info[1], 7u);
#ifdef CAMWARN_LSAN
  // Also looks for leaked blocks outside CountingAlloc's count, and reports them without ending
  // the process.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
  // The library stays usable.
  CountingAlloc::Remove();
  // Needs the failing allocator removed first, otherwise the chosen request could fail again.
  EXPECT_EQ(sfDriv_init(good.c_str(), info), CAMWARN_LOADED);
  EXPECT_EQ(info[1], 2u);
}

INSTANTIATE_TEST_SUITE_P(Load, FailedLoad, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

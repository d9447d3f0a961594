// The engine stand-in on real camera databases: set-up and its info, the
// sample drive mapped to camera types, bad files, and the calls without a
// database.
#include "libcyclops/libcyclops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "camdb_file.h"
#include "camwarn/camwarn.h"
#include "test_support.h"

namespace {

constexpr char kDb[] = "/mnt/userdata/speedcam_e.bin";
// The samples, copied into the board root.
const std::string kSamples = "/samples/";

// Each test gets its own board root with the sample files in it, so board paths such as kDb lead
// into a temporary folder.
class CyclopsEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.MakeDir("/mnt/userdata");
    root_.MakeDir(kSamples);
    for (const char* name : {"cameras.csv", "drive.csv"})
      std::filesystem::copy_file(std::string(BB_SOURCE_DIR) + "/libcamwarn/samples/" + name,
                                 root_.path() + kSamples + name);
  }
  // Also clears up after a test that stopped early; the result is ignored because a test may have
  // released already.
  void TearDown() override { cyclops_release(); }
  // The sample cameras as a database file, with that country code.
  void WriteSample(const std::string& country = "", uint32_t version = 1) {
    camdb::Database db;
    std::string error;
    ASSERT_EQ(camdb::ReadCsv(kSamples + "cameras.csv", &db, &error), 1) << error;
    db.version = version;
    db.country = country;
    ASSERT_EQ(camdb::WriteFile(kDb, camdb::Encode(db), &error), 1) << error;
  }
  // Turns a fix of the drive into the engine's units. Knots are rounded and the engine cuts off
  // when it turns them back, so speeds can shift: 60 km/h is 32.4 knots, sent as 32, which the
  // engine reads as 59.26 and passes on as 59.
  CyclopsQuery Query(const camdb::DriveFix& f) {
    CyclopsQuery q;
    memset(&q, 0, sizeof(q));
    q.valid = f.valid;
    q.latitude = f.lat;
    q.longitude = f.lon;
    q.course = f.heading;
    q.speed = static_cast<uint8_t>(f.speed / 1.852 + 0.5);  // knots
    return q;
  }
  UseTempRoot root_;
};

TEST_F(CyclopsEngineTest, InitGivesVersionAndCountry) {
  struct Case {
    const char* country;
    uint32_t version;
  } cases[] = {{"", 20240301}, {"US", 3}, {"GB", 4}};
  for (const Case& c : cases) {
    WriteSample(c.country, c.version);
    CyclopsDbInfo info;
    // Filled with junk so that a field left unwritten by cyclops_init would show.
    memset(&info, 0x55, sizeof(info));
    ASSERT_EQ(cyclops_init(kDb, "/tmp", &info), 0) << c.country;
    EXPECT_EQ(std::string(info.country, strnlen(info.country, 2)), c.country);
    EXPECT_EQ(info.code[0], 0);
    EXPECT_EQ(info.code[1], 0);
    // Copied out because the struct is packed and EXPECT_EQ binds references, which a misaligned
    // field cannot take.
    int32_t unit = info.speedUnit, version = info.version;
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(version, static_cast<int32_t>(c.version));
    // Loaded already: still success.
    EXPECT_EQ(cyclops_init(kDb, "/tmp", &info), 0);
    // Released in each round, so the next cyclops_init loads the file just written.
    EXPECT_EQ(cyclops_release(), 0);
  }
}

// The library's own answers to the sample drive, mapped by a table of
// this test's: every fix gets the type, limit and distance of its alert.
TEST_F(CyclopsEngineTest, SampleDriveMapsTheAlertCodes) {
  WriteSample();
  std::vector<camdb::DriveFix> fixes;
  std::string error;
  ASSERT_EQ(camdb::ReadFixes(kSamples + "drive.csv", &fixes, &error), 1) << error;
  // The library alone first.
  ASSERT_EQ(sfDriv_init(kDb, nullptr), 0);
  std::vector<CamAlert> direct;
  for (const camdb::DriveFix& f : fixes) {
    CyclopsQuery cq = Query(f);
    CamQuery q;
    q.valid = cq.valid;
    q.lat = f.lat;
    q.lon = f.lon;
    q.heading = f.heading;
    // From the rounded knots and not from f.speed, so the library sees the speed the engine will
    // pass to it.
    q.speed = static_cast<uint8_t>(cq.speed * 1.852);
    CamAlert a;
    memset(&a, 0, sizeof(a));
    ASSERT_EQ(sfDriv_speedcam_check(&q, &a), 0);
    direct.push_back(a);
  }
  ASSERT_EQ(sfDriv_release(), 0);

  CyclopsDbInfo info;
  ASSERT_EQ(cyclops_init(kDb, "/tmp", &info), 0);
  // Indexed by alert code, with -1 for no camera: code 1 is type 0, codes 3 and 4 are both type 3.
  const int kType[] = {-1, 0, 6, 3, 3, 1, -1, -1, -1};
  int fixed = 0, passedAt = -1;
  for (size_t i = 0; i < fixes.size(); ++i) {
    CyclopsQuery q = Query(fixes[i]);
    CyclopsResult r;
    memset(&r, 0x55, sizeof(r));
    ASSERT_EQ(cyclops_speedcam_check(&q, &r), 0);
    uint32_t code = direct[i].code;
    int want = code < 9 ? kType[code] : -1;
    int32_t num = r.numCams, type = r.camType, distance = r.distance;
    if (want < 0) {
      EXPECT_EQ(num, 0) << i;
    } else {
      EXPECT_EQ(num, 1) << i;
      EXPECT_EQ(type, want) << i;
      EXPECT_EQ(r.limit, direct[i].value) << i;
      uint16_t d = direct[i].distance;
      EXPECT_EQ(distance, d) << i;
    }
    if (num == 1 && type == CYCLOPS_SPOT_CHECK_FIXED && r.limit == 60) ++fixed;
    if (code == CAMWARN_ALERT_PASSED && passedAt < 0) passedAt = static_cast<int>(i);
    // The distance ends at byte 13 (offset 9, 4 bytes), so the rest must be zero even though r was
    // filled with 0x55.
    for (size_t k = 13; k < sizeof(r); ++k) ASSERT_EQ(reinterpret_cast<const uint8_t*>(&r)[k], 0) << k;
  }
  EXPECT_GE(fixed, 5);    // the fixed camera, limit 60, on the approach
  // -1 would mean no passed alert at all, 0 one without an approach before it.
  EXPECT_GT(passedAt, 0);  // and then passed
}

TEST_F(CyclopsEngineTest, BadFilesFailAndNothingAnswers) {
  WriteSample();
  std::string bytes = root_.ReadFile(kDb);
  struct Case {
    const char* what;
    std::string content;
    bool write;
  } cases[] = {
      {"missing", "", false},
      {"truncated", bytes.substr(0, bytes.size() / 2), true},
      {"foreign", std::string(200, 'x'), true},
      {"empty", "", true},
  };
  for (const Case& c : cases) {
    // Takes away the good file from WriteSample, or the one of the previous case.
    std::remove((root_.path() + kDb).c_str());
    if (c.write) root_.WriteFile(kDb, c.content);
    CyclopsDbInfo info;
    EXPECT_NE(cyclops_init(kDb, "/tmp", &info), 0) << c.what;
    CyclopsQuery q;
    memset(&q, 0, sizeof(q));
    q.valid = 1;
    CyclopsResult r;
    EXPECT_EQ(cyclops_speedcam_check(&q, &r), -1) << c.what;
    // Zero although r was never set: the result is cleared before the check fails.
    int32_t num = r.numCams;
    EXPECT_EQ(num, 0) << c.what;
  }
  EXPECT_NE(cyclops_release(), 0);
}

TEST_F(CyclopsEngineTest, ZeroQueryFindsNothing) {
  WriteSample();
  CyclopsDbInfo info;
  ASSERT_EQ(cyclops_init(kDb, "/tmp", &info), 0);
  CyclopsQuery q;
  memset(&q, 0, sizeof(q));
  CyclopsResult r;
  EXPECT_EQ(cyclops_speedcam_check(&q, &r), 0);
  int32_t num = r.numCams;
  EXPECT_EQ(num, 0);
  EXPECT_EQ(cyclops_speedcam_check(nullptr, &r), -1);
}

}  // namespace

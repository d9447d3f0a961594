// The user-data record byte by byte from given readings, the readings of a
// GPS driver without reception, and the sampling thread: its period, its
// callback and the board clock's time in each record.
#include "drivers/userdata/userdata.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app_testkit.h"
#include "drivers/base/stepped_driver.h"
#include "drivers/gps/gps.h"
#include "drivers/manager/device_drv.h"
#include "libqjutil/qjutil_test_clock.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs the fill on a poisoned record and returns its raw bytes, so the tests check the layout by
// offset and not through the struct's own field names.
Bytes Record(const UserDataInputs& in, int nightVision = 0) {
  UserDataRecord r;
  memset(&r, 0xAA, sizeof r);  // every byte must be written
  UserDataFill(in, nightVision, &r);
  const auto* p = reinterpret_cast<const unsigned char*>(&r);
  return Bytes(p, p + sizeof r);
}

template <typename T>
T At(const Bytes& b, size_t offset) {
  T v;
  // Copied rather than read through a cast pointer, since fields lie at offsets such as 6 and 31
  // that are not aligned for their types.
  memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

// Apart from Z, whose -1.0 is stored as 0.0, the readings set here give non-zero fields, so one
// that the fill skipped would show up as zero.
UserDataInputs Receiving() {
  UserDataInputs in;
  in.sec = 1700000000;
  in.usec = 123456;
  in.temperature = 45;
  in.voltage = 12.46f;
  in.lowLimit = 11.8f;
  in.accRaw = 1;
  in.dcRaw = 1;
  in.gpsState = 2;
  in.gX = -0.25f;
  in.gY = 3.5f;
  in.gZ = -1.0f;
  in.latitude = 3733.99f;
  in.longitude = 12658.48f;
  in.speed = 87.9f;
  in.north = 1;
  in.east = 1;
  in.latitudeWgs84 = 37.5665f;
  in.longitudeWgs84 = 126.9747f;
  in.satCount = 9;
  in.snrMean = 38;
  in.snrMax = 45;
  in.sensitivity.gpsStatus = 2;
  in.sensitivity.satCount = 9;
  in.sensitivity.snr[0] = 45;
  in.micMute = 1;
  return in;
}

TEST(UserDataRecordTest, FieldsOfAReceivingSample) {
  Bytes b = Record(Receiving(), 1);
  // Stops the test on a wrong size, because the reads below go up to byte 337.
  ASSERT_EQ(b.size(), 338u);
  EXPECT_EQ(At<uint32_t>(b, 0), 0u);
  EXPECT_EQ(b[4], 'R');
  EXPECT_EQ(b[5], kUserDataAcc | kUserDataDc | kUserDataGps);
  EXPECT_EQ(At<uint32_t>(b, 6), 1700000000u);
  EXPECT_EQ(At<uint32_t>(b, 10), 123456u);
  EXPECT_FLOAT_EQ(At<float>(b, 14), -0.25f);
  EXPECT_FLOAT_EQ(At<float>(b, 18), 3.5f) << "Y is never limited";
  EXPECT_FLOAT_EQ(At<float>(b, 22), 0.0f) << "Z -1.0 g is stored as 0.0";
  EXPECT_EQ(At<uint16_t>(b, 26), 124) << "12.46 V";
  EXPECT_EQ(At<uint16_t>(b, 28), 118) << "the low limit x 10";
  EXPECT_EQ(static_cast<int8_t>(b[30]), 45);
  EXPECT_FLOAT_EQ(At<float>(b, 31), 3733.99f);
  EXPECT_FLOAT_EQ(At<float>(b, 35), 12658.48f);
  EXPECT_FLOAT_EQ(At<float>(b, 39), 37.5665f);
  EXPECT_FLOAT_EQ(At<float>(b, 43), 126.9747f);
  EXPECT_EQ(b[47], 'N');
  EXPECT_EQ(b[48], 'E');
  EXPECT_EQ(b[49], 87) << "the speed truncated";
  EXPECT_EQ(At<int32_t>(b, 50), 9);
  EXPECT_EQ(At<int32_t>(b, 54), 38);
  EXPECT_EQ(At<int32_t>(b, 58), 45);
  GPS_SENSITIVITY s;
  memcpy(&s, b.data() + 62, sizeof s);
  EXPECT_EQ(s.gpsStatus, 2);
  EXPECT_EQ(s.satCount, 9);
  EXPECT_EQ(s.snr[0], 45);
  // Bytes 334 and 337 take no reading and stay 0.
  EXPECT_EQ(b[334], 0);
  EXPECT_EQ(b[335], 1) << "microphone muted";
  EXPECT_EQ(b[336], 1) << "night vision";
  EXPECT_EQ(b[337], 0);
}

TEST(UserDataRecordTest, SingleFieldsFromTheirReadings) {
  struct Case {
    const char* what;
    // A plain function pointer; the lambdas in the table capture nothing and therefore convert to
    // it.
    void (*set)(UserDataInputs*);
    size_t offset;
    // The expected bytes from offset on. Their number decides how much is compared, so a row can
    // check one byte, a 16-bit field, a float or the pair of hemisphere letters.
    Bytes want;
  };
  // Gives a float's bytes in the machine's own order, the order in which the record holds them.
  auto f = [](float v) {
    Bytes b(4);
    memcpy(b.data(), &v, 4);
    return b;
  };
  // The 16-bit values are written low byte first: 124 is {124, 0}. Values too large for one byte
  // keep their low 8 bits: 300 is 0x12C and leaves 0x2C, and a speed of 300.7 leaves 44.
  const Case cases[] = {
      {"Z 1.4 g is limited to 2.0", [](UserDataInputs* in) { in->gZ = 1.4f; }, 22, f(2.0f)},
      {"Z 0.5 g becomes 1.5", [](UserDataInputs* in) { in->gZ = 0.5f; }, 22, f(1.5f)},
      {"X 5 g is not limited", [](UserDataInputs* in) { in->gX = 5.0f; }, 14, f(5.0f)},
      {"Y -4 g is not limited", [](UserDataInputs* in) { in->gY = -4.0f; }, 18, f(-4.0f)},
      {"-5 C as its low 8 bits", [](UserDataInputs* in) { in->temperature = -5; }, 30, {0xFB}},
      {"300 C as its low 8 bits", [](UserDataInputs* in) { in->temperature = 300; }, 30, {0x2C}},
      {"12.46 V", [](UserDataInputs* in) { in->voltage = 12.46f; }, 26, {124, 0}},
      {"24.3 V", [](UserDataInputs* in) { in->voltage = 24.3f; }, 26, {243, 0}},
      {"a negative reading is 0", [](UserDataInputs* in) { in->voltage = -3.0f; }, 26, {0, 0}},
      {"low limit 11.5 V", [](UserDataInputs* in) { in->lowLimit = 11.5f; }, 28, {115, 0}},
      {"ignition alone", [](UserDataInputs* in) { in->accRaw = 1; }, 5, {kUserDataAcc}},
      {"supply alone", [](UserDataInputs* in) { in->dcRaw = 2; }, 5, {kUserDataDc}},
      {"GPS state 2", [](UserDataInputs* in) { in->gpsState = 2; }, 5, {kUserDataGps}},
      {"GPS state 1 sets no bit", [](UserDataInputs* in) { in->gpsState = 1; }, 5, {0}},
      {"raw lines below 1 set no bit", [](UserDataInputs* in) { in->accRaw = in->dcRaw = -1; }, 5, {0}},
      {"south and west", [](UserDataInputs* in) { in->gpsState = 1; }, 47, {'S', 'W'}},
      {"no hemisphere in state 0", [](UserDataInputs* in) { in->north = in->east = 1; }, 47, {0, 0}},
      {"300 km/h as its low 8 bits", [](UserDataInputs* in) { in->speed = 300.7f; }, 49, {44}},
      {"microphone not muted", [](UserDataInputs* in) { in->micMute = 0; }, 335, {0}},
      {"microphone as its low 8 bits", [](UserDataInputs* in) { in->micMute = 0x101; }, 335, {1}},
  };
  for (const Case& c : cases) {
    // Every row starts from default readings, so only what its function sets can change the bytes
    // it checks.
    UserDataInputs in;
    c.set(&in);
    Bytes b = Record(in);
    EXPECT_EQ(Bytes(b.begin() + c.offset, b.begin() + c.offset + c.want.size()), c.want) << c.what;
    // The tag and the zero bytes must hold whatever the readings are, so they are checked again
    // for each row.
    EXPECT_EQ(b[4], 'R') << c.what;
    EXPECT_EQ(At<uint32_t>(b, 0), 0u) << c.what;
    EXPECT_EQ(b[334] | b[337], 0) << c.what;
  }
  EXPECT_EQ(Record(UserDataInputs{}, 0)[336], 0);
  EXPECT_EQ(Record(UserDataInputs{}, -1)[336], 0);
  // Any setting above 0 is stored as 1, not as its own value; 0 and below are stored as 0.
  EXPECT_EQ(Record(UserDataInputs{}, 2)[336], 1);
}

// The GPS driver without reception: its getters as the sample reads them.
class UserDataGatherTest : public drvtest::SteppedDriverTest {};

TEST_F(UserDataGatherTest, NoReceptionGivesZerosAndTheDriversSnapshot) {
  auto gps = std::make_unique<CGps>(3, "GPS Driver");
  // UserDataGather finds the driver through this global pointer, so the test sets it by hand.
  gpsDrv = gps.get();
  ASSERT_EQ(gps->GpsStatus(), 0);
  UserDataInputs in;
  UserDataGather(&in);
  // A second snapshot from the same driver is the expected value; the test does not assume that a
  // driver without reception reports zeros here.
  GPS_SENSITIVITY want;
  gps->GetGPSSensitivity(&want);
  // Cleared before the driver is destroyed at the end of the test, or later samples would follow a
  // dangling pointer.
  gpsDrv = nullptr;
  Bytes b = Record(in);
  // Bytes 31 to 61 are four floats, two hemisphere letters, the speed byte and three 32-bit
  // satellite values: 16 + 2 + 1 + 12 = 31.
  EXPECT_EQ(Bytes(b.begin() + 31, b.begin() + 62), Bytes(31, 0)) << "position, hemispheres, speed, satellites";
  EXPECT_EQ(b[5] & kUserDataGps, 0);
  EXPECT_EQ(memcmp(b.data() + 62, &want, sizeof want), 0) << "the snapshot as the GPS driver gives it";
}

TEST_F(UserDataGatherTest, NoDriversGiveZeros) {
  UserDataInputs in;
  UserDataGather(&in);
  Bytes b = Record(in);
  EXPECT_EQ(b[5], 0);
  // The comparison begins at X and Y. The seconds and microseconds before them come from the clock
  // and are not zero just because the drivers are missing.
  EXPECT_EQ(Bytes(b.begin() + 14, b.begin() + 22), Bytes(8, 0));
  // A reading of 0 g is stored as 1.0 because of the shift on Z, so this is the one measured field
  // that is not zero without drivers.
  EXPECT_FLOAT_EQ(At<float>(b, 22), 1.0f);
  EXPECT_EQ(Bytes(b.begin() + 26, b.end()), Bytes(338 - 26, 0));
}

// --- The thread ---

struct Seen {
  // Guards the three lists, which the driver's thread fills while the test reads them. Collect
  // adds one entry to each under a single lock, so equal indexes belong to the same record.
  std::mutex lock;
  std::vector<Bytes> records;
  std::vector<pthread_t> threads;
  std::vector<std::chrono::steady_clock::time_point> at;
};
// The callback type has no argument for the receiver's own data, so Collect reaches the fixture's
// lists through this pointer.
Seen* g_seen = nullptr;

int Collect(const void* data, int length) {
  std::lock_guard<std::mutex> lock(g_seen->lock);
  const auto* p = static_cast<const unsigned char*>(data);
  // The bytes are copied because the driver fills the same record again on its next pass.
  g_seen->records.emplace_back(p, p + length);
  g_seen->threads.push_back(pthread_self());
  // Real time, since the driver waits with usleep and not on the test clock.
  g_seen->at.push_back(std::chrono::steady_clock::now());
  return 0;
}

class UserDataThreadTest : public ::testing::Test {
 protected:
  UserDataThreadTest() { g_seen = &seen_; }
  ~UserDataThreadTest() override {
    // The driver goes first: its thread may still be inside Collect, which uses g_seen without
    // testing it for null.
    d_.reset();
    g_seen = nullptr;
    Clock_TestStop();
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(seen_.lock);
    return seen_.records.size();
  }
  // Looks every 5 ms and returns as soon as n records have arrived. The long default, 4000 looks,
  // only matters on a slow machine or when the test fails.
  bool WaitCount(size_t n, int timeout_ms = 20000) {
    for (int i = 0; i < timeout_ms / 5; ++i) {
      if (Count() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  ctltest::AppTestBoard board_;
  // Declared before d_, so the lists outlive the driver whose thread writes to them.
  Seen seen_;
  std::unique_ptr<CUserData> d_;
};

TEST_F(UserDataThreadTest, RateToPeriod) {
  d_ = std::make_unique<CUserData>(19, "UserData Driver");
  EXPECT_EQ(d_->GetPeriodMs(), 1000) << "after construction";
  struct Case {
    int rate, wantRate, wantPeriod;
  };
  // The cases run on one driver in this order. Rates of 0 and below become 1; 1000 / 3 is cut to
  // 333 and 1000 / 7 to 142, the value that the null call below must leave in place.
  for (const Case& c : {Case{20, 20, 50}, Case{3, 3, 333}, Case{0, 1, 1000}, Case{-5, 1, 1000}, Case{1, 1, 1000},
                        Case{7, 7, 142}}) {
    OV_USERINFO info{c.rate, 0};
    EXPECT_EQ(d_->SetInfo(&info), 1);
    EXPECT_EQ(d_->GetRate(), c.wantRate) << c.rate;
    EXPECT_EQ(d_->GetPeriodMs(), c.wantPeriod) << c.rate;
  }
  EXPECT_EQ(d_->SetInfo(nullptr), 0);
  EXPECT_EQ(d_->GetPeriodMs(), 142) << "a missing record changes nothing";
}

TEST_F(UserDataThreadTest, RecordsAtMostAtTheRateOnTheDriversThread) {
  // The first argument is the wall clock in milliseconds, so each record carries 1000000 seconds
  // and 123000 microseconds.
  Clock_TestStart(1000000123, 0);  // the board's wall clock: 1,000,000.123 s
  d_ = std::make_unique<CUserData>(19, "UserData Driver");
  OV_USERINFO info{20, 1};
  d_->SetInfo(&info);
  // Rate and callback are set while sampling is still off, so the first record already goes to
  // Collect.
  d_->SetCallBack(Collect);
  // Taken before Enable(), so the measured span covers every record and the upper limit below
  // holds.
  auto start = std::chrono::steady_clock::now();
  d_->Enable();
  ASSERT_TRUE(WaitCount(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  d_->Disable();
  auto end = std::chrono::steady_clock::now();
  // Still needed after Disable(), since a pass under way may yet deliver a record.
  std::lock_guard<std::mutex> lock(seen_.lock);
  // Each record waits the whole 50 ms after the one before.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
  // Only an upper limit: 2000 ms at 50 ms each allow at most 41 records, while a busy machine may
  // deliver fewer.
  EXPECT_LE(static_cast<long>(seen_.records.size()), ms / 50 + 1) << "in " << ms << " ms";
  for (size_t i = 1; i < seen_.at.size(); ++i)
    EXPECT_GE(seen_.at[i] - seen_.at[i - 1], std::chrono::milliseconds(50)) << "record " << i;
  for (size_t i = 0; i < seen_.records.size(); ++i) {
    const Bytes& b = seen_.records[i];
    ASSERT_EQ(b.size(), 338u);
    EXPECT_FALSE(pthread_equal(seen_.threads[i], pthread_self())) << "called on the driver's thread";
    EXPECT_EQ(At<uint32_t>(b, 6), 1000000u);
    EXPECT_EQ(At<uint32_t>(b, 10), 123000u);
    EXPECT_EQ(b[336], 1) << "night vision from SetInfo";
  }
}

TEST_F(UserDataThreadTest, WithoutCallbackBuiltAndDroppedDisabledNone) {
  d_ = std::make_unique<CUserData>(19, "UserData Driver");
  // 100 records per second, a period of 10 ms, so the short sleeps below would be long enough for
  // several records if sampling were on.
  OV_USERINFO info{100, 0};
  d_->SetInfo(&info);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(d_->RecordsBuilt(), 0) << "disabled after construction";
  d_->Enable();
  for (int i = 0; i < 4000 && d_->RecordsBuilt() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(d_->RecordsBuilt(), 3) << "built without a callback";
  d_->SetCallBack(Collect);
  ASSERT_TRUE(WaitCount(1));
  d_->Disable();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a pass under way ends
  // Both counts are taken after the pause, so the last pass is included and any later change would
  // mean that sampling went on.
  int built = d_->RecordsBuilt();
  size_t seen = Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(d_->RecordsBuilt(), built) << "disabled: none";
  EXPECT_EQ(Count(), seen);
  // Removed while sampling is off, so no pass can still pick up the old callback.
  d_->SetCallBack(nullptr);
  d_->Enable();
  int before = d_->RecordsBuilt();
  // Waits for three more records to be built, so the unchanged count below means that records were
  // dropped and not that none were made.
  for (int i = 0; i < 4000 && d_->RecordsBuilt() < before + 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Count(), seen) << "a cleared callback gets nothing";
}

}  // namespace

// The GPS driver's data side on the doubles of the other drivers: framing,
// the choice of the one sentence per read, the RMC, GSA and GSV decoders,
// the getters, the links to the log and G-sensor drivers, the snapshot as
// the GUI reads it, and the log of rejected reads.
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "call_log.h"
#include "drivers/gps/gps.h"
#include "drivers/gps/gps_test_util.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/log/log.h"
#include "libqjutil/qjutil_test_clock.h"
#include "test_support.h"

namespace {

using gpstest::Feed;
using gpstest::Sentence;

// Bodies carry neither dollar nor checksum; Sentence() adds both. The values come back in the RMC
// checks: time 12:35:19, 22.4 knots, date 23.03.94.
const std::string kRmcBody = "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";
// Field 2 is the fix type (3), fields 3 to 14 are the twelve satellite slots, some of them empty,
// and fields 15 to 17 are the dilutions. The HDOP the driver reports is field 16, here 1.3.
const std::string kGsa3 = "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1";
// Fix type 1, no fix. Tests feed it to take a fix away again, so that a later fix type of 2 or 3
// can only come from the sentence under test.
const std::string kGsa1 = "GPGSA,A,1,,,,,,,,,,,,,,,";

// Course 084.4 and date 230394 are the same in every sentence built here. Fields are passed as
// text, so that a case can leave one empty or hand in a value out of range.
std::string Rmc(const std::string& time, const std::string& lat, const std::string& ns, const std::string& lon,
                const std::string& ew, const std::string& knots, const std::string& tag = "GPRMC",
                const std::string& status = "A") {
  return Sentence(tag + "," + time + "," + status + "," + lat + "," + ns + "," + lon + "," + ew + "," + knots +
                  ",084.4,230394,,");
}

// One GSV sentence of the cycle: number of total, satellites (prn, snr) from first.
std::string Gsv(int total, int number, const std::vector<std::pair<int, int>>& sats, const std::string& tag = "GPGSV") {
  // The satellites-in-view field says 35 whatever is passed in sats. Tests with one to three
  // satellites still expect their own number, so the driver's count must come from the groups it
  // collected and not from this field.
  std::string body = tag + "," + std::to_string(total) + "," + std::to_string(number) + ",35";
  for (auto& s : sats) body += "," + std::to_string(s.first) + ",45,120," + std::to_string(s.second);
  return Sentence(body);
}

// Each test gets a fresh driver that is already connected but has no GSA fix. An RMC fed at this
// point is handled but not stored, which is why many tests feed kGsa3 first.
class GpsNmeaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The call log is shared by the whole test process, so calls left by an earlier test have to
    // go.
    ctltest::Calls().Clear();
    gps_ = gpstest::MakeGps(0);
    gpstest::Connect(*gps_);
  }

  // The struct is not initialised here, so a member counts only if GetGPSSensitivity wrote it.
  GPS_SENSITIVITY Snapshot() {
    GPS_SENSITIVITY s;
    gps_->GetGPSSensitivity(&s);
    return s;
  }
  // Returns a copy, so a value taken before another Feed does not change with it.
  GPS_GPRMC Fix() { return *gps_->GetGPSRMCInfo(); }

  std::unique_ptr<CGps> gps_;
};

// --- Framing ---

TEST_F(GpsNmeaTest, FramingOnlyTheGoodSentenceChangesAnything) {
  std::string good = Sentence(kGsa3);
  std::string badSum = good;
  // The sentence ends in two checksum digits, CR and LF, so size() - 3 is the second digit.
  // Swapping it for '1' if it is '0', and for '0' otherwise, makes sure it differs from the right
  // one.
  badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
  // The XOR over an empty body is 0, so "$*00" has a matching checksum and must be turned down for
  // its missing comma. In the last case the star and the non-ASCII byte stand before the dollar
  // and must not spoil the good sentence behind them.
  struct Case {
    const char* what;
    std::string read;
    const char* reason;  // null: accepted
  } cases[] = {
      {"good", good, nullptr},
      {"bad checksum", badSum, "bad checksum"},
      {"no comma", Sentence("GPGSA"), "no comma"},
      {"no star", "$" + kGsa3 + "\r\n", "no checksum"},
      {"one character after the star", "$" + kGsa3 + "*3", "truncated"},
      {"empty body", "$*00\r\n", "no comma"},
      {"bytes before the dollar", std::string("\x01\xfe noise,*12 ") + good, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new driver per case starts with fix type 0 and no rejections, so neither the 3 of an
    // accepted case nor an earlier count carries over.
    gps_ = gpstest::MakeGps(2);
    gpstest::Connect(*gps_);
    // Capture starts after construction and connection, so the text searched below comes from this
    // one read.
    CaptureStdout out;
    Feed(*gps_, c.read);
    std::string log = out.Take();
    if (c.reason) {
      EXPECT_EQ(0, Snapshot().fixType);
      EXPECT_NE(std::string::npos, log.find(std::string("NMEA rejected (") + c.reason + ")")) << log;
      EXPECT_EQ(1, gps_->RejectTotal());
    } else {
      EXPECT_EQ(3, Snapshot().fixType);
      EXPECT_EQ(std::string::npos, log.find("rejected")) << log;
    }
  }
}

TEST_F(GpsNmeaTest, FramerKeepsBodiesBelow255Bytes) {
  // n is the length of the body between dollar and star: 6 characters of "GPXXX," and n - 6 times
  // 'A'. 254 is the longest body accepted, 255 the first refused.
  for (int n : {253, 254, 255, 300}) {
    SCOPED_TRACE(n);
    NmeaFramer f;
    GPS_MESG m;
    NmeaReject why = NmeaReject::kNone;
    NmeaSplitCuts cuts;
    std::string body = "GPXXX," + std::string(static_cast<size_t>(n - 6), 'A');
    std::string s = Sentence(body);
    int result = NmeaFramer::kNotComplete;
    // Feeding stops at the first final result. For a body that is too long there are characters
    // left over, and handing those to the framer would overwrite the result to be checked.
    for (char c : s)
      if (result == NmeaFramer::kNotComplete) result = f.Feed(c, &m, &why, &cuts);
    if (n < 255) {
      EXPECT_EQ(NmeaFramer::kAccepted, result);
    } else {
      EXPECT_EQ(NmeaFramer::kRejected, result);
      EXPECT_EQ(NmeaReject::kTooLong, why);
    }
  }
}

TEST_F(GpsNmeaTest, SplitCutsLongFieldsAndDropsFieldsPast50) {
  GPS_MESG m;
  NmeaSplitCuts cuts;
  // Five fields: the tag, 19 characters that just fit, 20 that lose their last one, an empty field
  // that still counts, and "x". Only the 20-character field adds to cutFields.
  std::string body = "GPXXX," + std::string(19, 'a') + "," + std::string(20, 'b') + ",,x";
  NmeaSplit(body.data(), static_cast<int>(body.size()), &m, &cuts);
  EXPECT_EQ(5, m.count);
  EXPECT_EQ(std::string(19, 'a'), m.field[1]);
  EXPECT_EQ(std::string(19, 'b'), m.field[2]);
  EXPECT_STREQ("", m.field[3]);
  EXPECT_STREQ("x", m.field[4]);
  EXPECT_EQ(1, cuts.cutFields);

  std::string many = "GPXXX";
  // The tag and the numbers 1 to 59 make 60 fields. Indexes 0 to 49 are kept, so the last one
  // holds "49", and the ten fields "50" to "59" are dropped and counted.
  for (int i = 1; i < 60; ++i) many += "," + std::to_string(i);
  NmeaSplitCuts cuts2;
  NmeaSplit(many.data(), static_cast<int>(many.size()), &m, &cuts2);
  EXPECT_EQ(50, m.count);
  EXPECT_STREQ("49", m.field[49]);
  EXPECT_EQ(10, cuts2.droppedFields);
}

TEST_F(GpsNmeaTest, UtilityFunctions) {
  int x = static_cast<int>(gpstest::Xor("GPGSA,A,3"));
  EXPECT_EQ(0, CheckSum("GPGSA,A,3", x));
  EXPECT_EQ(-1, CheckSum("GPGSA,A,3", x ^ 1));
  // The decimal point is dropped and the digits are read as one integer. A number too large for 32
  // bits stops at INT32_MAX instead of wrapping.
  EXPECT_EQ(4807038, ConvertFloatToInt("4807.038"));
  EXPECT_EQ(INT32_MAX, ConvertFloatToInt("99999999999999999"));
  GPS_MESG m;
  EXPECT_EQ(3, ParseGPSMsg("GPGSA,A,3", &m));
  // One degree of latitude: 60 nautical miles.
  EXPECT_NEAR(111120.0, distance(37.0, 127.0, 38.0, 127.0), 200.0);
  // A formula using acos can be handed slightly more than 1 for equal points and return NaN, so a
  // standstill must give exactly 0.
  EXPECT_DOUBLE_EQ(0.0, distance(37.5665, 126.9746, 37.5665, 126.9746));
}

// --- The choice per read ---

TEST_F(GpsNmeaTest, RmcBeforeGsaBeforeGsvAndOnlyTheFix) {
  // The fix has to stand before the mixed read, since an RMC is stored only with one. It also
  // serves as a marker: had the GSA of that read been handled, the type would drop from 3 to 1.
  Feed(*gps_, Sentence(kGsa3));
  // GSA first in the read, RMC after it: only the RMC is handled.
  EXPECT_EQ(1, Feed(*gps_, Sentence(kGsa1) + Sentence(kRmcBody)));
  EXPECT_EQ(3, Snapshot().fixType);
  EXPECT_EQ(12, Fix().hour);
  // GSA before GSV.
  EXPECT_EQ(0, Feed(*gps_, Gsv(1, 1, {{7, 40}}) + Sentence(kGsa1)));
  EXPECT_EQ(1, Snapshot().fixType);
  EXPECT_EQ(0, Snapshot().satCount);
}

TEST_F(GpsNmeaTest, TalkersOfEachSentence) {
  for (const char* tag : {"GPRMC", "GNRMC", "GLRMC"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(1, Feed(*gps_, Rmc("010203", "3733.990", "N", "12658.476", "E", "0.0", tag)));
  }
  for (const char* tag : {"GPGSA", "GNGSA", "GLGSA"}) {
    SCOPED_TRACE(tag);
    // Back to type 1 before each talker, so the 3 below can only come from the tag under test.
    Feed(*gps_, Sentence(kGsa1));
    EXPECT_EQ(0, Feed(*gps_, Sentence(std::string(tag) + kGsa3.substr(5))));
    EXPECT_EQ(3, Snapshot().fixType);
  }
  for (const char* tag : {"GPGSV", "GNGSV"}) {
    SCOPED_TRACE(tag);
    // One satellite, then two: the count has to change for each talker, so a value left by the one
    // before cannot pass.
    Feed(*gps_, Gsv(1, 1, {{1, 10}}, tag));
    EXPECT_EQ(1, Snapshot().satCount);
    Feed(*gps_, Gsv(1, 1, {{1, 10}, {2, 20}}, tag));
    EXPECT_EQ(2, Snapshot().satCount);
  }
  // Other sentences are well formed, only not handled: no rejection.
  Feed(*gps_, Gsv(1, 1, {{1, 10}, {2, 20}, {3, 30}}, "GLGSV"));
  Feed(*gps_, Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
  // The GLGSV carried three satellites, so a 3 here would mean it had been decoded.
  EXPECT_EQ(2, Snapshot().satCount);
  EXPECT_EQ(0, gps_->RejectTotal());
}

TEST_F(GpsNmeaTest, FirstOccurrenceOfTheFirstTagFound) {
  Feed(*gps_, Sentence(kGsa3));
  // The hours 1, 2 and 3 tell the sentences apart. Three RMCs stand in the read, but just one is
  // handled, hence the 1.
  EXPECT_EQ(1, Feed(*gps_, Rmc("010101", "3733.990", "N", "12658.476", "E", "0.0", "GNRMC") +
                               Rmc("020202", "3733.990", "N", "12658.476", "E", "0.0") +
                               Rmc("030303", "3733.990", "N", "12658.476", "E", "0.0")));
  // $GPRMC is searched first: its first occurrence wins.
  EXPECT_EQ(2, Fix().hour);
}

// --- RMC ---

TEST_F(GpsNmeaTest, RmcExampleStoredOnlyWithAFix) {
  EXPECT_EQ(1, Feed(*gps_, Sentence(kRmcBody)));
  // Validity follows the RMC even while its values are not stored, so a valid RMC and a filled fix
  // are two separate states.
  EXPECT_EQ(1, gps_->IsGPSValid());
  EXPECT_EQ(0, Fix().hour) << "no GSA fix yet: not stored";
  Feed(*gps_, Sentence(kGsa1));
  Feed(*gps_, Sentence(kRmcBody));
  EXPECT_EQ(0, Fix().hour);
  // Type 2 is already enough for the next RMC to be stored.
  Feed(*gps_, Sentence("GPGSA,A,2,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
  Feed(*gps_, Sentence(kRmcBody));
  GPS_GPRMC r = Fix();
  EXPECT_EQ(12, r.hour);
  EXPECT_EQ(35, r.minute);
  EXPECT_EQ(19, r.second);
  EXPECT_EQ(1, r.valid);
  EXPECT_NEAR(4807.038, r.latRaw, 0.001);
  // 4807.038 is 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173. Likewise 01131.000 gives
  // 11 + 31 / 60 = 11.5167.
  EXPECT_NEAR(48.1173, r.latDeg, 0.0001);
  EXPECT_NEAR(11.5167, r.lonDeg, 0.0001);
  EXPECT_NEAR(48.1173, r.latSigned, 0.0001);
  EXPECT_NEAR(11.5167, r.lonSigned, 0.0001);
  EXPECT_EQ(1, r.north);
  EXPECT_EQ(1, r.east);
  EXPECT_EQ(22, r.speedKnots);
  // The km/h come from the unrounded knots: 22.4 * 1.852 = 41.48, cut to 41. Starting from the
  // whole 22 knots would give 40.74 and so 40.
  EXPECT_EQ(41, r.speedKmhInt);
  EXPECT_EQ(41.0f, r.speedKmh);
  EXPECT_NEAR(84.4, r.course, 0.001);
  EXPECT_EQ(23, r.day);
  EXPECT_EQ(3, r.month);
  EXPECT_EQ(94, r.year);
  EXPECT_EQ(4807038, r.latDigits);
  // The leading zero of "01131.000" is lost in the integer, so it has seven digits like the
  // latitude.
  EXPECT_EQ(1131000, r.lonDigits);
  GPS_SENSITIVITY s = Snapshot();
  EXPECT_NEAR(48.1173, s.latitude, 0.0001);
  EXPECT_EQ(41, s.speed);
}

TEST_F(GpsNmeaTest, RmcFieldCases) {
  Feed(*gps_, Sentence(kGsa3));
  // Speed is cut, not rounded (1 knot is 1.852 km/h and gives 1), and held within 0 and 255: 140
  // knots would be 259. For "9831.000" the two longitudes part: lonSigned takes three characters
  // as degrees, 983 + 1 / 60, while lonDeg splits the number at the hundreds, 98 + 31 / 60. South
  // and west turn only the signed values negative.
  struct Case {
    const char* what;
    std::string read;
    int kmh, knots;
    double latSigned, lonSigned, latDeg, lonDeg;
  } cases[] = {
      {"140 knots", Rmc("1", "4807.038", "N", "01131.000", "E", "140.0"), 255, 140, 48.1173, 11.5167, 48.1173,
       11.5167},
      {"south and west", Rmc("1", "4807.038", "S", "01131.000", "W", "1.0"), 1, 1, -48.1173, -11.5167, 48.1173,
       11.5167},
      {"two degree characters of longitude", Rmc("1", "4807.038", "N", "9831.000", "E", "0"), 0, 0, 48.1173,
       983.0 + 1.0 / 60, 48.1173, 98.5167},
      {"empty fields", Rmc("1", "", "N", "", "E", ""), 0, 0, 0, 0, 0, 0},
      {"negative speed", Rmc("1", "4807.038", "N", "01131.000", "E", "-20"), 0, 0, 48.1173, 11.5167, 48.1173,
       11.5167},
      {"huge speed", Rmc("1", "4807.038", "N", "01131.000", "E", "1e300"), 255, INT32_MAX, 48.1173, 11.5167, 48.1173,
       11.5167},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An assertion, because after an RMC that was not handled the checks would compare the fix of
    // the case before.
    ASSERT_EQ(1, Feed(*gps_, c.read));
    GPS_GPRMC r = Fix();
    EXPECT_EQ(c.kmh, r.speedKmhInt);
    EXPECT_EQ(static_cast<float>(c.kmh), r.speedKmh);
    EXPECT_EQ(c.knots, r.speedKnots);
    EXPECT_NEAR(c.latSigned, r.latSigned, 0.0001);
    EXPECT_NEAR(c.lonSigned, r.lonSigned, 0.0001);
    EXPECT_NEAR(c.latDeg, r.latDeg, 0.0001);
    EXPECT_NEAR(c.lonDeg, r.lonDeg, 0.0001);
  }
}

TEST_F(GpsNmeaTest, InvalidRmcClearsThePositionButKeepsTheFix) {
  Feed(*gps_, Sentence(kGsa3));
  Feed(*gps_, Sentence(kRmcBody));
  Feed(*gps_, Rmc("130000", "4807.038", "N", "01131.000", "E", "50", "GPRMC", "V"));
  // The V sentence says 13 o'clock; 12 shows that the stored fix is still the earlier one. Only
  // the snapshot's position and speed go to 0, while its fix type comes from the GSA and stays.
  EXPECT_EQ(12, Fix().hour);
  GPS_SENSITIVITY s = Snapshot();
  EXPECT_EQ(0.0f, s.latitude);
  EXPECT_EQ(0, s.speed);
  EXPECT_EQ(3, s.fixType);
}

// --- GSA and GSV ---

TEST_F(GpsNmeaTest, GsaFixTypes) {
  struct {
    std::string body;
    int type;
    float hdop;
  } cases[] = {{kGsa1, 1, 0.0f}, {"GPGSA,A,2,04,05,,,,,,,,,,,3.0,1.8,2.2", 2, 1.8f}, {kGsa3, 3, 1.3f}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.type);
    Feed(*gps_, Sentence(c.body));
    GPS_SENSITIVITY s = Snapshot();
    EXPECT_EQ(c.type, s.fixType);
    EXPECT_FLOAT_EQ(c.hdop, s.hdop);
    // The fix flag shows in whether an RMC is stored.
    gps_->ClearGPSInfo();
    // The stored fix was just cleared, so hour 12 can only come from this RMC. Clearing leaves the
    // fix flag alone, otherwise types 2 and 3 would store nothing here.
    Feed(*gps_, Sentence(kRmcBody));
    EXPECT_EQ(c.type >= 2 ? 12 : 0, Fix().hour);
  }
}

TEST_F(GpsNmeaTest, GsvEvaluation) {
  Feed(*gps_, Gsv(1, 1, {{3, 40}, {7, 35}, {9, 30}}));
  int count, mean, best;
  gps_->GpsSNRInfo(&count, &mean, &best);
  EXPECT_EQ(3, count);
  // The mean is the sum of the five best divided by 5 even when there are fewer: (40 + 35 + 30) /
  // 5 = 21, not 35.
  EXPECT_EQ(21, mean);
  EXPECT_EQ(40, best);
  EXPECT_EQ(21, gps_->GpsSNR());
  GPS_SENSITIVITY s = Snapshot();
  EXPECT_EQ(3, s.satCount);
  EXPECT_EQ(7, s.prn[1]);
  EXPECT_EQ(35, s.snr[1]);
  EXPECT_EQ(0, s.snr[3]);
}

TEST_F(GpsNmeaTest, GsvCycleOf35SatellitesKeepsTheFirst30) {
  int prn = 1;
  for (int n = 1; n <= 9; ++n) {
    std::vector<std::pair<int, int>> sats;
    // Eight sentences of four satellites and a ninth of three make 35. The SNR is 10 + prn, so the
    // strongest satellites come last.
    for (int g = 0; g < 4 && prn <= 35; ++g, ++prn) sats.push_back({prn, 10 + prn});
    Feed(*gps_, Gsv(9, n, sats));
    if (n < 9) {
      // A cycle is published as a whole: until its last sentence the snapshot shows nothing of it.
      EXPECT_EQ(0, Snapshot().satCount);
    }
  }
  GPS_SENSITIVITY s = Snapshot();
  EXPECT_EQ(30, s.satCount);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(i + 1, s.prn[i]);
    EXPECT_EQ(11 + i, s.snr[i]);
  }
  int count, mean, best;
  gps_->GpsSNRInfo(&count, &mean, &best);
  // Count, best and mean are taken over all 35 collected, while the snapshot has room for 30. The
  // five best, 45 down to 41, belong to satellites 31 to 35, which the snapshot does not hold;
  // their mean is 43.
  EXPECT_EQ(35, count);
  EXPECT_EQ(45, best);
  EXPECT_EQ((45 + 44 + 43 + 42 + 41) / 5, mean);
}

TEST_F(GpsNmeaTest, GsvCollectionStopsAt100) {
  // 30 sentences of four offer 120 satellites; collecting stops at 100 without upsetting the end
  // of the cycle.
  for (int n = 1; n <= 30; ++n) Feed(*gps_, Gsv(30, n, {{n, 20}, {n, 20}, {n, 20}, {n, 20}}));
  int count, mean, best;
  gps_->GpsSNRInfo(&count, &mean, &best);
  EXPECT_EQ(100, count);
  EXPECT_EQ(30, Snapshot().satCount);
}

TEST_F(GpsNmeaTest, GsvGroupNeedsItsFieldsAndANumber) {
  // The second group has an empty number, the third an empty SNR.
  Feed(*gps_, Sentence("GPGSV,1,1,3,5,40,100,33,,40,100,30,8,10,20,"));
  GPS_SENSITIVITY s = Snapshot();
  EXPECT_EQ(2, s.satCount);
  // The skipped group leaves no gap, so satellite 8 moves up to index 1. A satellite with an empty
  // SNR still counts, with 0.
  EXPECT_EQ(8, s.prn[1]);
  EXPECT_EQ(0, s.snr[1]);
}

// --- Getters ---

// Receiving after the fix, connected after four reads without one (the GSA
// of no fix), none after four silent seconds (the stored fix zeroed).
TEST_F(GpsNmeaTest, GettersFollowTheState) {
  Feed(*gps_, Sentence(kGsa3));
  Feed(*gps_, Sentence(kRmcBody));
  float lat, lon, speed;
  int ilat, ilon, ispeed, north, east;
  // The order matters: each state is reached from the one before, with the same stored fix until
  // the loss.
  for (int st : {2, 1, 0}) {
    SCOPED_TRACE(st);
    if (st == 1) {
      Feed(*gps_, Sentence(kGsa1));
      // The GSA above was the first read without a fix; these three make it four. An empty line
      // counts as such a read too.
      for (int i = 0; i < 3; ++i) Feed(*gps_, "\r\n");
    }
    if (st == 0) gpstest::Lose(*gps_);
    ASSERT_EQ(st, gps_->GpsStatus());
    EXPECT_EQ(st, gps_->GetGPSInfoFloat(&lat, &lon, &speed, &north, &east));
    EXPECT_NEAR(st ? 4807.038 : 0.0, lat, 0.001);
    EXPECT_NEAR(st ? 1131.0 : 0.0, lon, 0.001);
    // In the connected state the last position is still handed out, but the speed is 0. Only
    // GetCurrentSpeed below goes on giving the stored 41.
    EXPECT_EQ(st == 2 ? 41.0f : 0.0f, speed);
    EXPECT_EQ(st, gps_->GetGPSInfoInt(&ilat, &ilon, &ispeed));
    EXPECT_EQ(st ? 4807038 : 0, ilat);
    EXPECT_EQ(st == 2 ? 41 : 0, ispeed);
    EXPECT_EQ(st, gps_->GetGPSInfoFloatWGS84(&lat, &lon));
    EXPECT_NEAR(st ? 11.5167 : 0.0, lon, 0.0001);
    EXPECT_EQ(st ? 41 : 0, gps_->GetCurrentSpeed()) << "whatever the state, until the loss zeroes the fix";
    EXPECT_EQ(st == 2 ? 3 : st, Snapshot().fixType);
    EXPECT_EQ(st, Snapshot().gpsStatus);
    if (st) {
      EXPECT_EQ(1, gps_->GetGPSIsNorth());
      EXPECT_NEAR(84.4, gps_->GetGPSAngle(), 0.001);
    }
  }
}

TEST_F(GpsNmeaTest, DistanceAndMaxSpeed) {
  Feed(*gps_, Sentence(kGsa3));
  // 38.9 knots: 72.04 km/h, 72 whole; 50 fixes make 3600.
  for (int i = 0; i < 50; ++i) Feed(*gps_, Rmc("090500", "3733.990", "N", "12658.476", "E", "38.9"));
  EXPECT_EQ(1u, gps_->GetRunningDistance());
  EXPECT_EQ(72u, gps_->GetMaxSpeed());
  // The setter adds to the sum instead of replacing it: 3600 + 3599 = 7199 is still 1 whole
  // kilometre, and 1 more makes 7200, which is 2.
  gps_->SetRunningDistance(3599);
  EXPECT_EQ(1u, gps_->GetRunningDistance());
  gps_->SetRunningDistance(1);
  EXPECT_EQ(2u, gps_->GetRunningDistance());
  gps_->ClearRunningDistance();
  EXPECT_EQ(0u, gps_->GetRunningDistance());
  // The call returns the maximum kept so far, so a lower value changes nothing.
  EXPECT_EQ(72u, gps_->SetMaxSpeed(5));
  EXPECT_EQ(0x80000000u, gps_->SetMaxSpeed(0x80000000u)) << "unsigned compare";
}

// ttff: from the connect event to the receive-OK event, 0 once lost again.
TEST_F(GpsNmeaTest, SensitivityTtffAtCopyTime) {
  // The test clock must run before the driver is made and connected, since the connect time is the
  // start of the 42 seconds.
  Clock_TestStart(100000, 5000);
  gps_ = gpstest::MakeGps(0);
  gpstest::Connect(*gps_);
  Clock_TestAdvanceMs(42000);
  Feed(*gps_, Sentence(kGsa3));
  Feed(*gps_, Sentence(kRmcBody));
  EXPECT_EQ(42, Snapshot().ttff);
  EXPECT_EQ(42, gps_->ReceiveTmeGap());
  Clock_TestAdvanceMs(8000);
  gpstest::Lose(*gps_);
  GPS_SENSITIVITY s = Snapshot();
  EXPECT_EQ(0, s.ttff);
  EXPECT_EQ(0, s.gpsStatus);
  // The clock belongs to the whole process and would stay on for later tests. The checks above are
  // EXPECTs, so a failing one still gets here.
  Clock_TestStop();
}

TEST_F(GpsNmeaTest, ConvertRMCTime2TM) {
  GPS_GPRMC r{};
  r.hour = 9;
  r.minute = 5;
  r.second = 7;
  r.day = 1;
  r.month = 3;
  r.year = 24;
  struct tm t;
  memset(&t, 0, sizeof(t));
  // A marker value: the conversion must leave it as it is.
  t.tm_isdst = 7;
  gps_->ConvertRMCTime2TM(r, &t);
  EXPECT_EQ(7, t.tm_sec);
  EXPECT_EQ(5, t.tm_min);
  EXPECT_EQ(9, t.tm_hour);
  EXPECT_EQ(1, t.tm_mday);
  // struct tm counts months from 0 and years from 1900, so March is 2 and the two-digit year 24
  // becomes 124.
  EXPECT_EQ(2, t.tm_mon);
  EXPECT_EQ(124, t.tm_year);
  EXPECT_EQ(7, t.tm_isdst) << "other members untouched";
}

TEST_F(GpsNmeaTest, LinksToTheLogAndTheGsensor) {
  CLog log(20, "Log Driver", nullptr, nullptr);
  CGsensor gsensor(2, "Gsensor Driver");
  gps_->SetLogDrv(&log);
  gps_->SetGSensorDrv(&gsensor);
  std::string read = Sentence(kGsa3) + Sentence(kRmcBody);
  // Drops what was recorded while the drivers were made and linked; the list below is compared as
  // a whole, order included.
  ctltest::Calls().Clear();
  Feed(*gps_, read);  // RMC without a fix yet: speed 0
  gps_->SetLog(1);
  Feed(*gps_, Sentence(kGsa3));
  // Now the GSA fed alone has set the fix, so the RMC of the same read gives 41. The raw read is
  // pushed to the log before the speed goes to the G-sensor.
  Feed(*gps_, read);
  gps_->SetLog(0);
  // With logging off again, this read must add nothing to the list.
  Feed(*gps_, "$");
  std::vector<std::string> want = {
      "CGsensor::SetSetupHelpGPSSpeed(0)",
      "CLog::GpsLogPush(" + std::to_string(Sentence(kGsa3).size()) + " bytes)",
      "CLog::GpsLogPush(" + std::to_string(read.size()) + " bytes)",
      "CGsensor::SetSetupHelpGPSSpeed(41)",
  };
  EXPECT_EQ(want, ctltest::Calls().All());
}

// --- The snapshot as the GUI reads it ---

TEST_F(GpsNmeaTest, SnapshotByteOffsetsAfterTheDriveLoop) {
  std::ifstream in(std::string(BB_SOURCE_DIR) + "/sim/gps/drive_loop.nmea");
  ASSERT_TRUE(in.good());
  // One second a sentence group: the receiver is connected at the fourth
  // read, receiving at 09:05:06.
  Clock_TestStart(1000000, 5000);
  gps_ = gpstest::MakeGps(0);
  std::string line;
  int rmc = 0;
  while (std::getline(in, line)) {
    // The clock moves on before each RMC but the first, which keeps the sentences of one group
    // within the same second.
    if (line.compare(0, 6, "$GPRMC") == 0 && rmc > 0) Clock_TestAdvanceMs(1000);
    // One line per read, because a read yields only one handled sentence; a whole group at once
    // would lose its GSA and GSV. getline removed the newline, so it is put back.
    rmc += Feed(*gps_, line + "\n");
  }
  Clock_TestStop();
  EXPECT_GT(rmc, 150);
  EXPECT_EQ(0, gps_->RejectTotal());
  // The struct is checked as raw bytes, so moving or resizing a member fails here even if the code
  // still compiles.
  unsigned char b[sizeof(GPS_SENSITIVITY)];
  GPS_SENSITIVITY s;
  gps_->GetGPSSensitivity(&s);
  memcpy(b, &s, sizeof(b));
  auto f32 = [&](int at) {
    float v;
    memcpy(&v, b + at, 4);
    return v;
  };
  auto i32 = [&](int at) {
    int32_t v;
    memcpy(&v, b + at, 4);
    return v;
  };
  EXPECT_NE(0, b[0]);
  // The loop ends north of the turn, east of the start.
  EXPECT_GT(f32(4), 37.5665f);
  EXPECT_LT(f32(4), 37.6f);
  EXPECT_GT(f32(8), 126.98f);
  EXPECT_LT(f32(8), 127.0f);
  EXPECT_GE(i32(12), 10);
  EXPECT_EQ(3, b[16]);
  // With zeros in bytes 17 to 19, offset 16 reads as 3 both as a single byte and as a
  // little-endian 32-bit value.
  EXPECT_EQ(0, b[17] | b[18] | b[19]);
  EXPECT_FLOAT_EQ(1.2f, f32(20));
  EXPECT_EQ(6, i32(24));
  EXPECT_EQ(8, i32(28));
  for (int i = 0; i < 30; ++i) {
    // Two arrays of 30 integers: the SNRs start at 32 and the satellite numbers at 32 + 30 * 4 =
    // 152. Entries past the 8 satellites must be 0.
    int snr = i32(32 + 4 * i), prn = i32(152 + 4 * i);
    if (i < 8) {
      EXPECT_GE(snr, 20);
      EXPECT_LE(snr, 45);
      EXPECT_GT(prn, 0);
    } else {
      EXPECT_EQ(0, snr);
      EXPECT_EQ(0, prn);
    }
  }
}

// --- The log of rejected reads ---

TEST_F(GpsNmeaTest, RejectedReadsLogTheFirstOfARunAlways) {
  std::string noise = "$GPRMC,\x81\x82,A*00\r\n";
  CaptureStdout out;
  // Five rejected reads form one run, the good GSA ends it, and the sixth starts a new one. So the
  // run stands at 1 at the end and the total at 6.
  for (int i = 0; i < 5; ++i) Feed(*gps_, noise);
  Feed(*gps_, Sentence(kGsa3));
  Feed(*gps_, noise);
  std::string log = out.Take();
  // Bytes that are not printable, CR and LF included, appear in the log as \x and two hex digits,
  // which keeps the message on one line.
  size_t first = log.find("NMEA rejected (non-ASCII): \"$GPRMC,\\x81\\x82,A*00\\x0d\\x0a\"");
  EXPECT_NE(std::string::npos, first) << log;
  EXPECT_NE(std::string::npos, log.find("NMEA accepted again after 5 rejected reads")) << log;
  // At level 0: the first of each run only.
  EXPECT_NE(std::string::npos, log.find("NMEA rejected", log.find("accepted again")));
  size_t n = 0;
  for (size_t at = log.find("NMEA rejected"); at != std::string::npos; at = log.find("NMEA rejected", at + 1)) ++n;
  EXPECT_EQ(2u, n);
  EXPECT_EQ(1, gps_->RejectRun());
  EXPECT_EQ(6, gps_->RejectTotal());
}

TEST_F(GpsNmeaTest, ReadsWithoutASentenceAreNoRejection) {
  Feed(*gps_, "\r\n");
  // The tail of a sentence whose start was in an earlier read: without a dollar there is nothing
  // to reject.
  Feed(*gps_, "4,45,120,30*7A\r\n");
  Feed(*gps_, Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"));
  EXPECT_EQ(0, gps_->RejectTotal());
  // A sentence cut inside its type is one.
  Feed(*gps_, "$GPR");
  EXPECT_EQ(1, gps_->RejectTotal());
}

}  // namespace

// A seeded fuzz test of the read handling, under the sanitizers: one table
// per kind of fault. Each bad read leaves the stored fix and the snapshot as
// they were, gives 0 and is logged with its reason.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "drivers/gps/gps.h"
#include "drivers/gps/gps_test_util.h"
#include "test_support.h"

namespace {

using gpstest::Feed;
using gpstest::Sentence;

struct BadRead {
  std::string read;
  NmeaReject reason;  // kNone: any reason
};

class GpsFuzzTest : public ::testing::Test {
 protected:
  GpsFuzzTest() : rng_(20240301) {}

  void SetUp() override {
    gps_ = gpstest::MakeGps(2);
    gpstest::Connect(*gps_);
    // A fix and a snapshot worth keeping.
    Feed(*gps_, Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
    Feed(*gps_, Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
    Feed(*gps_, Sentence("GPGSV,1,1,02,04,40,120,41,05,30,200,33"));
  }

  int Digit(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string Number(int digits, int decimals) {
    std::string s;
    for (int i = 0; i < digits; ++i) s += static_cast<char>('0' + Digit(10));
    if (decimals) s += '.';
    for (int i = 0; i < decimals; ++i) s += static_cast<char>('0' + Digit(10));
    return s;
  }
  // A well-formed body of a handled type, random fields.
  std::string GoodBody() {
    switch (Digit(3)) {
      case 0:
        return std::string(Digit(2) ? "GPRMC," : "GNRMC,") + Number(6, 2) + (Digit(2) ? ",A," : ",V,") +
               Number(4, 5) + ",N," + Number(5, 5) + ",E," + Number(3, 1) + "," + Number(3, 1) + "," + Number(6, 0) +
               ",,,A";
      case 1:
        return "GPGSA,A," + std::to_string(1 + Digit(3)) + "," + Number(2, 0) + ",,,,,,,,,,,," + Number(1, 1) + "," +
               Number(1, 1) + "," + Number(1, 1);
      default:
        return "GPGSV,1,1,02," + Number(2, 0) + ",40,120," + Number(2, 0) + "," + Number(2, 0) + ",30,200," +
               Number(2, 0);
    }
  }
  // Printable, without "*", "$", "," or a line end.
  std::string Text(size_t n) {
    std::string s;
    while (s.size() < n) {
      char c = static_cast<char>(0x20 + Digit(0x5f));
      if (c != '*' && c != '$' && c != ',') s += c;
    }
    return s;
  }

  // Feeds every case; checks nothing changed, the result and the reason, and
  // that each rejection logged a line.
  void Run(const std::vector<BadRead>& cases) {
    GPS_GPRMC fixBefore = *gps_->GetGPSRMCInfo();
    GPS_SENSITIVITY senseBefore;
    gps_->GetGPSSensitivity(&senseBefore);
    CaptureStdout out;
    for (size_t i = 0; i < cases.size(); ++i) {
      const BadRead& c = cases[i];
      int r = Feed(*gps_, c.read);
      char shown[200];
      NmeaEscape(c.read.data(), static_cast<int>(c.read.size()), 60, shown, sizeof(shown));
      SCOPED_TRACE(testing::Message() << "case " << i << ": " << shown);
      EXPECT_EQ(0, r);
      if (c.reason == NmeaReject::kNone) {
        EXPECT_NE(NmeaReject::kNone, gps_->LastReject());
      } else {
        EXPECT_EQ(NmeaRejectName(c.reason), std::string(NmeaRejectName(gps_->LastReject())));
      }
      GPS_GPRMC fix = *gps_->GetGPSRMCInfo();
      GPS_SENSITIVITY sense;
      gps_->GetGPSSensitivity(&sense);
      ASSERT_EQ(0, memcmp(&fix, &fixBefore, sizeof(fix)));
      ASSERT_EQ(0, memcmp(&sense, &senseBefore, sizeof(sense)));
    }
    std::string log = out.Take();
    size_t lines = 0;
    for (size_t at = log.find("NMEA rejected ("); at != std::string::npos; at = log.find("NMEA rejected (", at + 1))
      ++lines;
    EXPECT_EQ(cases.size(), lines);
  }

  std::mt19937 rng_;
  std::unique_ptr<CGps> gps_;
};

TEST_F(GpsFuzzTest, BadChecksums) {
  std::vector<BadRead> cases;
  for (int i = 0; i < 300; ++i) {
    std::string body = GoodBody();
    unsigned good = gpstest::Xor(body);
    unsigned bad = (good + 1 + static_cast<unsigned>(Digit(255))) & 0xff;
    cases.push_back({"$" + body + "*" + gpstest::Hex2(bad) + "\r\n", NmeaReject::kBadChecksum});
  }
  Run(cases);
}

TEST_F(GpsFuzzTest, SentencesCutBeforeTheirLastChecksumCharacter) {
  std::vector<BadRead> cases;
  for (int i = 0; i < 12; ++i) {
    std::string s = Sentence(GoodBody());
    size_t star = s.find('*');
    for (size_t cut = 1; cut <= star + 2; ++cut)
      cases.push_back({s.substr(0, cut), cut <= star ? NmeaReject::kNoChecksum : NmeaReject::kTruncated});
  }
  Run(cases);
}

TEST_F(GpsFuzzTest, FullReadsWithoutStarOrLineEnd) {
  std::vector<BadRead> cases;
  for (const char* tag : {"$GPRMC,", "$GNGSA,", "$GPGSV,", "$GPGGA,", "$"}) {
    for (size_t n : {4095u, 4096u, 5000u}) {
      std::string read = tag + Text(n);
      // Without a handled tag the framing finds the body too long.
      bool handled = std::string(tag) != "$" && std::string(tag) != "$GPGGA,";
      cases.push_back({read.substr(0, n), handled ? NmeaReject::kNoChecksum : NmeaReject::kNone});
    }
  }
  Run(cases);
}

TEST_F(GpsFuzzTest, LongBodiesWithoutStar) {
  std::vector<BadRead> cases;
  for (size_t n : {254u, 255u, 256u}) {
    cases.push_back({"$GPRMC," + Text(n - 6) + "\r\n", NmeaReject::kNoChecksum});
    cases.push_back({"$GPRMC," + Text(n - 6), NmeaReject::kNoChecksum});
    // A star only after the body has outgrown the buffer.
    std::string body = "GPRMC," + Text(n - 6);
    if (n >= 255) cases.push_back({Sentence(body), NmeaReject::kTooLong});
  }
  Run(cases);
}

TEST_F(GpsFuzzTest, LongFieldsAndManyFieldsWithWrongChecksums) {
  std::vector<BadRead> cases;
  for (size_t len : {19u, 20u, 100u}) {
    std::string body = "GPRMC,123519," + Text(len) + ",4807.038,N";
    cases.push_back({"$" + body + "*" + gpstest::Hex2(gpstest::Xor(body) ^ 0x5a) + "\r\n", NmeaReject::kBadChecksum});
  }
  for (int fields : {50, 51, 200}) {
    std::string body = "GPRMC";
    for (int i = 1; i < fields; ++i) body += "," + std::to_string(i % 10);
    cases.push_back({"$" + body + "*" + gpstest::Hex2(gpstest::Xor(body) ^ 0x5a) + "\r\n",
                     fields == 200 ? NmeaReject::kTooLong : NmeaReject::kBadChecksum});
  }
  Run(cases);
}

// With right checksums the split cuts and drops; nothing beyond its fields
// is written and the fix stays.
TEST_F(GpsFuzzTest, LongFieldsAndManyFieldsAccepted) {
  GPS_GPRMC before = *gps_->GetGPSRMCInfo();
  CaptureStdout out;
  for (size_t len : {19u, 20u, 100u}) {
    SCOPED_TRACE(len);
    EXPECT_EQ(0, Feed(*gps_, Sentence("GPGSA,A," + std::string(len, '2') + ",,,,,,,,,,,,,,1.5")));
    EXPECT_EQ(NmeaReject::kNone, gps_->LastReject());
    GPS_SENSITIVITY s;
    gps_->GetGPSSensitivity(&s);
    // The type field, cut to 19 characters, is far beyond 255.
    EXPECT_EQ(static_cast<uint8_t>(NmeaInt(std::string(std::min<size_t>(len, 19), '2').c_str())), s.fixType);
    EXPECT_FLOAT_EQ(1.5f, s.hdop);
  }
  for (int fields : {50, 51}) {
    SCOPED_TRACE(fields);
    std::string body = "GPGSA,A,3";
    for (int i = 3; i < fields; ++i) body += ",2";
    EXPECT_EQ(0, Feed(*gps_, Sentence(body)));
    EXPECT_EQ(NmeaReject::kNone, gps_->LastReject());
  }
  std::string log = out.Take();
  EXPECT_NE(std::string::npos, log.find("NMEA GPGSA: 1 fields cut to 19 characters, 0 fields past 50 dropped")) << log;
  EXPECT_NE(std::string::npos, log.find("NMEA GPGSA: 0 fields cut to 19 characters, 1 fields past 50 dropped")) << log;
  GPS_GPRMC after = *gps_->GetGPSRMCInfo();
  EXPECT_EQ(0, memcmp(&before, &after, sizeof(before)));
}

TEST_F(GpsFuzzTest, ByteNoiseInsideTheBody) {
  std::vector<BadRead> cases;
  for (int i = 0; i < 200; ++i) {
    std::string body = GoodBody();
    size_t at = 6 + static_cast<size_t>(Digit(static_cast<int>(body.size()) - 6));
    body[at] = i % 10 == 0 ? '\0' : static_cast<char>(0x80 + Digit(0x80));
    // The checksum matches: the byte alone rejects it.
    cases.push_back({Sentence(body), NmeaReject::kNonAscii});
  }
  Run(cases);
}

TEST_F(GpsFuzzTest, LowerCaseHex) {
  std::vector<BadRead> cases;
  while (cases.size() < 100) {
    std::string s = Sentence(GoodBody());
    size_t star = s.find('*');
    bool letter = false;
    for (size_t i = star + 1; i < star + 3; ++i) {
      if (s[i] >= 'A' && s[i] <= 'F') {
        s[i] = static_cast<char>(s[i] - 'A' + 'a');
        letter = true;
      }
    }
    if (letter) cases.push_back({s, NmeaReject::kBadChecksum});
  }
  Run(cases);
}

TEST_F(GpsFuzzTest, DollarFloods) {
  std::vector<BadRead> cases;
  for (int i = 0; i < 100; ++i) {
    std::string read;
    int kind = i % 4;
    // Odd: an even run of "$" would cancel out of the checksum.
    size_t n = 1 + 2 * static_cast<size_t>(Digit(300));
    if (kind == 0) {
      read = std::string(n, '$');
    } else if (kind == 1) {
      for (size_t k = 0; k < n / 6 + 1; ++k) read += "$GPRMC";
    } else if (kind == 2) {
      // A good sentence inside a flood: the flood's "$" are part of its body.
      read = "$GPRMC" + std::string(n, '$') + Sentence(GoodBody()).substr(6);
    } else {
      read = std::string(n, '$') + "*" + gpstest::Hex2(static_cast<unsigned>(Digit(256))) + "\r\n";
    }
    cases.push_back({read, NmeaReject::kNone});
  }
  Run(cases);
}

TEST_F(GpsFuzzTest, RandomBytes) {
  std::vector<BadRead> cases;
  for (int i = 0; i < 300; ++i) {
    std::string read = "$GPRMC,";
    size_t n = static_cast<size_t>(Digit(300));
    for (size_t k = 0; k < n; ++k) read += static_cast<char>(Digit(256));
    // Keep it from being a well-formed sentence by chance.
    read += "\x01*ZZ";
    cases.push_back({read, NmeaReject::kNone});
  }
  Run(cases);
}

}  // namespace

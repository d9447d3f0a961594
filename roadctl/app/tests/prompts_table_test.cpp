// The prompt table: its paths, and its files in a laid-out board root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "app_testkit.h"
#include "roadctl/posts/wav_table.h"

namespace {

// Compares the prompt table with expected paths at chosen ids, walks it whole by folder range, and
// then reads its files from a laid-out board root. The last test takes each path from
// GetWavPathByIndex, reads the bytes through the board and hands them to WavMs, which steps over
// the RIFF chunks with U32 and U16 to work out a playing time. The folder constants build on each
// other, so kRes has to be defined before kMain and kCam.
const std::string kRes = "/mnt/blackbox/res/rova_no_lcd_e/";
const std::string kMain = kRes + "wav/";
const std::string kCam = kRes + "cyclops/wav/";

TEST(PromptTable, SpotChecks) {
  const struct {
    int id;
    std::string path;
  } rows[] = {
      {0, kMain + "start_system.wav"},
      {52, kMain + "touch.wav"},
      {53, kMain + "touch.wav"},
      {56, kMain + "start_record.wav"},
      {67, kMain + "start_record.wav"},
      {75, kMain + "spk_0.wav"},
      {80, kMain + "clock_01.wav"},
      {91, kMain + "clock_12.wav"},
      {110, kMain + "park_event_over_10.wav"},
      {116, kRes + "speedcam/wav/on.wav"},
      {139, kRes + "speedcam/wav/speed_130.wav"},
      {140, kCam + "feets/on.wav"},
      {171, kCam + "yards/on.wav"},
      {202, kCam + "meters/on.wav"},
      {232, kCam + "meters/speed_130.wav"},
      {233, kCam + "100m.wav"},
      {258, "/mnt/blackbox/upgrade/start_system.wav"},
      {263, "/mnt/blackbox/upgrade/system_reset.wav"},
      {264, kMain + "park_motion.wav"},
      {270, kMain + "off_autopark.wav"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    // A null pointer must end the test here, because comparing it with a std::string below would
    // be undefined.
    ASSERT_NE(GetWavPathByIndex(r.id), nullptr);
    EXPECT_EQ(GetWavPathByIndex(r.id), r.path);
    EXPECT_EQ(GetWavPathText(r.id), r.path);
  }
  for (int bad : {-1, 271, 1000}) {
    EXPECT_EQ(GetWavPathByIndex(bad), nullptr) << bad;
    EXPECT_EQ(GetWavPathText(bad), "") << bad;
  }
}

// Every entry lies in one of the seven folders (its range's) and ends in ".wav".
TEST(PromptTable, EveryEntryInItsFolder) {
  // The ranges adjoin without a gap from 0 to 270, so seen ends at 271; a row added to the table
  // needs its range extended here as well.
  const struct {
    int first, last;
    std::string folder;
  } ranges[] = {
      {0, 115, kMain},           {116, 139, kRes + "speedcam/wav/"}, {140, 170, kCam + "feets/"},
      {171, 201, kCam + "yards/"}, {202, 232, kCam + "meters/"},     {233, 257, kCam},
      {258, 263, "/mnt/blackbox/upgrade/"}, {264, 270, kMain},
  };
  int seen = 0;
  for (const auto& r : ranges) {
    for (int id = r.first; id <= r.last; ++id, ++seen) {
      std::string path = appWavTable[id];
      SCOPED_TRACE(path);
      ASSERT_EQ(path.compare(0, r.folder.size(), r.folder), 0);
      std::string name = path.substr(r.folder.size());
      EXPECT_EQ(name.find('/'), std::string::npos);
      ASSERT_GT(name.size(), 4u);
      EXPECT_EQ(name.substr(name.size() - 4), ".wav");
    }
  }
  EXPECT_EQ(seen, kWavTableSize);
  // The three unit folders hold the same names.
  for (int k = 0; k < 31; ++k)
    EXPECT_EQ(std::string(appWavTable[140 + k]).substr(kCam.size() + 6),
              std::string(appWavTable[202 + k]).substr(kCam.size() + 7))
        << k;
}

// Little-endian: bytes 10 00 00 00 in hex give 16. Each byte passes through unsigned char so that
// 0x80 and above is not sign-extended, and the caller makes sure that at + 3 lies inside b.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                               static_cast<unsigned char>(b[at + 2]) << 16 |
                               static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// RIFF/WAVE, PCM 16-bit mono; the playing time in ms, or -1 with *why.
long WavMs(const std::string& b, std::string* why) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
    *why = "no RIFF/WAVE header";
    return -1;
  }
  uint32_t rate = 0;
  bool fmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id = b.substr(at, 4);
    uint32_t size = U32(b, at + 4);
    size_t body = at + 8;
    // A fmt chunk with fewer than 16 bytes left is skipped like an unknown one, so a data chunk
    // after it ends in "data before fmt".
    if (id == "fmt " && body + 16 <= b.size()) {
      if (U16(b, body) != 1 || U16(b, body + 2) != 1 || U16(b, body + 14) != 16) {
        *why = "not PCM 16-bit mono";
        return -1;
      }
      rate = U32(b, body + 4);
      fmt = true;
    } else if (id == "data") {
      if (!fmt || rate == 0) {
        *why = "data before fmt";
        return -1;
      }
      // A declared size beyond the end of the file is cut to the bytes present.
      uint64_t bytes = std::min<uint64_t>(size, b.size() - body);
      // 16-bit mono takes rate * 2 bytes a second: 8000 bytes at 16000 Hz are 8000 * 1000 / 32000
      // = 250 ms.
      return static_cast<long>(bytes * 1000 / (rate * 2));
    }
    // Chunks are padded to an even length: a size of 5 moves on by 6.
    at = body + size + (size & 1);
  }
  *why = "no data chunk";
  return -1;
}

// boardsim init lays out the build's prompt files: every table entry is there
// and is a short 16-bit mono WAV.
TEST(PromptTable, FilesInALaidOutRoot) {
  ctltest::AppTestBoard board;
  for (int id = 0; id < kWavTableSize; ++id) {
    const char* path = GetWavPathByIndex(id);
    SCOPED_TRACE(std::to_string(id) + " " + path);
    ASSERT_TRUE(board.Exists(path));
    std::string why;
    long ms = WavMs(board.ReadFile(path), &why);
    ASSERT_GE(ms, 0) << why;
    EXPECT_GE(ms, 50);
    EXPECT_LE(ms, 5000);
  }
}

}  // namespace

// The media description (SetParam) and the media information (GetInfo).
#include <cstring>
#include <string>

#include "vp_fixture.h"

namespace {

using MediaTest = VpTest;

// The 280 bytes as the library sees them.
std::string Entry(const std::string& bytes, int i) { return std::string(bytes.c_str() + 64 * i); }
// Copies the four bytes out, because a position inside a string need not be aligned for an int.
int32_t Word(const std::string& bytes, size_t at) {
  int32_t v;
  memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The bytes of the latest description handed to the library, or empty text if there was none.
// Callers that read at fixed offsets check the size first.
std::string Described() {
  std::vector<pvxfake::Call> calls = pvxfake::CallsNamed("PVXPLAYER_SetMedia");
  return calls.empty() ? "" : calls.back().bytes;
}

// Checks the record by offset: four paths of 64 bytes each, then the count at 256, the multidec
// word at 264, the still flag at 268 and three flag bytes from 276.
TEST_F(MediaTest, Description) {
  struct Case {
    const char* what;
    const char* paths[4];
    int count, image;
    const char* entries[4];
    int described, multidec, still;
  };
  const char* a = "/mnt/mmc/Normal/a_FO_N.avi";
  const char* b = "/mnt/mmc/Normal/b_FR_N.avi";
  const char* c = "/mnt/mmc/Normal/c.avi";
  const char* d = "/mnt/mmc/Normal/d.avi";
  // With a count of 1 or less the first path fills all four entries. From two on, each track gets
  // its own path, unused entries stay empty and multidec is 1. The stored count is limited to 0 to
  // 4, so -5 is stored as 0 and 6 as 4.
  const Case cases[] = {
      {"one track: its path four times", {a, b, "", ""}, 1, 0, {a, a, a, a}, 1, 0, 0},
      {"count 0 is one track", {a, nullptr, nullptr, nullptr}, 0, 0, {a, a, a, a}, 0, 0, 0},
      {"two tracks", {a, b, c, d}, 2, 0, {a, b, "", ""}, 2, 1, 0},
      {"an empty path is none", {a, "", c, nullptr}, 3, 0, {a, "", c, ""}, 3, 1, 0},
      {"six are four", {a, b, c, d}, 6, 0, {a, b, c, d}, 4, 1, 0},
      {"a negative count is none", {a, b, c, d}, -5, 0, {a, a, a, a}, 0, 0, 0},
      {"a still picture", {"/mnt/mmc/Jpg/x.jpg", "", "", ""}, 1, 1, {"/mnt/mmc/Jpg/x.jpg", "/mnt/mmc/Jpg/x.jpg",
        "/mnt/mmc/Jpg/x.jpg", "/mnt/mmc/Jpg/x.jpg"}, 1, 0, 1},
      {"an image flag other than 1", {a, "", "", ""}, 1, 2, {a, a, a, a}, 1, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    pvxfake::ClearCalls();
    Take();
    EXPECT_EQ(PLAYER_VP_SetParam(k.paths[0], k.paths[1], k.paths[2], k.paths[3], k.count, k.image), 0);
    std::string bytes = Described();
    // Stops here on a missing or short record, before the offsets below are used.
    ASSERT_EQ(bytes.size(), 280u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Entry(bytes, i), k.entries[i]) << "entry " << i;
      // Nothing after the path's NUL.
      size_t len = strlen(k.entries[i]);
      // Compares the NUL and all that follows it in the entry, so leftovers of a longer path from
      // an earlier row would be found.
      EXPECT_EQ(bytes.substr(size_t(64 * i) + len, 64 - len), std::string(64 - len, '\0')) << "entry " << i;
    }
    EXPECT_EQ(Word(bytes, 256), k.described);
    EXPECT_EQ(Word(bytes, 260), 0);
    EXPECT_EQ(Word(bytes, 264), k.multidec);
    EXPECT_EQ(bytes[268], char(k.still));
    EXPECT_EQ(bytes.substr(269, 7), std::string(7, '\0'));
    EXPECT_EQ(bytes.substr(276, 4), std::string("\1\1\1\0", 4));
    std::string log = Take();
    char line[128];
    snprintf(line, sizeof line, "[PLAYER VP] playerParam.media - multidec: %d, reusedec: 1, zoom-support: 1\n",
             k.multidec);
    EXPECT_EQ(Count(log, line), 1) << log;
    EXPECT_EQ(Count(log, "is over than PVXPLAYER_MAX_TRACK"), k.count > 4 ? 1 : 0) << log;
    if (k.count > 4) {
      EXPECT_EQ(Count(log, "[PLAYER VP] filenum(6) is over than PVXPLAYER_MAX_TRACK(4)\n"), 1) << log;
    }
  }
}

// An entry has 64 bytes with its NUL, so 63 characters fit and 64 do not. One path that is too
// long refuses the whole call with -1 and a single log line.
TEST_F(MediaTest, APathThatDoesNotFitIsRefusedWhole) {
  const std::string fits(63, 'p');
  const std::string too_long(64, 'p');
  EXPECT_EQ(PLAYER_VP_SetParam(fits.c_str(), "", "", "", 1, 0), 0);
  // With one track the path is copied to all four entries, and the last one is the one that
  // borders on the count behind it.
  EXPECT_EQ(Entry(Described(), 3), fits);

  struct Case {
    const char* what;
    int slot, count;
  };
  for (const Case& k : {Case{"path 0 of one", 0, 1}, Case{"path 2 of three", 2, 3}, Case{"path 3 of four", 3, 4}}) {
    SCOPED_TRACE(k.what);
    pvxfake::ClearCalls();
    Take();
    const char* p[4] = {"/a.avi", "/b.avi", "/c.avi", "/d.avi"};
    p[k.slot] = too_long.c_str();
    EXPECT_EQ(PLAYER_VP_SetParam(p[0], p[1], p[2], p[3], k.count, 0), -1);
    // The lengths are checked before the library is called, so it can't be left with half of a new
    // description.
    EXPECT_TRUE(pvxfake::Calls().empty());
    EXPECT_EQ(Count(Take(), "too long"), 1);
  }
  // A long path in a slot that is not played is no matter.
  EXPECT_EQ(PLAYER_VP_SetParam("/a.avi", too_long.c_str(), "", "", 1, 0), 0);
}

// For a count of 1 the tracks are the video streams inside that file, and the duration is the
// file's own.
TEST_F(MediaTest, InformationOfOneFileWithSeveralStreams) {
  pvxfake::SetMediaInfo(0, pvxfake::MakeInfo(0, 60000, {{1920, 1080}, {1280, 720}, {640, 360}}, {}));
  int tracks = -1, w[4] = {-1, -1, -1, -1}, h[4] = {-1, -1, -1, -1}, duration = -1;
  EXPECT_EQ(PLAYER_VP_GetInfo(1, &tracks, w, h, &duration), 1);
  EXPECT_EQ(tracks, 3);
  // Only as many sizes are written as there are streams: the fourth entry keeps its -1.
  EXPECT_EQ(std::vector<int>(w, w + 4), (std::vector<int>{1920, 1280, 640, -1}));
  EXPECT_EQ(std::vector<int>(h, h + 4), (std::vector<int>{1080, 720, 360, -1}));
  EXPECT_EQ(duration, 60000);
  std::vector<pvxfake::Call> calls = pvxfake::CallsNamed("PVXPLAYER_GetMediaInfo");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<int64_t>{0}));
}

// The stream count is limited to 0 to 4, which keeps the copy inside the caller's arrays: 1000
// becomes 4 and -7 becomes 0. The first call also shows that a file count of 0 is handled as one
// file.
TEST_F(MediaTest, AStreamCountPastFourIsFour) {
  PVXPLAYER_MEDIA_INFO info = pvxfake::MakeInfo(0, 1000, {{100, 50}, {200, 60}, {300, 70}, {400, 80}}, {});
  info.videoCount = 1000;  // the record holds four
  pvxfake::SetMediaInfo(0, info);
  int tracks = 0, w[4] = {}, h[4] = {}, duration = 0;
  EXPECT_EQ(PLAYER_VP_GetInfo(0, &tracks, w, h, &duration), 1);
  EXPECT_EQ(tracks, 4);
  EXPECT_EQ(w[3], 400);
  info.videoCount = -7;
  pvxfake::SetMediaInfo(0, info);
  EXPECT_EQ(PLAYER_VP_GetInfo(1, &tracks, w, h, &duration), 1);
  EXPECT_EQ(tracks, 0);
}

// With several files each one is a track, measured by its first video stream. The duration is the
// smallest of the first stream lengths and of the audio lengths that aren't 0: for 9000 with audio
// 7000 and 8000 without audio it is 7000.
TEST_F(MediaTest, InformationOfSeveralFiles) {
  struct File {
    uint32_t first_ms, second_ms, audio_ms;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    int count;
    int tracks;
    int duration;
  };
  // The search starts at 2147483647 and compares unsigned. Lengths of 3000000000 and 2500000000
  // are both larger and leave that value standing, and 0xFFFFFFF0 loses to 5000 instead of
  // counting as -16. In the last row the fifth file with its 1 ms is not looked at.
  const Case cases[] = {
      {"the shortest first stream", {{9000, 100, 0}, {8000, 100, 0}}, 2, 2, 8000},
      {"audio counts where there is audio", {{9000, 0, 7000}, {8000, 0, 0}}, 2, 2, 7000},
      {"nothing below the start value", {{3000000000u, 0, 0}, {2500000000u, 0, 0}}, 2, 2, 2147483647},
      {"compared as unsigned", {{0xFFFFFFF0u, 0, 0}, {5000, 0, 0}}, 2, 2, 5000},
      {"six files are four", {{4000, 0, 0}, {5000, 0, 0}, {6000, 0, 0}, {7000, 0, 0}, {1, 0, 0}}, 6, 4, 4000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    pvxfake::ClearCalls();
    // Each file gets decoys: a second stream of 9 by 9 and a total duration of 1. Either would
    // show in the results if the wrong value were read.
    for (size_t i = 0; i < k.files.size(); ++i)
      pvxfake::SetMediaInfo(int(i), pvxfake::MakeInfo(int(i), 1, {{100 + int(i), 50 + int(i)}, {9, 9}},
                                                      {k.files[i].first_ms, k.files[i].second_ms},
                                                      k.files[i].audio_ms));
    int tracks = 0, w[4] = {}, h[4] = {}, duration = 0;
    EXPECT_EQ(PLAYER_VP_GetInfo(k.count, &tracks, w, h, &duration), 1);
    EXPECT_EQ(tracks, k.tracks);
    for (int i = 0; i < k.tracks; ++i) {
      EXPECT_EQ(w[i], 100 + i);
      EXPECT_EQ(h[i], 50 + i);
    }
    EXPECT_EQ(duration, k.duration);
    // One request for each track, so files past the fourth are not even asked about.
    EXPECT_EQ(pvxfake::CallsNamed("PVXPLAYER_GetMediaInfo").size(), size_t(k.tracks));
  }
}

// A failure leaves the caller's values alone. The two calls log two errors together, so the call
// for three files gives up at its first failed request.
TEST_F(MediaTest, AFailingInformationCallGivesNothing) {
  pvxfake::SetResult("PVXPLAYER_GetMediaInfo", PVXPLAYER_ERR_IO);
  int tracks = 7, w[4] = {}, h[4] = {}, duration = 9;
  EXPECT_EQ(PLAYER_VP_GetInfo(1, &tracks, w, h, &duration), 0);
  EXPECT_EQ(PLAYER_VP_GetInfo(3, &tracks, w, h, &duration), 0);
  EXPECT_EQ(tracks, 7);
  EXPECT_EQ(duration, 9);
  EXPECT_EQ(Count(Take(), "Play - PVXPLAYER_GetMediaInfo error\n"), 2);
}

}  // namespace

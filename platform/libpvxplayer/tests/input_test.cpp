// Bad input: records, handles, files that are no recordings, headers that
// ask for too much, and contents that would make a reader open other files.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "avi_builder.h"
#include "bbmedia/avi_reader.h"
#include "player_fixture.h"

// No allocation of this test may be larger than this: a crafted size that
// asks for gigabytes fails the test under the sanitizers.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }

namespace pvxtest {
namespace {

// Hands the player arguments and files that it must refuse or survive, and checks the exact result
// code. Many tests start from a good recording and spoil a copy of it: ReadAviFile gives the
// offsets, Patch32 changes one field, and SetMedia has to judge the result. Others write a file
// from nothing with WriteFile or build one with avikit. The player is given board paths, while
// direct file access goes through Host. After a refusal the tests look for a state error from a
// later call, which shows that no media was kept.
class InputTest : public PlayerTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests use player_ without
  // checking it again.
  void SetUp() override {
    PlayerTest::SetUp();
    ASSERT_NE(NewPlayer(), nullptr);
  }

  void WriteFile(const std::string& board_path, const std::string& bytes) {
    // Opening for output empties a file that exists already, so a test may reuse one name for
    // several contents. Writing by size keeps zero bytes.
    std::ofstream out(Host(board_path), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good());
  }

  // Little-endian u32 into a file at an offset.
  void Patch32(const std::string& board_path, uint64_t at, uint32_t v) {
    // Opening for both input and output keeps the rest of the file and fails if the file does not
    // exist.
    std::fstream f(Host(board_path), std::ios::in | std::ios::out | std::ios::binary);
    // Shifts fix the byte order whatever the host's own is: 4097 (0x1001) is written as 01 10 00
    // 00.
    char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    f.seekp(std::streamoff(at));
    f.write(b, 4);
    ASSERT_TRUE(f.good());
  }

  bbmedia::AviFileInfo Info(const std::string& board_path) {
    bbmedia::AviFileInfo info;
    EXPECT_EQ(bbmedia::ReadAviFile(Host(board_path), &info), 1);
    return info;
  }
};

TEST_F(InputTest, BadMediaRecordsAreRefused) {
  std::string path = Record(1, 1);
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* name;
    std::function<void(PVXPLAYER_MEDIA*)> edit;
    int result;
  };
  // Each edit is made to a fresh valid record, so there is one reason to refuse it. The path
  // without an end consists of slashes, so it passes for an absolute one and only the missing
  // terminator is wrong. The last case raises count without filling the second path.
  const Case cases[] = {
      {"count 5", [](PVXPLAYER_MEDIA* m) { m->count = 5; }, PVXPLAYER_ERR_INVALID},
      {"count -1", [](PVXPLAYER_MEDIA* m) { m->count = -1; }, PVXPLAYER_ERR_INVALID},
      {"no end in 64 bytes", [](PVXPLAYER_MEDIA* m) { memset(m->path[0], '/', sizeof m->path[0]); },
       PVXPLAYER_ERR_INVALID},
      {"relative path", [](PVXPLAYER_MEDIA* m) { snprintf(m->path[0], 64, "mnt/mmc/Normal/x.avi"); },
       PVXPLAYER_ERR_INVALID},
      {"empty path", [](PVXPLAYER_MEDIA* m) { m->path[0][0] = 0; }, PVXPLAYER_ERR_INVALID},
      {"empty second of two", [](PVXPLAYER_MEDIA* m) { m->count = 2; }, PVXPLAYER_ERR_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PVXPLAYER_MEDIA m = Media({path});
    c.edit(&m);
    EXPECT_EQ(PVXPLAYER_SetMedia(player_, &m), c.result);
    uint64_t ms;
    EXPECT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_ERR_STATE) << "no media kept";
  }
  EXPECT_EQ(PVXPLAYER_SetMedia(player_, nullptr), PVXPLAYER_ERR_INVALID);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  EXPECT_EQ(PVXPLAYER_Stop(player_, 1), PVXPLAYER_ERR_INVALID);
  // Seek on a stopped player gives a state error, so the play is started first to let the bad
  // second argument be the reason for the refusal.
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  EXPECT_EQ(PVXPLAYER_Seek(player_, 2, 100), PVXPLAYER_ERR_INVALID);
  PVXPLAYER_FRAME_REQUEST request = {};
  EXPECT_EQ(PVXPLAYER_ExtractFrame(player_, &request), PVXPLAYER_ERR_GENERAL);
}

TEST_F(InputTest, ANullHandleIsRefusedByEveryCall) {
  PVXPLAYER_HANDLE h = nullptr;
  // The other arguments are filled in properly, so that the null handle is what gets refused.
  PVXPLAYER_MEDIA m = Media({"/mnt/mmc/Normal/x.avi"});
  PVXPLAYER_MEDIA_INFO info;
  PVXPLAYER_DISPLAY display = {};
  PVXPLAYER_ZOOM zoom = {};
  uint64_t ms;
  EXPECT_EQ(PVXPLAYER_Deinit(h), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_SetMedia(h, &m), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_GetMediaInfo(h, 0, &info), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_Play(h), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_Pause(h), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_Resume(h), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_Stop(h, 0), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_Reset(h), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_Seek(h, 1, 0), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_Forward(h, 0), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_Rewind(h, 0), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_GetDuration(h, &ms), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_GetPlayPos(h, &ms), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_SetDisplay(h, &display), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_Zoom(h, &zoom), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_Capture(h, "/mnt/mmc/x.jpg", 70), PVXPLAYER_ERR_INVALID);
  // The reverse case: a good handle and no place for the answer. No media is set either, which
  // alone would give ERR_STATE, so the argument has to be checked before the state.
  EXPECT_EQ(PVXPLAYER_GetDuration(player_, nullptr), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, nullptr), PVXPLAYER_ERR_INVALID);
}

TEST_F(InputTest, FilesThatAreNoRecordingsAreRefused) {
  std::string whole = Record(1, 1);
  ASSERT_FALSE(whole.empty());
  std::ifstream in(Host(whole), std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as the
  // declaration of a function.
  std::string avi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(mkdir(Host("/mnt/mmc/Normal/folder.avi").c_str(), 0755), 0);
  // Opening a FIFO for reading normally blocks until a writer comes. A player that does so without
  // care would hang here instead of returning an error.
  ASSERT_EQ(mkfifo(Host("/mnt/mmc/Normal/fifo.avi").c_str(), 0644), 0);
  struct Case {
    const char* name;
    std::string bytes;  // written to the file; empty name: the path exists already
    std::string path;
  };
  // Twelve bytes hold "RIFF", the size and the form type, and no list after them.
  std::string riff_only = avi.substr(0, 12);
  std::string header_only = avi.substr(0, 400);
  // The JPEG start is given with its length of 11, because it contains zero bytes that would end a
  // plain C string early.
  const Case cases[] = {
      {"empty", "", "/mnt/mmc/Normal/empty.avi"},
      {"text", "this is no recording\n", "/mnt/mmc/Normal/text.avi"},
      {"RIFF header alone", riff_only, "/mnt/mmc/Normal/riff.avi"},
      {"cut in the header", header_only, "/mnt/mmc/Normal/header.avi"},
      {"a JPEG", std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11) + std::string(500, '\x55'),
       "/mnt/mmc/Normal/photo.avi"},
      {"folder", "", "/mnt/mmc/Normal/folder.avi"},
      {"FIFO", "", "/mnt/mmc/Normal/fifo.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st;
    // The folder and the FIFO were made above and must not be written to: opening the FIFO for
    // output would wait for a reader.
    if (stat(Host(c.path).c_str(), &st) != 0) WriteFile(c.path, c.bytes);
    // These paths exist, so the answer is ERR_GENERAL and not the ERR_IO of a missing file.
    EXPECT_EQ(SetMedia({c.path}), PVXPLAYER_ERR_GENERAL);
    EXPECT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_ERR_STATE);
  }
}

TEST_F(InputTest, StreamsOfAnUnplayableKindOrSizeAreRefused) {
  std::string whole = Record(2, 1);
  ASSERT_FALSE(whole.empty());
  bbmedia::AviFileInfo info = Info(whole);
  ASSERT_GE(info.streams.size(), 2u);
  // Stream 1's header: handler at 4, rate at 24; its format follows (size
  // at 40, compression at 16 of the format).
  uint64_t strh = info.streams[1].strh_offset, strf = strh + 56 + 8;
  struct Case {
    const char* name;
    uint64_t at;
    uint32_t value;
  };
  // strf is where the format's data starts: 56 bytes of stream header, then 8 for the id and size
  // of the format chunk. Width, height and compression lie 4, 8 and 16 bytes into it. Stream 0
  // stays good in these cases, so one unplayable stream is enough to refuse the file.
  const Case cases[] = {
      {"width 0", strf + 4, 0},
      {"width 4097", strf + 4, 4097},
      {"height 8192", strf + 8, 8192},
      {"not H.264", strf + 16, 0x47504a4d /* MJPG */},
      {"100000 frames a second", strh + 24, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case keeps the patches from adding up.
    std::string copy = Copy(whole);
    Patch32(copy, c.at, c.value);
    // The codec is named in two places. Both are changed, so that the handler does not go on
    // naming the old one.
    if (std::string(c.name) == "not H.264") Patch32(copy, strh + 4, c.value);
    EXPECT_EQ(SetMedia({copy}), PVXPLAYER_ERR_GENERAL);
  }
}

TEST_F(InputTest, MoreThanFourVideoStreamsPlayTheFirstFour) {
  std::string one = Record(1, 2);
  ASSERT_FALSE(one.empty());
  bbmedia::AviFileInfo info = Info(one);
  std::vector<std::vector<avikit::Bytes>> frames(1);
  for (const auto& c : info.chunks) {
    // The recording's other chunks are left out; just the coded pictures of stream 0 go into the
    // new file.
    if (c.id != "00dc") continue;
    std::vector<uint8_t> data;
    ASSERT_EQ(bbmedia::ReadAviChunk(Host(one), c, &data), 1);
    frames[0].push_back(data);
  }
  avikit::Layout layout;
  layout.channels = 5;
  layout.width = 640;
  layout.height = 360;
  avikit::Plan plan;
  plan.frames = 60;
  // The plan holds a pointer, so frames must live until Build has returned. Its single list serves
  // the five channels, which is why the tracks below are compared with the same codes.
  plan.realFrames = &frames;
  avikit::Image image = avikit::Build(layout, plan, /*close=*/true);
  std::string five = "/mnt/mmc/Normal/five_FO_N.avi";
  WriteFile(five, std::string(image.bytes.begin(), image.bytes.end()));

  ASSERT_EQ(SetMedia({five}), PVXPLAYER_OK);
  PVXPLAYER_MEDIA_INFO mi;
  ASSERT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &mi), PVXPLAYER_OK);
  EXPECT_EQ(mi.videoCount, 4);
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  int64_t first = FirstCode(one, 0);
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    std::vector<Entry> f = log_.Frames(t);
    ASSERT_EQ(f.size(), 60u);
    EXPECT_EQ(f[59].code, first + 59);
  }
  EXPECT_EQ(log_.Frames(4).size(), 0u);
}

TEST_F(InputTest, AnIndexWithoutKeyFlagsIsMendedFromThePictures) {
  std::string whole = Record(1, 2);
  ASSERT_FALSE(whole.empty());
  bbmedia::AviFileInfo info = Info(whole);
  ASSERT_TRUE(info.idx1);
  // idx1 entries: id, flags, offset, size; the flags cleared.
  uint64_t idx1 = info.movi_offset + 8 + info.movi_size;
  // idx1 is the position of the index chunk: 8 bytes of header, then 16 for each entry with the
  // flags 4 bytes in. The flags of entry 3 are thus at idx1 + 60. Entries of other streams are
  // cleared too.
  for (size_t i = 0; i < info.index.size(); ++i) Patch32(whole, idx1 + 8 + 16 * i + 4, 0);
  ASSERT_EQ(SetMedia({whole}), PVXPLAYER_OK);
  PVXPLAYER_MEDIA_INFO mi;
  ASSERT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &mi), PVXPLAYER_OK);
  // Two seconds with a key frame each second: frames 0 and 30, found although no entry is marked.
  EXPECT_EQ(mi.stream[0].keyFrames, 2);
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_EQ(PVXPLAYER_Seek(player_, 1, 1500), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  std::vector<Entry> after = log_.FramesAfterPos(0);
  ASSERT_FALSE(after.empty()) << "no POS, or no frame after it";
  // 1500 ms is frame 45. It can be shown correctly only if decoding starts at a true key frame,
  // here 30.
  EXPECT_EQ(after.front().index, 45);
  EXPECT_EQ(after.front().code, FirstCode(whole, 0) + 45);
}

TEST_F(InputTest, HeaderSizesThatAskForTooMuchAreNotTaken) {
  std::string whole = Record(1, 1);
  ASSERT_FALSE(whole.empty());
  bbmedia::AviFileInfo info = Info(whole);
  uint64_t strf_size = info.streams[0].strh_offset + 56 + 4;
  uint64_t idx1 = info.movi_offset + 8 + info.movi_size;
  struct Case {
    const char* name;
    uint64_t at;
    uint32_t value;
  };
  // The value is 16 short of 2^32, so adding a header or an offset to it in 32 bits can wrap to a
  // small number. The header list's size is at 16, after the 12 bytes of the RIFF header and the
  // list's own id.
  const Case cases[] = {
      {"format size", strf_size, 0xfffffff0u},
      {"index size", idx1 + 4, 0xfffffff0u},
      {"header list size", 16, 0xfffffff0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string copy = Copy(whole);
    Patch32(copy, c.at, c.value);
    // Both outcomes are accepted: a reader may pass over the bad size and play, or refuse the
    // file. The log is cleared before each play, since the EOS of an earlier case would satisfy
    // the wait.
    int r = SetMedia({copy});
    if (r == PVXPLAYER_OK) {
      // Still playable: then it plays to its end.
      log_.Clear();
      ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
      ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
    } else {
      EXPECT_EQ(r, PVXPLAYER_ERR_GENERAL);
    }
  }
}

TEST_F(InputTest, ContentNeverOpensAnotherFile) {
  std::string target = Record(1, 1);
  ASSERT_FALSE(target.empty());
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The watch is added after the recording is finished, so the recorder's own opens are not
  // reported.
  ASSERT_GE(inotify_add_watch(fd, Host(target).c_str(), IN_OPEN), 0);
  struct Case {
    const char* name;
    std::string text;
  };
  // The texts name the target by its full host path, so a reader that followed them would find the
  // file.
  const Case cases[] = {
      {"playlist", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + Host(target) + "\n#EXT-X-ENDLIST\n"},
      {"concat list", "ffconcat version 1.0\nfile '" + Host(target) + "'\n"},
      {"file URL", "file:" + Host(target) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("/mnt/mmc/Normal/list.avi", c.text);
    EXPECT_EQ(SetMedia({"/mnt/mmc/Normal/list.avi"}), PVXPLAYER_ERR_GENERAL);
    char buf[4096];
    // The descriptor does not block: with no event waiting, read returns -1 at once. A positive
    // count is at least one recorded open of the target.
    EXPECT_LE(read(fd, buf, sizeof buf), 0) << "the named file was opened";
  }
  close(fd);
}

}  // namespace
}  // namespace pvxtest

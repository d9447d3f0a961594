// The writer's file layout, checked by reading the bytes back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "bbmedia/avi_reader.h"
#include "bbmedia/avi_writer.h"
#include "bbmedia/result.h"
#include "board/host_file.h"
#include "test_support.h"

using namespace bbmedia;

namespace {

const std::string kBoardPath = "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp";

AviStreamSet TwoChannels() {
  AviStreamSet s;
  s.video = {{320, 240, 30}, {176, 144, 15}};
  s.data_rate = 20;
  s.max_bytes_per_sec = 123456;
  return s;
}

std::vector<uint8_t> Frame(bool key, size_t size, uint8_t fill) {
  std::vector<uint8_t> f(size, fill);
  const uint8_t start[5] = {0, 0, 0, 1, uint8_t(key ? 0x67 : 0x41)};
  memcpy(f.data(), start, std::min<size_t>(5, size));
  return f;
}

uint64_t FileSize(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Writes a short two-channel recording: odd and even chunk sizes, sound and
// data between the frames.
void WriteSample(AviWriter* w) {
  std::vector<uint8_t> audio(kAudioBlockBytes, 1), data(kDataSampleBytes, 2);
  ASSERT_EQ(w->WriteVideo(0, Frame(true, 1001, 7).data(), 1001, true), kOk);
  ASSERT_EQ(w->WriteVideo(1, Frame(true, 500, 8).data(), 500, true), kOk);
  ASSERT_EQ(w->WriteAudio(audio.data(), audio.size()), kOk);
  ASSERT_EQ(w->WriteData(data.data(), data.size()), kOk);
  ASSERT_EQ(w->WriteVideo(0, Frame(false, 33, 9).data(), 33, false), kOk);
  ASSERT_EQ(w->WriteVideo(0, Frame(false, 34, 9).data(), 34, false), kOk);
  ASSERT_EQ(w->WriteVideo(1, Frame(false, 35, 9).data(), 35, false), kOk);
  ASSERT_EQ(w->WriteAudio(audio.data(), 1600), kOk);
  ASSERT_EQ(w->WriteData(data.data(), data.size()), kOk);
}

class AviWriterTest : public ::testing::Test {
 protected:
  std::string Host(const std::string& name) { return dir_.path() + "/" + name; }
  bbtest::TempDir dir_;
};

TEST_F(AviWriterTest, ClosedFileHasTheRecordingLayout) {
  std::string host = Host("a.tmp");
  AviWriter w;
  ASSERT_EQ(w.Open(kBoardPath, host, TwoChannels(), 1 << 20), kOk);
  WriteSample(&w);
  ASSERT_EQ(w.Close(), kOk);

  AviFileInfo f;
  ASSERT_EQ(ReadAviFile(host, &f), 1);
  ASSERT_TRUE(f.riff);
  EXPECT_EQ((std::vector<std::string>{"LIST:hdrl", "LIST:movi", "idx1", "JUNK"}), f.top);
  EXPECT_TRUE(f.hdrl);
  // Main header: µs per frame of stream 00, max bytes/s, flags, frames of 00,
  // streams N + 2, size of channel 0.
  EXPECT_EQ(f.avih[0], 33333u);
  EXPECT_EQ(f.avih[1], 123456u);
  EXPECT_EQ(f.avih[3], kAviMainFlags);
  EXPECT_EQ(f.avih[4], 3u);
  EXPECT_EQ(f.avih[6], 4u);
  EXPECT_EQ(f.avih[7], 3200u);  // largest chunk
  EXPECT_EQ(f.avih[8], 320u);
  EXPECT_EQ(f.avih[9], 240u);

  ASSERT_EQ(f.streams.size(), 4u);
  struct Want {
    const char* type;
    const char* handler;
    uint32_t rate, length, sample_size;
  } want[] = {{"vids", "H264", 30, 3, 0},
              {"vids", "H264", 15, 2, 0},
              {"auds", nullptr, 16000, (3200 + 1600) / 2, 2},
              {"txts", nullptr, 20, 2, 0}};
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const AviStreamInfo& s = f.streams[k];
    EXPECT_EQ(s.type, want[k].type);
    if (k < 2) {
      EXPECT_EQ(s.handler, want[k].handler);
    }
    EXPECT_EQ(s.scale, 1u);
    EXPECT_EQ(s.rate, want[k].rate);
    EXPECT_EQ(s.start, 0u);
    EXPECT_EQ(s.length, want[k].length);
    EXPECT_EQ(s.quality, 0xFFFFFFFFu);
    EXPECT_EQ(s.sample_size, want[k].sample_size);
  }
  EXPECT_EQ(f.streams[0].rect[2], 320);
  EXPECT_EQ(f.streams[0].rect[3], 240);
  EXPECT_EQ(f.streams[1].rect[2], 176);
  ASSERT_EQ(f.streams[0].format.size(), 40u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f.streams[0].format[16]), 4), "H264");
  EXPECT_EQ(f.streams[0].format[14], 24);  // bits
  EXPECT_EQ(f.streams[2].buffer, 3200u);
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 1, 0, 0x80, 0x3e, 0, 0, 0, 0x7d, 0, 0, 2, 0, 16, 0}), f.streams[2].format);
  EXPECT_EQ(f.streams[3].buffer, 72u);
  EXPECT_TRUE(f.streams[3].format.empty());

  // Chunks in the order written, padded to even, the pad counted in movi.
  std::vector<std::string> ids;
  for (const auto& c : f.chunks) ids.push_back(c.id);
  EXPECT_EQ((std::vector<std::string>{"00dc", "01dc", "02wb", "03tx", "00dc", "00dc", "01dc", "02wb", "03tx"}), ids);
  std::ifstream in(host, std::ios::binary);
  for (size_t i = 0; i + 1 < f.chunks.size(); ++i) {
    const AviChunkInfo& c = f.chunks[i];
    EXPECT_EQ(f.chunks[i + 1].offset, c.offset + 8 + c.size + (c.size & 1)) << i;
    if (c.size & 1) {
      in.seekg(std::streamoff(c.offset + 8 + c.size));
      EXPECT_EQ(in.get(), 0) << "pad byte of chunk " << i;
    }
  }
  const AviChunkInfo& last = f.chunks.back();
  uint64_t movi_end = last.offset + 8 + last.size + (last.size & 1);
  EXPECT_EQ(f.movi_offset + 8 + f.movi_size, movi_end);

  // Index: absolute offsets of the chunk ids, key flags on key frames and on
  // every sound and data chunk.
  ASSERT_EQ(f.index.size(), f.chunks.size());
  uint32_t flags[] = {0x10, 0x10, 0x10, 0x10, 0, 0, 0, 0x10, 0x10};
  for (size_t i = 0; i < f.index.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.index[i].id, f.chunks[i].id);
    EXPECT_EQ(f.index[i].offset, f.chunks[i].offset);
    EXPECT_EQ(f.index[i].size, f.chunks[i].size);
    EXPECT_EQ(f.index[i].flags, flags[i]);
  }

  // Tail: the board path at RIFF size - 320, and the RIFF ends with it.
  ASSERT_TRUE(f.tail);
  EXPECT_EQ(f.tail_id, "JUNK");
  EXPECT_EQ(f.tail_size, 320u);
  EXPECT_EQ(f.tail_path, kBoardPath);
  EXPECT_EQ(f.tail_path.substr(f.tail_path.size() - 3), "tmp");
  for (size_t i = kBoardPath.size(); i < 320; ++i) ASSERT_EQ(f.tail_payload[i], 0) << i;
  EXPECT_EQ(uint64_t(f.riff_size) + 8, f.file_size);
  EXPECT_EQ(f.tail_offset + 328, f.file_size);
  EXPECT_FALSE(f.cover);
}

// A pre-allocated file is written in place; old bytes behind the tail are
// covered by a JUNK header only when more than 128 of them remain.
TEST_F(AviWriterTest, PreallocatedFileKeepsItsLengthAndCoversTheRest) {
  std::string plain = Host("plain.tmp");
  {
    AviWriter w;
    ASSERT_EQ(w.Open(kBoardPath, plain, TwoChannels(), 1 << 20), kOk);
    WriteSample(&w);
    ASSERT_EQ(w.Close(), kOk);
  }
  uint64_t tail_end = FileSize(plain);
  struct Case {
    uint64_t extra;
    bool cover;
  } cases[] = {{0, false}, {1, false}, {128, false}, {129, true}, {100000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    std::string host = Host("pre" + std::to_string(c.extra) + ".tmp");
    {
      std::ofstream out(host, std::ios::binary);
      std::string junk(size_t(tail_end + c.extra), 'x');
      out.write(junk.data(), std::streamsize(junk.size()));
    }
    AviWriter w;
    ASSERT_EQ(w.Open(kBoardPath, host, TwoChannels(), 1 << 20), kOk);
    EXPECT_TRUE(w.preallocated());
    EXPECT_EQ(w.limit(), int64_t(tail_end + c.extra));
    WriteSample(&w);
    ASSERT_EQ(w.Close(), kOk);
    EXPECT_EQ(FileSize(host), tail_end + c.extra);
    AviFileInfo f;
    ASSERT_EQ(ReadAviFile(host, &f), 1);
    EXPECT_EQ(uint64_t(f.riff_size) + 8, tail_end);
    EXPECT_EQ(f.tail_path, kBoardPath);
    EXPECT_EQ(f.index.size(), 9u);
    if (c.cover) {
      ASSERT_TRUE(f.cover);
      EXPECT_EQ(f.cover_id, "JUNK");
      EXPECT_EQ(f.cover_size, c.extra - 8);
    } else if (c.extra >= 8) {
      EXPECT_NE(f.cover_id, "JUNK");
    }
  }
}

// The size limit holds with index and tail: a chunk that would pass it is
// refused and nothing is written; the file still closes whole.
TEST_F(AviWriterTest, ChunkPastTheLimitIsRefused) {
  std::string host = Host("limit.tmp");
  AviWriter w;
  const int64_t limit = 64 * 1024;
  ASSERT_EQ(w.Open(kBoardPath, host, TwoChannels(), limit), kOk);
  std::vector<uint8_t> f = Frame(true, 4000, 1);
  int written = 0;
  while (w.Fits(f.size())) {
    ASSERT_EQ(w.WriteVideo(0, f.data(), f.size(), true), kOk);
    ++written;
  }
  int64_t before = w.size();
  EXPECT_EQ(w.WriteVideo(0, f.data(), f.size(), true), kErrGeneral);
  EXPECT_EQ(w.size(), before);
  ASSERT_EQ(w.Close(), kOk);
  EXPECT_LE(FileSize(host), uint64_t(limit));
  AviFileInfo info;
  ASSERT_EQ(ReadAviFile(host, &info), 1);
  EXPECT_EQ(int(info.index.size()), written);
  EXPECT_EQ(info.tail_path, kBoardPath);
}

TEST_F(AviWriterTest, BadInputIsRefusedAndNothingWritten) {
  AviStreamSet none;
  AviStreamSet five = TwoChannels();
  five.video.assign(5, {320, 240, 30});
  AviStreamSet zero_rate = TwoChannels();
  zero_rate.video[1].rate = 0;
  AviStreamSet zero_size = TwoChannels();
  zero_size.video[0].width = 0;
  for (const AviStreamSet* s : {&none, &five, &zero_rate, &zero_size}) {
    AviWriter w;
    EXPECT_EQ(w.Open(kBoardPath, Host("bad.tmp"), *s, 1 << 20), kErrInvalid);
    EXPECT_FALSE(w.is_open());
  }
  AviWriter w;
  EXPECT_EQ(w.WriteVideo(0, "x", 1, true), kErrState);
  ASSERT_EQ(w.Open(kBoardPath, Host("b.tmp"), TwoChannels(), 1 << 30), kOk);
  int64_t size = w.size();
  std::vector<uint8_t> f = Frame(true, 100, 1);
  EXPECT_EQ(w.WriteVideo(2, f.data(), f.size(), true), kErrInvalid);   // no such stream
  EXPECT_EQ(w.WriteVideo(-1, f.data(), f.size(), true), kErrInvalid);
  EXPECT_EQ(w.WriteVideo(0, f.data(), 0, true), kErrInvalid);
  std::vector<uint8_t> huge(kMaxChunkBytes + 1, 0);
  EXPECT_EQ(w.WriteVideo(0, huge.data(), huge.size(), true), kErrInvalid);
  EXPECT_EQ(w.size(), size);
  EXPECT_EQ(w.Close(), kOk);

  // Positions stay below 2 GiB whatever the limit asked for.
  AviWriter big;
  ASSERT_EQ(big.Open(kBoardPath, Host("big.tmp"), TwoChannels(), int64_t(3) << 30), kOk);
  EXPECT_EQ(big.limit(), kMaxFilePosition);
  big.Abort();
}

// A write the system refuses gives kErrIo with errno kept.
TEST_F(AviWriterTest, WriteFailureGivesIoErrorWithErrno) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  auto f = std::make_shared<std::vector<uint8_t>>(Frame(true, 100000, 1));
  for (bool owned : {false, true}) {
    SCOPED_TRACE(owned ? "owned chunks" : "copied chunks");
    AviWriter w;
    ASSERT_EQ(w.Open(kBoardPath, Host(owned ? "io-owned.tmp" : "io.tmp"), TwoChannels(), 1 << 30), kOk);
    struct rlimit lim = old;
    lim.rlim_cur = 1200 * 1024;  // inside the second block
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    std::shared_ptr<const void> owner;
    if (owned) owner = std::shared_ptr<const void>(f, f->data());
    int r = kOk;
    for (int i = 0; i < 40 && r == kOk; ++i) r = w.WriteVideo(0, f->data(), f->size(), true, owner);
    if (r == kOk) r = w.Close();
    int e = errno;
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r, kErrIo);
    EXPECT_EQ(e, EFBIG);
    EXPECT_EQ(w.last_errno(), EFBIG);
    w.Abort();
    owner.reset();
    EXPECT_EQ(f.use_count(), 1) << "the writer lets go of what it could not write";
  }
}

// A recording read from memory reads as the file does, closed or cut.
TEST_F(AviWriterTest, BytesReadAsTheFile) {
  for (bool close : {true, false}) {
    std::string host = Host(close ? "closed.tmp" : "aborted.tmp");
    AviWriter w;
    ASSERT_EQ(w.Open(kBoardPath, host, TwoChannels(), 1 << 20), kOk);
    WriteSample(&w);
    if (close) {
      ASSERT_EQ(w.Close(), kOk);
    } else {
      w.Abort();
    }
    std::string text = HostFileText(host);
    AviFileInfo a, b;
    ASSERT_EQ(ReadAviFile(host, &a), 1);
    ReadAviBytes(std::vector<uint8_t>(text.begin(), text.end()), &b);
    EXPECT_EQ(a.top, b.top) << close;
    ASSERT_EQ(a.top_chunks.size(), b.top_chunks.size()) << close;
    for (size_t i = 0; i < a.top_chunks.size(); ++i) EXPECT_EQ(a.top_chunks[i].offset, b.top_chunks[i].offset);
    EXPECT_EQ(a.avih_offset, b.avih_offset);
    EXPECT_EQ(a.streams.size(), b.streams.size());
    ASSERT_EQ(a.chunks.size(), b.chunks.size());
    for (size_t i = 0; i < a.chunks.size(); ++i) EXPECT_EQ(a.chunks[i].offset, b.chunks[i].offset);
    EXPECT_EQ(a.index.size(), b.index.size());
    EXPECT_EQ(a.tail, b.tail);
    EXPECT_EQ(a.tail_payload, b.tail_payload);
    EXPECT_EQ(a.movi_cut, b.movi_cut);
  }
}

// Abort leaves what a power cut leaves: the whole header list and the movie
// list's header, sizes 0, no index, no tail.
TEST_F(AviWriterTest, AbortLeavesHeaderAndChunksOnly) {
  std::string host = Host("cut.tmp");
  AviWriter w;
  ASSERT_EQ(w.Open(kBoardPath, host, TwoChannels(), 1 << 20), kOk);
  WriteSample(&w);
  w.Abort();
  AviFileInfo f;
  ASSERT_EQ(ReadAviFile(host, &f), 1);
  EXPECT_TRUE(f.riff);
  EXPECT_EQ(f.riff_size, 0u);
  EXPECT_TRUE(f.hdrl);
  EXPECT_EQ(f.streams.size(), 4u);
  EXPECT_EQ(f.avih[3], kAviMainFlags);
  EXPECT_TRUE(f.movi);
  EXPECT_EQ(f.movi_size, 0u);
  EXPECT_EQ(f.chunks.size(), 9u);
  EXPECT_FALSE(f.idx1);
  EXPECT_FALSE(f.tail);
}

// Small chunks wait in the writer's block, but not for long: a chunk written
// a second after the oldest one sends them all to the file, so that a crash
// of the process loses little of a recording at a low bit rate.
TEST_F(AviWriterTest, HeldBytesGoOutAfterASecond) {
  std::string host = Host("slow.tmp");
  AviWriter w;
  ASSERT_EQ(w.Open(kBoardPath, host, TwoChannels(), 1 << 20), kOk);
  uint64_t header = FileSize(host);
  std::vector<uint8_t> data(kDataSampleBytes, 2);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(w.WriteVideo(0, Frame(true, 1001, 7).data(), 1001, true), kOk);
  EXPECT_EQ(FileSize(host), header) << "held in the block";
  while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(1100)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(w.WriteData(data.data(), data.size()), kOk);
  EXPECT_EQ(FileSize(host), uint64_t(w.size()));
  w.Abort();
}

// Chunks handed over with their owner are written where they are, not
// copied: the file is the same, across the blocks of the writer, and the
// writer lets go of every owner once the bytes are in the file.
TEST_F(AviWriterTest, OwnedChunksMakeTheSameFile) {
  std::vector<std::shared_ptr<std::vector<uint8_t>>> chunks;
  for (int i = 0; i < 60; ++i)
    chunks.push_back(std::make_shared<std::vector<uint8_t>>(Frame(i % 20 == 0, size_t(3000 + 7919 * i % 90000), uint8_t(i))));
  std::string text[2];
  for (int owned = 0; owned < 2; ++owned) {
    std::string host = Host(owned ? "owned.tmp" : "copied.tmp");
    AviWriter w;
    ASSERT_EQ(w.Open(kBoardPath, host, TwoChannels(), 1 << 26), kOk);
    for (int i = 0; i < 60; ++i) {
      const std::vector<uint8_t>& c = *chunks[size_t(i)];
      std::shared_ptr<const void> owner;
      if (owned) owner = std::shared_ptr<const void>(chunks[size_t(i)], c.data());
      if (i % 3 == 2) {
        ASSERT_EQ(w.WriteAudio(c.data(), c.size(), owner), kOk);
      } else {
        ASSERT_EQ(w.WriteVideo(i % 3, c.data(), c.size(), i % 20 == 0, owner), kOk);
      }
    }
    EXPECT_GT(w.size(), 2 * 1024 * 1024);
    ASSERT_EQ(w.Close(), kOk);
    for (const auto& c : chunks) EXPECT_EQ(c.use_count(), 1);
    text[owned] = HostFileText(host);
  }
  EXPECT_EQ(text[0].size(), text[1].size());
  EXPECT_TRUE(text[0] == text[1]);
}

}  // namespace

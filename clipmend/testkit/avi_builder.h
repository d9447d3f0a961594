// Builds recordings in the layout the recorder's writer produces: complete
// files, files as a power cut leaves them, and pre-allocated files with old
// data behind. Used by the tests and the benchmark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace avikit {

using Bytes = std::vector<uint8_t>;

// Where the builder's bytes go.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Append(const void* data, size_t n) = 0;
  virtual void WriteAt(int64_t pos, const void* data, size_t n) = 0;
  virtual int64_t Size() const = 0;
};

class MemorySink : public Sink {
 public:
  void Append(const void* data, size_t n) override;
  void WriteAt(int64_t pos, const void* data, size_t n) override;
  int64_t Size() const override { return static_cast<int64_t>(bytes.size()); }
  Bytes bytes;
};

// Writes through a buffered stream the caller opened for writing ("wb").
class FileSink : public Sink {
 public:
  explicit FileSink(FILE* fp);
  void Append(const void* data, size_t n) override;
  void WriteAt(int64_t pos, const void* data, size_t n) override;
  int64_t Size() const override { return size_; }
  bool failed() const { return failed_; }

 private:
  FILE* fp_;
  int64_t size_ = 0;
  bool failed_ = false;
};

struct Layout {
  int channels = 2;
  int width = 1280;
  int height = 720;
  int fps = 30;
  std::string logicalPath = "/mnt/mmc/Normal/20240101-120000s_FO_N.tmp";
  uint32_t avihFlags = 0x110;  // as written at open
  bool audio = true;
  bool data = true;
};

// One chunk of the movie list as written.
struct ChunkInfo {
  std::string id;
  int64_t pos = 0;  // of its id
  uint32_t size = 0;
  bool key = false;  // idx1 flag 0x10
  int64_t timeMs = 0;
};

class AviWriter {
 public:
  AviWriter(const Layout& layout, Sink* sink);

  // RIFF header (size 0), the whole header list, "LIST" (size 0) "movi".
  void Open();
  void Video(int channel, const uint8_t* data, size_t n, bool key, int64_t timeMs = 0);
  void Audio(const uint8_t* data, size_t n, int64_t timeMs = 0);
  void Data(const uint8_t* data, size_t n, int64_t timeMs = 0);
  // Lengths, movie list size, idx1, tail and RIFF size.
  void Close();

  const std::vector<ChunkInfo>& chunks() const { return chunks_; }
  int64_t moviListPos() const { return moviListPos_; }
  int64_t idx1Pos() const { return idx1Pos_; }
  int64_t tailPos() const { return tailPos_; }
  int64_t tailEnd() const { return tailEnd_; }
  // Header positions (data of avih and of each strh, in stream order).
  int64_t avihPos() const { return avihPos_; }
  const std::vector<int64_t>& strhPos() const { return strhPos_; }

 private:
  void Chunk(const std::string& id, const uint8_t* data, size_t n, bool key, int64_t timeMs);
  void Put32(uint32_t v);
  void Put16(uint16_t v);
  void Code(const char* c);
  void Patch32(int64_t pos, uint32_t v);

  Layout layout_;
  Sink* sink_;
  std::vector<ChunkInfo> chunks_;
  std::vector<int> videoFrames_;
  uint64_t audioBytes_ = 0;
  uint32_t dataSamples_ = 0;
  int64_t avihPos_ = 0;
  std::vector<int64_t> strhPos_;
  int64_t moviListPos_ = 0;
  int64_t idx1Pos_ = 0;
  int64_t tailPos_ = 0;
  int64_t tailEnd_ = 0;
};

// What a recording holds: frame sizes and cadence of the synthetic streams.
struct Plan {
  int frames = 30;        // per channel
  int gop = 30;           // a key frame every gop frames
  uint32_t keyBytes = 1500;
  uint32_t frameBytes = 300;
  int jitterPercent = 20;  // sizes vary by up to this much
  uint32_t audioBytes = 3200;  // every 100 ms
  uint32_t dataBytes = 72;     // every 50 ms: one data sample
  uint32_t seed = 1;
  bool h265 = false;  // key frames begin with a video parameter set
  // Real coded frames per channel (used in order, cycling), in place of
  // synthetic ones; a frame is a key frame when it begins with an SPS.
  const std::vector<std::vector<Bytes>>* realFrames = nullptr;
  // Real frames grow to the plan's sizes with a filler NAL unit behind them.
  bool padRealFrames = false;
};

// Writes the plan's chunks in time order (video first at equal times).
void WriteRecording(AviWriter* w, const Layout& layout, const Plan& plan);

// A recording in memory, closed or as written so far (open: no index, no
// tail, RIFF and movie list sizes 0).
struct Image {
  Bytes bytes;
  std::vector<ChunkInfo> chunks;
  int64_t moviListPos = 0;
  int64_t idx1Pos = 0;
  int64_t tailPos = 0;
  int64_t tailEnd = 0;
  int64_t avihPos = 0;
  std::vector<int64_t> strhPos;
};
Image Build(const Layout& layout, const Plan& plan, bool close);

// Old data of a reused file: zeros, seeded random bytes.
enum class OldData { kZeros, kRandom };
// The image in a pre-allocated file of total bytes, old data behind.
Bytes Preallocated(const Bytes& image, size_t total, OldData old, uint32_t seed = 7);

// Seeded random bytes.
Bytes RandomBytes(size_t n, uint32_t seed);

// A complete H.264 access unit of a key frame / another frame (synthetic).
bool IsKeyFrameStart(const uint8_t* data, size_t n);

// Splits an H.264 Annex B byte stream into access units (one per frame).
std::vector<Bytes> SplitAccessUnits(const Bytes& stream);

}  // namespace avikit

// The recording writer: one AVI file holding N H.264 video streams (00..),
// one PCM sound stream (N) and one data stream (N + 1).
//
// The header list is written whole when the file opens, with lengths 0; the
// chunks follow in the order they are given; Close writes the index, the
// 328-byte tail chunk that names the file by its board path, and the sizes
// and lengths. Abort leaves the file as a power cut would: header and chunks,
// no index, no tail, RIFF and movie list sizes 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bbmedia {

constexpr int kMaxVideoStreams = 4;
constexpr size_t kMaxChunkBytes = 5u * 1024 * 1024;        // larger chunks are refused
constexpr int64_t kMaxFilePosition = int64_t(1) << 31;     // recordings stay below 2 GiB
constexpr uint32_t kAviMainFlags = 0x110;                  // has index, interleaved
constexpr uint32_t kAviKeyFlag = 0x10;
constexpr int kAviTailPayload = 320;
constexpr int kAviTailBytes = 8 + kAviTailPayload;
constexpr int kAviTailPathBytes = 256;
constexpr int kAviCoverThreshold = 128;  // more old bytes than this behind the tail get a JUNK header
constexpr int kAudioRate = 16000;        // mono, 16 bits
constexpr int kAudioBlockBytes = 3200;   // 100 ms
constexpr int kDataSampleBytes = 72;

struct AviVideoStream {
  int width = 0;
  int height = 0;
  int rate = 0;  // frames per second in the header (time-lapse: the play rate)
};

struct AviStreamSet {
  std::vector<AviVideoStream> video;  // 1 to 4, channel order
  int data_rate = 20;                 // samples per second in the header
  uint32_t max_bytes_per_sec = 0;
};

class AviWriter {
 public:
  AviWriter() = default;
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // board_path: the path the tail keeps; host_path: the file to write. An
  // existing file with data (pre-allocated) is written in place and its
  // length is the hard limit; else size_limit is. 0, or kErrInvalid,
  // kErrState, kErrIo (errno kept), kErrGeneral (the header does not fit).
  int Open(const std::string& board_path, const std::string& host_path, const AviStreamSet& streams,
           int64_t size_limit);

  // One chunk each. kErrInvalid for an unknown stream, an empty chunk or one
  // above 5 MiB; kErrGeneral when it would pass the size limit (nothing is
  // written: the caller cuts before); kErrIo on a write failure. The data is
  // copied, unless an owner comes with it: then the writer keeps the owner
  // (and the data unchanged in place) until the bytes are in the file.
  int WriteVideo(int stream, const void* data, size_t size, bool key,
                 const std::shared_ptr<const void>& owner = nullptr);
  int WriteAudio(const void* data, size_t size, const std::shared_ptr<const void>& owner = nullptr);
  int WriteData(const void* data, size_t size, const std::shared_ptr<const void>& owner = nullptr);

  // Whether a chunk of this size still fits, index and tail included.
  bool Fits(size_t size) const;

  int Close();
  void Abort();

  bool is_open() const { return fd_ >= 0; }
  int64_t size() const { return pos_; }
  int64_t limit() const { return limit_; }
  bool preallocated() const { return prealloc_length_ > 0; }
  int last_errno() const { return errno_; }
  uint32_t video_frames(int stream) const { return video_frames_[stream]; }
  uint64_t audio_bytes() const { return audio_bytes_; }
  uint32_t data_samples() const { return data_samples_; }
  const std::string& board_path() const { return board_path_; }

 private:
  struct IndexEntry {
    uint32_t id;
    uint32_t flags;
    uint32_t offset;
    uint32_t size;
  };

  // Bytes on their way to the file: in buf_ (data null) or the caller's,
  // kept by owner.
  struct Piece {
    const uint8_t* data;
    size_t offset;
    size_t size;
    std::shared_ptr<const void> owner;
  };

  int WriteChunk(uint32_t id, const void* data, size_t size, uint32_t flags,
                 const std::shared_ptr<const void>& owner);
  int Append(const void* data, size_t size, const std::shared_ptr<const void>& owner = nullptr);
  int Flush();
  int WriteAt(int64_t offset, const void* data, size_t size);
  int Fail(const char* what);
  void Release();
  void Reset();
  int64_t Reserve(size_t entries) const;

  int fd_ = -1;
  std::string board_path_;
  std::string host_path_;
  AviStreamSet streams_;
  int64_t limit_ = 0;
  int64_t prealloc_length_ = 0;
  int64_t pos_ = 0;          // logical end, buffered bytes included
  int64_t flushed_ = 0;      // bytes handed to the kernel
  int64_t movi_pos_ = 0;     // offset of the movie list's "LIST"
  int64_t avih_pos_ = 0;     // offset of the main header's data
  std::vector<int64_t> strh_pos_;  // offsets of the stream headers' data
  std::vector<uint8_t> buf_;     // copied bytes of the block
  std::vector<Piece> pieces_;    // the block in file order
  int64_t held_since_ns_ = 0;    // monotonic time of its oldest byte
  std::vector<IndexEntry> index_;
  uint32_t video_frames_[kMaxVideoStreams] = {};
  uint32_t video_max_chunk_[kMaxVideoStreams] = {};
  uint64_t audio_bytes_ = 0;
  uint32_t data_samples_ = 0;
  uint32_t max_chunk_ = 0;
  int errno_ = 0;
};

}  // namespace bbmedia

// One recording opened for play: libavformat's AVI demuxer on a descriptor
// opened through the board layer (no protocol, no other file), and what the
// file's chunks say about its streams.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libpvxplayer/libpvxplayer.h"

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVCodecParameters;

namespace pvxplayer {

struct VideoStream {
  int av_index = 0;   // stream number in the file ("00dc" is 0)
  int codec_id = 0;   // AVCodecID: H.264 or H.265
  uint32_t fourcc = 0;
  int width = 0;
  int height = 0;
  int64_t num = 1;    // seconds per frame: num / den
  int64_t den = 1;
  int64_t frames = 0; // whole frames in the file
  int64_t keys = 0;

  // Media time of frame index (ns), and the first index at or after t.
  int64_t FrameNs(int64_t index) const;
  int64_t FirstIndexAt(int64_t t_ns) const;
  int64_t DurationMs() const { return FrameNs(frames) / 1000000; }
};

class MediaFile {
 public:
  MediaFile() = default;
  ~MediaFile();
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;

  // Opens the file at a board path, taking its first four video streams.
  // 0, or a negative result (logged).
  int Open(const std::string& board_path);
  // Only the first count taken video streams are read for play.
  void SetPlayed(int count);

  const std::string& path() const { return path_; }
  const std::vector<VideoStream>& video() const { return video_; }
  const AVCodecParameters* codecpar(int video_stream) const;
  // The taken video stream of a stream number, or -1.
  int VideoOf(int av_index) const;
  void FillInfo(int index, PVXPLAYER_MEDIA_INFO* info) const;

  // The next packet of a taken video stream (the other streams are skipped):
  // 0, AVERROR_EOF, or another AVERROR on a read failure.
  int ReadPacket(AVPacket* pkt);
  // Positions the demuxer at the key frame at or before frame index of a
  // taken video stream (the other streams follow). 0 or an AVERROR.
  int SeekTo(int video_stream, int64_t index);

 private:
  static int ReadIo(void* opaque, uint8_t* buf, int size);
  static int64_t SeekIo(void* opaque, int64_t offset, int whence);
  int MeasureChunks(const std::string& host_path);
  int OpenDemuxer();
  int TakeStreams();
  void Close();

  std::string path_;
  int fd_ = -1;
  int64_t size_ = 0;
  int64_t io_pos_ = 0;
  AVFormatContext* fmt_ = nullptr;
  AVIOContext* pb_ = nullptr;
  bool indexed_ = false;  // the file has its index

  // From the chunks, by stream number.
  struct ChunkStream {
    std::string type;   // "vids", "auds", "txts"
    int64_t chunks = 0; // whole chunks
    int64_t bytes = 0;
    std::vector<uint8_t> format;  // strf
    std::vector<std::pair<int64_t, int64_t>> at;  // video: offset of each whole chunk's id, data size
  };
  std::vector<ChunkStream> chunk_streams_;

  std::vector<VideoStream> video_;
  int audio_stream_ = -1;
  int64_t audio_bytes_ = 0;
  int audio_rate_ = 0, audio_channels_ = 0, audio_bits_ = 0, audio_byte_rate_ = 0;
};

}  // namespace pvxplayer

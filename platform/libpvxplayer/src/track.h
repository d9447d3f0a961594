// Decoding for play: a Source reads one file's packets and hands each to the
// Track of its video stream; a Track decodes its packets with libavcodec and
// gives out its frames in order, known by their index in the stream.
//
// Frame threads hold frames back, so a frame is always known by the index
// carried through the decoder (its pts), never by how many came out. A
// damaged chunk makes the track skip to the next key frame.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "media_file.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace pvxplayer {

// (negative result, what failed): a read or decode failure during play.
using ErrorFn = std::function<void(int code, const char* what)>;

class Source;

class Track {
 public:
  Track(MediaFile* file, int video_stream);
  ~Track();
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  // Opens the decoder with this many threads. 0 or a negative result.
  int Open(int threads);

  // For a seek: what is in flight is dropped, the track waits for a key
  // frame, and frames before first_index are decoded but not given out.
  void Restart(int64_t first_index);

  // A packet of this track from the source (taken over), or the end of the
  // file's packets.
  void Push(AVPacket* pkt);
  void InputEnded();

  // Decodes until the next frame to give out: true with it in frame(),
  // false when the track has ended.
  bool Next(Source* source, const ErrorFn& on_error);
  bool has_frame() const { return has_frame_; }
  bool ended() const { return ended_; }
  const AVFrame* frame() const { return frame_; }
  int64_t frame_index() const { return frame_index_; }
  // Lets go of the frame given out.
  void Release();

  const VideoStream& stream() const { return file_->video()[size_t(video_stream_)]; }
  int video_stream() const { return video_stream_; }
  // Media time where the track ends: behind its last frame.
  int64_t EndNs() const { return stream().FrameNs(end_index_); }
  uint64_t errors() const { return errors_; }

 private:
  // A read of the decoder failed (in_output: on a frame leaving it).
  void Fail(bool in_output, const char* what, const ErrorFn& on_error);
  void ClearQueue();

  MediaFile* file_;
  int video_stream_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::deque<AVPacket*> queue_;
  std::deque<int64_t> sent_;  // indexes of the packets in the decoder, in order
  bool need_key_ = true;
  bool input_ended_ = false;  // no packet comes any more
  bool draining_ = false;     // the decoder was told the input ended
  bool recovering_ = false;   // draining after a failure
  bool drop_drained_ = false; // frames still coming out hang on the failed one
  bool ended_ = false;
  bool has_frame_ = false;
  int64_t first_index_ = 0;
  int64_t frame_index_ = -1;
  int64_t end_index_ = 0;
  uint64_t errors_ = 0;
  bool overflow_logged_ = false;
};

// The packets of one file for its tracks.
class Source {
 public:
  explicit Source(MediaFile* file);
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  void Attach(Track* track) { tracks_.push_back(track); }
  MediaFile* file() const { return file_; }

  // Positions every track of the file at media time t_ns. 0, or a negative
  // result when the demuxer cannot seek (the tracks then end).
  int Seek(int64_t t_ns, const ErrorFn& on_error);
  // Reads one packet and hands it to its track. false when the file's
  // packets have ended (each track was told).
  bool ReadMore(const ErrorFn& on_error);

 private:
  void EndAll();

  MediaFile* file_;
  std::vector<Track*> tracks_;
  AVPacket* pkt_ = nullptr;
  bool ended_ = false;
};

}  // namespace pvxplayer

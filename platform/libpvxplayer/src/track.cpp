#include "track.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>

#include "key_frame.h"
#include "player_log.h"

namespace pvxplayer {
namespace {

// Packets waiting for a track whose file runs ahead of it in another stream.
constexpr size_t kMaxQueue = 1024;
// Failures in a row, without a picture between, after which a track ends.
constexpr int kMaxFailures = 1000;

}  // namespace

Track::Track(MediaFile* file, int video_stream) : file_(file), video_stream_(video_stream) {}

Track::~Track() {
  ClearQueue();
  av_frame_free(&frame_);
  avcodec_free_context(&ctx_);
}

int Track::Open(int threads) {
  const VideoStream& v = stream();
  const AVCodec* codec = avcodec_find_decoder(AVCodecID(v.codec_id));
  if (codec) ctx_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  if (!ctx_ || !frame_ || avcodec_parameters_to_context(ctx_, file_->codecpar(video_stream_)) < 0) {
    kPlayerLog.Print(-1, "Track: no decoder for %s stream %d\n", file_->path().c_str(), v.av_index);
    return PVXPLAYER_ERR_GENERAL;
  }
  ctx_->pkt_timebase = AVRational{int(v.num), int(v.den)};
  ctx_->thread_count = std::max(1, threads);
  ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // A damaged chunk is an error, not a concealed picture.
  ctx_->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
  int r = avcodec_open2(ctx_, codec, nullptr);
  if (r < 0) {
    kPlayerLog.Print(-1, "Track: the decoder of %s stream %d does not open (%d)\n", file_->path().c_str(),
                     v.av_index, r);
    return PVXPLAYER_ERR_GENERAL;
  }
  return PVXPLAYER_OK;
}

void Track::ClearQueue() {
  for (AVPacket* p : queue_) av_packet_free(&p);
  queue_.clear();
}

void Track::Release() {
  if (frame_) av_frame_unref(frame_);
  has_frame_ = false;
}

void Track::Restart(int64_t first_index) {
  if (ctx_) avcodec_flush_buffers(ctx_);
  sent_.clear();
  ClearQueue();
  Release();
  need_key_ = true;
  draining_ = recovering_ = drop_drained_ = false;
  ended_ = false;
  first_index_ = first_index;
  frame_index_ = -1;
  end_index_ = first_index;
  input_ended_ = first_index >= stream().frames;
}

void Track::Push(AVPacket* pkt) {
  int64_t index = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (input_ended_ || index == AV_NOPTS_VALUE || index < 0) {
    av_packet_free(&pkt);
    return;
  }
  // A cut file's last chunk may be partial: only whole frames are played.
  if (index >= stream().frames) {
    av_packet_free(&pkt);
    InputEnded();
    return;
  }
  end_index_ = std::max(end_index_, index + 1);
  pkt->pts = pkt->dts = index;
  if (queue_.size() >= kMaxQueue) {
    if (!overflow_logged_)
      kPlayerLog.Print(-1, "Track: %s stream %d runs far behind its file; packets dropped\n", file_->path().c_str(),
                       stream().av_index);
    overflow_logged_ = true;
    ClearQueue();
    need_key_ = true;
  }
  queue_.push_back(pkt);
}

void Track::InputEnded() { input_ended_ = true; }

void Track::Fail(bool in_output, const char* what, const ErrorFn& on_error) {
  // Frames that leave the decoder after a failed one hang on it.
  if (in_output) drop_drained_ = true;
  if (recovering_) return;  // the same damage
  recovering_ = true;
  ++errors_;
  if (on_error) on_error(PVXPLAYER_ERR_GENERAL, what);
  need_key_ = true;
  // Frame threads report a failure while earlier frames are still in
  // flight: those are drained and given out, not flushed away.
  if (!draining_) {
    avcodec_send_packet(ctx_, nullptr);
    draining_ = true;
  }
}

bool Track::Next(Source* source, const ErrorFn& on_error) {
  if (has_frame_) return true;
  if (ended_) return false;
  for (int failures = 0;;) {
    int r = avcodec_receive_frame(ctx_, frame_);
    if (r == 0) {
      if (frame_->decode_error_flags || (frame_->flags & AV_FRAME_FLAG_CORRUPT)) {
        av_frame_unref(frame_);
        Fail(true, "a damaged picture", on_error);
        continue;
      }
      int64_t index = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_index_ + 1;
      // Every packet sent gives one frame, in order. One that did not come
      // out failed, and those behind it hang on it, whenever the decoder
      // says so.
      bool missing = !sent_.empty() && index > sent_.front();
      while (!sent_.empty() && sent_.front() <= index) sent_.pop_front();
      if (missing) Fail(true, "decoding", on_error);
      if ((recovering_ && drop_drained_) || index < first_index_) {
        av_frame_unref(frame_);
        continue;
      }
      frame_index_ = index;
      end_index_ = std::max(end_index_, index + 1);
      has_frame_ = true;
      return true;
    }
    if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && draining_)) {
      if (recovering_) {
        // Drained after a failure: go on from the next key frame.
        avcodec_flush_buffers(ctx_);
        sent_.clear();
        recovering_ = drop_drained_ = draining_ = false;
        continue;
      }
      ended_ = true;
      return false;
    }
    if (r != AVERROR(EAGAIN)) {
      if (++failures > kMaxFailures) {
        kPlayerLog.Print(-1, "Track: the decoder of %s stream %d fails on and on; the track ends\n",
                         file_->path().c_str(), stream().av_index);
        ended_ = true;
        return false;
      }
      Fail(true, "decoding", on_error);
      continue;
    }
    if (!queue_.empty()) {
      AVPacket* p = queue_.front();
      queue_.pop_front();
      // After a seek or a damaged chunk, decoding starts again at a key frame.
      if (need_key_ && !IsKeyFrame(stream().codec_id, p->data, size_t(p->size))) {
        av_packet_free(&p);
        continue;
      }
      need_key_ = false;
      r = avcodec_send_packet(ctx_, p);
      if (r == AVERROR(EAGAIN) && ++failures <= kMaxFailures) {
        queue_.push_front(p);
        continue;
      }
      if (r == 0) sent_.push_back(p->pts);
      av_packet_free(&p);
      if (r < 0) Fail(false, "decoding", on_error);
      continue;
    }
    if (input_ended_) {
      avcodec_send_packet(ctx_, nullptr);
      draining_ = true;
      continue;
    }
    source->ReadMore(on_error);
  }
}

Source::Source(MediaFile* file) : file_(file), pkt_(av_packet_alloc()) {}

Source::~Source() { av_packet_free(&pkt_); }

void Source::EndAll() {
  ended_ = true;
  for (Track* t : tracks_) t->InputEnded();
}

int Source::Seek(int64_t t_ns, const ErrorFn& on_error) {
  ended_ = false;
  for (Track* t : tracks_) t->Restart(t->stream().FirstIndexAt(t_ns));
  const Track* first = tracks_.front();
  int64_t index = std::min(first->stream().FirstIndexAt(t_ns), first->stream().frames - 1);
  int r = file_->SeekTo(first->video_stream(), index);
  if (r < 0) {
    if (on_error) on_error(PVXPLAYER_ERR_GENERAL, "seeking");
    EndAll();
    return PVXPLAYER_ERR_GENERAL;
  }
  return PVXPLAYER_OK;
}

bool Source::ReadMore(const ErrorFn& on_error) {
  if (ended_ || !pkt_) {
    EndAll();
    return false;
  }
  int r = file_->ReadPacket(pkt_);
  if (r == AVERROR_EOF) {
    EndAll();
    return false;
  }
  if (r < 0) {
    kPlayerLog.Print(-1, "Source: reading %s failed (%d)\n", file_->path().c_str(), r);
    if (on_error) on_error(PVXPLAYER_ERR_IO, "reading");
    EndAll();
    return false;
  }
  int vs = file_->VideoOf(pkt_->stream_index);
  for (Track* t : tracks_) {
    if (t->video_stream() != vs) continue;
    AVPacket* p = av_packet_alloc();
    if (!p) break;
    av_packet_move_ref(p, pkt_);
    t->Push(p);
    return true;
  }
  av_packet_unref(pkt_);
  return true;
}

}  // namespace pvxplayer

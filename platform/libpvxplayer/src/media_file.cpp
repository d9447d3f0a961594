/*
 * Reads an AVI recording in two passes: bbmedia lists the chunks, then FFmpeg demuxes the same
 * file through the read and seek callbacks here. The two views are paired stream by stream, and
 * the chunk list serves to correct the key frame marks in FFmpeg's index. Open runs these steps in
 * order and closes everything if one fails; packets, seeks and stream parameters need a successful
 * Open. The callbacks keep their own position in io_pos_, so probing chunks on the same descriptor
 * does not disturb the demuxer.
 */
#include "media_file.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bbmedia/avi_reader.h"
#include "board/board.h"
#include "board/board_file.h"
#include "key_frame.h"
#include "player_log.h"

namespace pvxplayer {
namespace {

constexpr int kIoBuffer = 64 * 1024;
constexpr int kKeyProbeBytes = 64;
constexpr int64_t kSecondNs = 1000000000;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a signed
// int.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Chunk ids "NNxx": the stream number, or -1.
int StreamNumber(const std::string& id) {
  // "01wb" gives 1; "ix00" gives -1, as its first two characters are no digits.
  if (id.size() != 4 || id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return -1;
  return (id[0] - '0') * 10 + (id[1] - '0');
}

// Nested opens (playlists, references to other files or URLs) are never
// allowed, whatever the file holds.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
  kPlayerLog.Print(-1, "MediaFile: the file asks to open %s: refused\n", url ? url : "(null)");
  return AVERROR(EPERM);
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// Start time of a frame, rounded down. One frame lasts num/den seconds, so at 1/25 frame 10 starts
// at 400000000 ns. The product is taken in 128 bits because it can pass 64; den is above 0 for the
// streams TakeStreams keeps.
int64_t VideoStream::FrameNs(int64_t index) const {
  return int64_t(__int128(index) * num * kSecondNs / den);
}

// The first frame that starts at or after t_ns, by rounding up. At 1/25 a frame lasts 40000000 ns:
// that time gives 1, and one nanosecond more gives 2.
int64_t VideoStream::FirstIndexAt(int64_t t_ns) const {
  if (t_ns <= 0) return 0;
  __int128 d = __int128(num) * kSecondNs;
  return int64_t((__int128(t_ns) * den + d - 1) / d);
}

MediaFile::~MediaFile() { Close(); }

// The demuxer goes first, as it reads through pb_, and the descriptor last. With custom I/O FFmpeg
// leaves pb_ to its owner, and the buffer is freed through pb_ because FFmpeg may have replaced
// the one first allocated. Pointers and descriptor are reset, so a second call does nothing.
void MediaFile::Close() {
  if (fmt_) avformat_close_input(&fmt_);
  if (pb_) {
    av_freep(&pb_->buffer);
    avio_context_free(&pb_);
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int MediaFile::Open(const std::string& board_path) {
  Close();
  path_ = board_path;
  // Non-blocking, so that a FIFO or device cannot hold the caller; only a
  // regular file is read.
  fd_ = BoardOpen(board_path, O_RDONLY | O_NONBLOCK);
  if (fd_ < 0) {
    // Copied before the logging call can change errno.
    int e = errno;
    kPlayerLog.Print(-1, "MediaFile: %s cannot be opened (errno %d: %s)\n", board_path.c_str(), e, strerror(e));
    return PVXPLAYER_ERR_IO;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    kPlayerLog.Print(-1, "MediaFile: %s is no regular file\n", board_path.c_str());
    Close();
    return PVXPLAYER_ERR_GENERAL;
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = st.st_size;
  io_pos_ = 0;
  // The order matters: TakeStreams compares the chunk streams from the first step with the
  // demuxer's streams from the second.
  int r = MeasureChunks(BoardPath(board_path));
  if (r == 0) r = OpenDemuxer();
  if (r == 0) r = TakeStreams();
  if (r != 0) Close();
  return r;
}

int MediaFile::MeasureChunks(const std::string& host_path) {
  bbmedia::AviFileInfo info;
  if (!bbmedia::ReadAviFile(host_path, &info)) {
    kPlayerLog.Print(-1, "MediaFile: %s cannot be read\n", path_.c_str());
    return PVXPLAYER_ERR_IO;
  }
  if (!info.riff || !info.movi) {
    kPlayerLog.Print(-1, "MediaFile: %s is no AVI recording\n", path_.c_str());
    return PVXPLAYER_ERR_GENERAL;
  }
  indexed_ = info.idx1;
  chunk_streams_.clear();
  for (const bbmedia::AviStreamInfo& s : info.streams) {
    ChunkStream c;
    c.type = s.type;
    c.format = s.format;
    chunk_streams_.push_back(std::move(c));
  }
  for (const bbmedia::AviChunkInfo& ch : info.chunks) {
    int n = StreamNumber(ch.id);
    // Chunks without a stream number, or with one that no header declares, are not counted.
    if (n < 0 || n >= int(chunk_streams_.size())) continue;
    ChunkStream& c = chunk_streams_[size_t(n)];
    c.chunks++;
    c.bytes += ch.size;
    // Positions are kept for video only, where TakeStreams probes them; for other streams the
    // totals are enough.
    if (c.type == "vids") c.at.push_back({int64_t(ch.offset), int64_t(ch.size)});
  }
  return 0;
}

int MediaFile::OpenDemuxer() {
  fmt_ = avformat_alloc_context();
  uint8_t* buf = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (fmt_ && buf) pb_ = avio_alloc_context(buf, kIoBuffer, 0, this, ReadIo, nullptr, SeekIo);
  // Without a context the buffer still belongs to this function; with one, Close frees both.
  if (!pb_) {
    av_free(buf);
    kPlayerLog.Print(-1, "MediaFile: no memory for %s\n", path_.c_str());
    return PVXPLAYER_ERR_GENERAL;
  }
  fmt_->pb = pb_;
  fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
  fmt_->io_open = RefuseOpen;
  // The content never chooses the demuxer, and no protocol but a plain file
  // is allowed to any nested reader.
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  av_dict_set(&opts, "format_whitelist", "avi", 0);
  // On failure FFmpeg frees the context and nulls fmt_, which leaves only pb_ and the descriptor
  // for Close.
  int r = avformat_open_input(&fmt_, "", av_find_input_format("avi"), &opts);
  av_dict_free(&opts);
  if (r < 0) {
    kPlayerLog.Print(-1, "MediaFile: %s does not open as AVI (%s)\n", path_.c_str(), AvError(r).c_str());
    return PVXPLAYER_ERR_GENERAL;
  }
  return 0;
}

int MediaFile::TakeStreams() {
  video_.clear();
  audio_stream_ = -1;
  // Streams are paired by position below, so differing counts would attach chunks to the wrong
  // stream.
  if (fmt_->nb_streams != chunk_streams_.size()) {
    kPlayerLog.Print(-1, "MediaFile: %s: %u streams, %zu stream headers\n", path_.c_str(), fmt_->nb_streams,
                     chunk_streams_.size());
    return PVXPLAYER_ERR_GENERAL;
  }
  int video_seen = 0;
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    AVStream* st = fmt_->streams[i];
    const ChunkStream& cs = chunk_streams_[i];
    st->discard = AVDISCARD_ALL;  // sound and data are never decoded for the picture
    // Takes the first sound stream whose format block holds the 16 bytes read here: channels at
    // offset 2, sample rate at 4, bytes a second at 8, bits at 14.
    if (cs.type == "auds" && audio_stream_ < 0 && cs.format.size() >= 16) {
      audio_stream_ = int(i);
      audio_bytes_ = cs.bytes;
      audio_channels_ = Le16(cs.format.data() + 2);
      audio_rate_ = int(Le32(cs.format.data() + 4));
      // Clamped, as a larger unsigned value would turn negative in an int.
      audio_byte_rate_ = int(std::min<uint32_t>(Le32(cs.format.data() + 8), 0x7fffffff));
      audio_bits_ = Le16(cs.format.data() + 14);
    }
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    // Counts video streams that are left out as well, so that below only an empty first stream
    // fails the open, and later ones are just dropped.
    int number = video_seen++;
    if (int(video_.size()) >= PVXPLAYER_MAX_TRACK) {
      kPlayerLog.Print(1, "MediaFile: %s: video stream %u left out\n", path_.c_str(), i);
      continue;
    }
    VideoStream v;
    v.av_index = int(i);
    v.codec_id = st->codecpar->codec_id;
    v.width = st->codecpar->width;
    v.height = st->codecpar->height;
    v.num = st->time_base.num;
    v.den = st->time_base.den;
    if (v.codec_id != AV_CODEC_ID_H264 && v.codec_id != AV_CODEC_ID_HEVC) {
      kPlayerLog.Print(-1, "MediaFile: %s: video stream %u is %s, not H.264 or H.265\n", path_.c_str(), i,
                       avcodec_get_name(AVCodecID(v.codec_id)));
      return PVXPLAYER_ERR_GENERAL;
    }
    if (v.width <= 0 || v.height <= 0 || v.width > PVXPLAYER_MAX_SIDE || v.height > PVXPLAYER_MAX_SIDE) {
      kPlayerLog.Print(-1, "MediaFile: %s: video stream %u is %dx%d: refused\n", path_.c_str(), i, v.width,
                       v.height);
      return PVXPLAYER_ERR_GENERAL;
    }
    // 1/60 to 1000 frames a second.
    if (v.num <= 0 || v.den <= 0 || v.num * 1000 < v.den || v.num > v.den * 60) {
      kPlayerLog.Print(-1, "MediaFile: %s: video stream %u has the rate %lld/%lld: refused\n", path_.c_str(), i,
                       (long long)v.den, (long long)v.num);
      return PVXPLAYER_ERR_GENERAL;
    }
    v.fourcc = v.codec_id == AV_CODEC_ID_HEVC ? MKTAG('H', '2', '6', '5') : MKTAG('H', '2', '6', '4');
    // Frames: the file's index, or for a cut file its whole chunks. Key
    // frames as the pictures say: a cut file's index is made from them, and
    // an index that marks them wrongly is mended, so that every seek lands
    // on a picture that decodes. The first bytes lie beside the chunk
    // headers that were just read.
    int entries = avformat_index_get_entries_count(st);
    v.frames = entries > 0 ? entries : int64_t(cs.at.size());
    uint8_t head[kKeyProbeBytes];
    for (size_t k = 0; k < cs.at.size() && int64_t(k) < v.frames; ++k) {
      // The 8 bytes skipped are the chunk's id and size. A failed or empty read counts as no key
      // frame.
      ssize_t n = pread(fd_, head, sizeof head, cs.at[k].first + 8);
      bool key = n > 0 && IsKeyFrame(v.codec_id, head, size_t(n));
      // Without the backward flag the search returns the entry at or after k, so the timestamp is
      // compared to tell frame k's own entry from a later one.
      const AVIndexEntry* e = avformat_index_get_entry_from_timestamp(st, int64_t(k), AVSEEK_FLAG_ANY);
      bool marked = e && e->timestamp == int64_t(k) && (e->flags & AVINDEX_KEYFRAME);
      // Only entries that disagree are written; adding one with an existing timestamp replaces it.
      if (key != marked)
        av_add_index_entry(st, cs.at[k].first, int64_t(k), int(std::min<int64_t>(cs.at[k].second, INT32_MAX)), 0,
                           key ? AVINDEX_KEYFRAME : 0);
      v.keys += key;
    }
    // A stream without a key frame has no picture where decoding could start, so it is treated
    // like an empty one.
    if (v.frames <= 0 || v.keys <= 0) {
      if (number == 0) {
        kPlayerLog.Print(-1, "MediaFile: %s holds no whole video picture\n", path_.c_str());
        return PVXPLAYER_ERR_GENERAL;
      }
      kPlayerLog.Print(0, "MediaFile: %s: video stream %u is empty, left out\n", path_.c_str(), i);
      continue;
    }
    // Lifted only now, so a stream left out above stays discarded in the demuxer.
    st->discard = AVDISCARD_DEFAULT;
    video_.push_back(v);
  }
  if (video_.empty()) {
    kPlayerLog.Print(-1, "MediaFile: %s holds no video stream\n", path_.c_str());
    return PVXPLAYER_ERR_GENERAL;
  }
  return 0;
}

// The first count streams of video_ are delivered and its others are skipped inside the demuxer.
// Sound and left-out streams are not touched and stay discarded.
void MediaFile::SetPlayed(int count) {
  for (size_t i = 0; i < video_.size(); ++i)
    fmt_->streams[video_[i].av_index]->discard = int(i) < count ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

// video_stream is a position in video_, not FFmpeg's stream number, and must be in range; it is
// not checked.
const AVCodecParameters* MediaFile::codecpar(int video_stream) const {
  return fmt_->streams[video_[size_t(video_stream)].av_index]->codecpar;
}

int MediaFile::VideoOf(int av_index) const {
  for (size_t i = 0; i < video_.size(); ++i)
    if (video_[i].av_index == av_index) return int(i);
  return -1;
}

void MediaFile::FillInfo(int index, PVXPLAYER_MEDIA_INFO* info) const {
  // Zeroed first, so the sound fields and unused stream slots read 0 when nothing fills them.
  memset(info, 0, sizeof *info);
  info->index = index;
  // The media last as long as their shortest video stream. A successful Open leaves at least one,
  // so the start value does not survive.
  int64_t shortest = INT64_MAX;
  for (const VideoStream& v : video_) shortest = std::min(shortest, v.DurationMs());
  info->duration = uint32_t(std::min<int64_t>(shortest, UINT32_MAX));
  info->indexed = indexed_ ? 1 : 0;
  info->videoCount = int32_t(video_.size());
  snprintf(info->path, sizeof info->path, "%s", path_.c_str());
  if (audio_stream_ >= 0 && audio_bytes_ > 0 && audio_byte_rate_ > 0) {
    info->hasAudio = 1;
    // Milliseconds from the byte total: 64000 bytes at 16000 bytes a second give 4000.
    info->audioDuration = uint32_t(std::min<int64_t>(audio_bytes_ * 1000 / audio_byte_rate_, UINT32_MAX));
    info->audioRate = audio_rate_;
    info->audioChannels = audio_channels_;
    info->audioBits = audio_bits_;
  }
  for (size_t i = 0; i < video_.size() && i < PVXPLAYER_MAX_TRACK; ++i) {
    const VideoStream& v = video_[i];
    PVXPLAYER_STREAM_INFO& s = info->stream[i];
    s.codec = v.fourcc;
    s.width = v.width;
    s.height = v.height;
    // Rate over scale is frames a second, the inverse of the time base: 1/25 gives rate 25 and
    // scale 1.
    s.rate = int32_t(std::min<int64_t>(v.den, INT32_MAX));
    s.scale = int32_t(std::min<int64_t>(v.num, INT32_MAX));
    s.frames = int32_t(std::min<int64_t>(v.frames, INT32_MAX));
    s.keyFrames = int32_t(std::min<int64_t>(v.keys, INT32_MAX));
    s.duration = uint32_t(std::min<int64_t>(v.DurationMs(), UINT32_MAX));
  }
}

// On 0 the packet belongs to the caller, who must unref it. Packets of other streams are released
// here before the next read, and end of file or an error comes back as FFmpeg's negative code.
int MediaFile::ReadPacket(AVPacket* pkt) {
  for (;;) {
    int r = av_read_frame(fmt_, pkt);
    if (r < 0) return r;
    if (VideoOf(pkt->stream_index) >= 0) return 0;
    av_packet_unref(pkt);
  }
}

// The index serves as the timestamp, as in the index entries above. The backward flag lands on the
// key frame at or before it, so the packets that follow may start earlier than index.
int MediaFile::SeekTo(int video_stream, int64_t index) {
  int r = av_seek_frame(fmt_, video_[size_t(video_stream)].av_index, index, AVSEEK_FLAG_BACKWARD);
  if (r < 0)
    kPlayerLog.Print(-1, "MediaFile: %s: seek to frame %lld failed (%s)\n", path_.c_str(), (long long)index,
                     AvError(r).c_str());
  return r;
}

int MediaFile::ReadIo(void* opaque, uint8_t* buf, int size) {
  MediaFile* f = static_cast<MediaFile*>(opaque);
  ssize_t n;
  do {
    n = pread(f->fd_, buf, size_t(size), f->io_pos_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return AVERROR(errno);
  // FFmpeg expects its own end code here, not a 0.
  if (n == 0) return AVERROR_EOF;
  f->io_pos_ += n;
  return int(n);
}

int64_t MediaFile::SeekIo(void* opaque, int64_t offset, int whence) {
  MediaFile* f = static_cast<MediaFile*>(opaque);
  // A question for the file size, which must not move the position.
  if (whence & AVSEEK_SIZE) return f->size_;
  whence &= ~AVSEEK_FORCE;
  // An unknown whence is computed as if from the end, but refused on the next line before io_pos_
  // changes. A position past the end is accepted, and ReadIo then reports end of file.
  int64_t p = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f->io_pos_ + offset : f->size_ + offset;
  if (p < 0 || (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)) return AVERROR(EINVAL);
  f->io_pos_ = p;
  return p;
}

}  // namespace pvxplayer

/*
 * Writes a recording as an AVI file with 1 or more video streams, one audio and one data stream.
 * Open lays down the headers with their sizes and counts at 0, the Write calls append chunks and
 * note each in index_, and Close adds index and tail and then fills in the zeros. Append collects
 * bytes as pieces and Flush writes them out, so pos_ runs ahead of flushed_ by what is still held.
 * Before a chunk is taken, Fits keeps room for the index and the tail, so that Close stays within
 * the limit.
 */
#include "bbmedia/avi_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "bbmedia/result.h"

namespace bbmedia {
namespace {

// The file is written in whole blocks of this size, each ending at a block
// boundary of the file: the page cache takes large writes at a far lower cost
// a byte than frame-sized ones. Bytes held longer than a second go out
// anyway, so that a crash of the process loses at most that much of a
// recording at a low bit rate.
constexpr size_t kBufferBytes = 1024 * 1024;
constexpr int64_t kHoldNs = 1000000000;
// Chunk data of this size and more whose owner keeps it is not copied: the
// block refers to it until it goes out in one gathered write.
constexpr size_t kReferMin = 4096;
constexpr int kMaxPieces = 256;  // a gathered write; more pieces take another

// The steady clock keeps the hold time right when the wall clock is set.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
constexpr size_t kIndexHeader = 8;

// Packs the first character into the lowest byte, so that a little-endian write puts the four out
// in reading order.
constexpr uint32_t FourCc(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// Two decimal digits and the kind: stream 0 with "dc" gives "00dc".
uint32_t StreamId(int stream, const char* kind) {
  char id[4] = {char('0' + stream / 10), char('0' + stream % 10), kind[0], kind[1]};
  return FourCc(id);
}

// Little-endian byte builder for the header list.
class Bytes {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b_.push_back(uint8_t(v >> (8 * i)));
  }
  void U16(uint16_t v) {
    b_.push_back(uint8_t(v));
    b_.push_back(uint8_t(v >> 8));
  }
  void Cc(const char* s) { U32(FourCc(s)); }
  size_t size() const { return b_.size(); }
  const std::vector<uint8_t>& data() const { return b_; }
  void PutU32At(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b_[at + i] = uint8_t(v >> (8 * i));
  }

 private:
  std::vector<uint8_t> b_;
};

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Stream header fields: type, handler, flags, priority+language, initial
// frames, scale, rate, start, length, buffer, quality, sample size, rectangle.
void StreamHeader(Bytes* b, const char* type, const char* handler, uint32_t rate, uint32_t buffer,
                  uint32_t sample_size, int w, int h) {
  b->Cc("strh");
  b->U32(56);
  b->Cc(type);
  if (handler)
    b->Cc(handler);
  else
    b->U32(0);
  b->U32(0);  // flags
  b->U32(0);  // priority, language
  b->U32(0);  // initial frames
  b->U32(1);  // scale
  b->U32(rate);
  b->U32(0);  // start
  b->U32(0);  // length, set at close
  b->U32(buffer);
  b->U32(0xFFFFFFFFu);  // quality -1
  b->U32(sample_size);
  b->U16(0);
  b->U16(0);
  b->U16(uint16_t(w));
  b->U16(uint16_t(h));
}

}  // namespace

AviWriter::~AviWriter() {
  if (fd_ >= 0) Abort();
}

void AviWriter::Reset() {
  fd_ = -1;
  pos_ = flushed_ = movi_pos_ = avih_pos_ = 0;
  prealloc_length_ = 0;
  strh_pos_.clear();
  buf_.clear();
  pieces_.clear();
  index_.clear();
  std::memset(video_frames_, 0, sizeof video_frames_);
  std::memset(video_max_chunk_, 0, sizeof video_max_chunk_);
  audio_bytes_ = 0;
  data_samples_ = 0;
  max_chunk_ = 0;
}

// errno is saved first because logging may change it, then set again for the caller.
int AviWriter::Fail(const char* what) {
  errno_ = errno;
  kMediaLog.Print(-1, "AviWriter: %s of %s failed (errno %d: %s)\n", what, host_path_.c_str(), errno_,
                  strerror(errno_));
  errno = errno_;
  return kErrIo;
}

// Arguments are checked before the file is touched. A file that already has a length is taken as
// pre-allocated: that length replaces size_limit.
int AviWriter::Open(const std::string& board_path, const std::string& host_path, const AviStreamSet& streams,
                    int64_t size_limit) {
  if (fd_ >= 0) return kErrState;
  int n = int(streams.video.size());
  if (n < 1 || n > kMaxVideoStreams || board_path.empty() || host_path.empty() || size_limit <= 0 ||
      streams.data_rate <= 0) {
    kMediaLog.Print(-1, "AviWriter::Open: invalid stream set or path\n");
    return kErrInvalid;
  }
  for (const AviVideoStream& v : streams.video) {
    // The rectangle in the stream header has signed 16-bit fields, hence the bound of 0x7fff.
    if (v.width <= 0 || v.height <= 0 || v.rate <= 0 || v.width > 0x7fff || v.height > 0x7fff) {
      kMediaLog.Print(-1, "AviWriter::Open: invalid video stream %dx%d at %d\n", v.width, v.height, v.rate);
      return kErrInvalid;
    }
  }
  Reset();
  board_path_ = board_path;
  host_path_ = host_path;
  streams_ = streams;
  // Opened without O_TRUNC, since truncating would give up the space allocated beforehand.
  int fd = open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("open");
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return Fail("fstat");
  }
  fd_ = fd;
  prealloc_length_ = st.st_size;
  limit_ = st.st_size > 0 ? st.st_size : size_limit;
  if (limit_ > kMaxFilePosition) limit_ = kMaxFilePosition;

  Bytes b;
  b.Cc("RIFF");
  b.U32(0);
  b.Cc("AVI ");
  b.Cc("LIST");
  size_t hdrl_size_at = b.size();
  b.U32(0);
  b.Cc("hdrl");
  b.Cc("avih");
  b.U32(56);
  avih_pos_ = int64_t(b.size());
  const AviVideoStream& v0 = streams.video[0];
  b.U32(uint32_t(1000000 / v0.rate));
  b.U32(streams.max_bytes_per_sec);
  b.U32(0);
  b.U32(kAviMainFlags);
  b.U32(0);  // total frames, set at close
  b.U32(0);
  // Video streams come first, then audio as number n and data as n + 1. strh_pos_ is filled in
  // this order, and the chunk ids and the loop in Close depend on it.
  b.U32(uint32_t(n + 2));
  b.U32(0);  // suggested buffer, set at close
  b.U32(uint32_t(v0.width));
  b.U32(uint32_t(v0.height));
  for (int i = 0; i < 4; ++i) b.U32(0);

  for (const AviVideoStream& v : streams.video) {
    b.Cc("LIST");
    // The type "strl" (4), the stream header chunk (64) and the format chunk (8 + 40) make 116
    // bytes.
    b.U32(4 + 64 + 48);
    b.Cc("strl");
    strh_pos_.push_back(int64_t(b.size()) + 8);
    StreamHeader(&b, "vids", "H264", uint32_t(v.rate), 0, 0, v.width, v.height);
    b.Cc("strf");
    b.U32(40);
    b.U32(40);
    b.U32(uint32_t(v.width));
    b.U32(uint32_t(v.height));
    b.U16(1);
    b.U16(24);
    b.Cc("H264");
    b.U32(uint32_t(v.width * v.height * 3));
    for (int i = 0; i < 4; ++i) b.U32(0);
  }
  b.Cc("LIST");
  b.U32(4 + 64 + 24);
  b.Cc("strl");
  strh_pos_.push_back(int64_t(b.size()) + 8);
  StreamHeader(&b, "auds", nullptr, kAudioRate, kAudioBlockBytes, 2, 0, 0);
  b.Cc("strf");
  b.U32(16);
  b.U16(1);  // PCM
  b.U16(1);  // mono
  b.U32(kAudioRate);
  b.U32(kAudioRate * 2);
  b.U16(2);
  b.U16(16);

  b.Cc("LIST");
  b.U32(4 + 64 + 8);
  b.Cc("strl");
  strh_pos_.push_back(int64_t(b.size()) + 8);
  StreamHeader(&b, "txts", nullptr, uint32_t(streams.data_rate), kDataSampleBytes, 0, 0, 0);
  b.Cc("strf");
  b.U32(0);

  // The size counts from behind its own field, so the field's 4 bytes come off as well.
  b.PutU32At(hdrl_size_at, uint32_t(b.size() - hdrl_size_at - 4));
  movi_pos_ = int64_t(b.size());
  b.Cc("LIST");
  b.U32(0);
  b.Cc("movi");

  pos_ = 0;
  if (int64_t(b.size()) + Reserve(0) > limit_) {
    kMediaLog.Print(-1, "AviWriter::Open: %s: limit %lld too small\n", host_path.c_str(), (long long)limit_);
    close(fd_);
    fd_ = -1;
    return kErrGeneral;
  }
  buf_.reserve(kBufferBytes);
  // Flushed at once, so that a write error shows up here and a recording that breaks off still has
  // its headers.
  if (Append(b.data().data(), b.size()) != kOk || Flush() != kOk) {
    int e = errno_;
    close(fd_);
    fd_ = -1;
    errno = e;
    return kErrIo;
  }
  return kOk;
}

// Bytes that Close will need for an index of this many entries and the tail.
int64_t AviWriter::Reserve(size_t entries) const {
  return int64_t(kIndexHeader + 16 * entries + kAviTailBytes);
}

// Counts the chunk with header and pad byte, and one more index entry. A chunk of 1,001 bytes
// needs 8 + 1,001 + 1 in the list and 16 in the index.
bool AviWriter::Fits(size_t size) const {
  if (fd_ < 0) return false;
  int64_t chunk = 8 + int64_t(size) + int64_t(size & 1);
  return pos_ + chunk + Reserve(index_.size() + 1) <= limit_;
}

// Splits the data at block boundaries. With pos_ at 1,000,000 there are 48,576 bytes left in the
// block: of 60,000 bytes these go first and are flushed, and 11,424 begin the next block. Data
// passed with an owner may be referred to after the return, so it must not change while the owner
// is held.
int AviWriter::Append(const void* data, size_t size, const std::shared_ptr<const void>& owner) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // Bytes up to the next block boundary of the file.
    size_t room = kBufferBytes - size_t(pos_ % int64_t(kBufferBytes));
    size_t take = std::min(size, room);
    if (pieces_.empty()) held_since_ns_ = NowNs();
    if (owner && take >= kReferMin) {
      // Kept where it is, with its owner, until the block goes out.
      pieces_.push_back({p, 0, take, owner});
    } else {
      // Copied bytes join the last piece when that also lies in buf_ and ends where buf_ ends;
      // otherwise a new piece starts, which keeps the file order around referred data. Pieces hold
      // an offset instead of a pointer because buf_ may move as it grows.
      if (pieces_.empty() || pieces_.back().data || pieces_.back().offset + pieces_.back().size != buf_.size())
        pieces_.push_back({nullptr, buf_.size(), 0, nullptr});
      buf_.insert(buf_.end(), p, p + take);
      pieces_.back().size += take;
    }
    pos_ += int64_t(take);
    p += take;
    size -= take;
    if (take == room && Flush() != kOk) return kErrIo;
  }
  return kOk;
}

// Writes the held pieces in order until none is left, up to kMaxPieces a call. On an error the
// rest stays in pieces_.
int AviWriter::Flush() {
  while (!pieces_.empty()) {
    iovec v[kMaxPieces];
    int n = 0;
    for (const Piece& piece : pieces_) {
      if (n == kMaxPieces) break;
      v[n].iov_base = const_cast<uint8_t*>(piece.data ? piece.data : buf_.data() + piece.offset);
      v[n].iov_len = piece.size;
      ++n;
    }
    ssize_t w = writev(fd_, v, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write of 0 bytes sets no errno, and Fail would report an old one.
      if (w == 0) errno = EIO;
      return Fail("write");
    }
    // Drop what went out; what did not stays for the next flush, so that the
    // file position stays right.
    flushed_ += w;
    size_t gone = 0;
    // The system may take just a part. With pieces of 100 and 50 bytes and 120 written, the first
    // is dropped and the second goes on 20 bytes further with 30 left.
    for (size_t left = size_t(w); left > 0; ++gone) {
      Piece& piece = pieces_[gone];
      if (left < piece.size) {
        if (piece.data) {
          piece.data += left;
        } else {
          piece.offset += left;
        }
        piece.size -= left;
        break;
      }
      left -= piece.size;
    }
    pieces_.erase(pieces_.begin(), pieces_.begin() + long(gone));
  }
  // Cleared after the last piece is out, because pieces point into buf_ by offset.
  buf_.clear();
  return kOk;
}

// Overwrites bytes in place; pwrite leaves the file's own position alone, so appending is not
// disturbed. The bytes must have been flushed before, or a later flush would write over the
// change.
int AviWriter::WriteAt(int64_t offset, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t w = pwrite(fd_, p + done, size - done, offset + int64_t(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return Fail("pwrite");
    }
    done += size_t(w);
  }
  return kOk;
}

// kErrGeneral means that the chunk would pass the limit: nothing was written, and Close still has
// its room.
int AviWriter::WriteChunk(uint32_t id, const void* data, size_t size, uint32_t flags,
                          const std::shared_ptr<const void>& owner) {
  if (fd_ < 0) return kErrState;
  if (!data || size == 0 || size > kMaxChunkBytes) {
    kMediaLog.Print(-1, "AviWriter: chunk of %zu bytes refused\n", size);
    return kErrInvalid;
  }
  if (!Fits(size)) return kErrGeneral;
  uint8_t head[8];
  PutLe32(head, id);
  PutLe32(head + 4, uint32_t(size));
  // Built before Append moves pos_: the index holds the position of the chunk's header, counted
  // from the start of the file.
  IndexEntry e{id, flags, uint32_t(pos_), uint32_t(size)};
  if (Append(head, 8) != kOk || Append(data, size, owner) != kOk) return kErrIo;
  // The pad byte keeps the next chunk at an even offset; the size in the header and the index
  // stays odd.
  if (size & 1) {
    uint8_t pad = 0;
    if (Append(&pad, 1) != kOk) return kErrIo;
  }
  index_.push_back(e);
  if (size > max_chunk_) max_chunk_ = uint32_t(size);
  // The age is looked at when a chunk comes in, not by a timer, so held bytes stay as long as
  // nothing is written.
  if (!pieces_.empty() && NowNs() - held_since_ns_ >= kHoldNs && Flush() != kOk) return kErrIo;
  return kOk;
}

int AviWriter::WriteVideo(int stream, const void* data, size_t size, bool key,
                          const std::shared_ptr<const void>& owner) {
  // The range is tested on an open writer; on a closed one WriteChunk answers kErrState whatever
  // the stream number. The test also guards the per-stream arrays below.
  if (fd_ >= 0 && (stream < 0 || stream >= int(streams_.video.size()))) {
    kMediaLog.Print(-1, "AviWriter::WriteVideo: unknown stream %d\n", stream);
    return kErrInvalid;
  }
  int r = WriteChunk(StreamId(stream, "dc"), data, size, key ? kAviKeyFlag : 0, owner);
  if (r == kOk) {
    ++video_frames_[stream];
    if (size > video_max_chunk_[stream]) video_max_chunk_[stream] = uint32_t(size);
  }
  return r;
}

// Audio chunks carry the key flag because each can be played without the ones before it.
int AviWriter::WriteAudio(const void* data, size_t size, const std::shared_ptr<const void>& owner) {
  int r = WriteChunk(StreamId(int(streams_.video.size()), "wb"), data, size, kAviKeyFlag, owner);
  if (r == kOk) audio_bytes_ += size;
  return r;
}

int AviWriter::WriteData(const void* data, size_t size, const std::shared_ptr<const void>& owner) {
  int r = WriteChunk(StreamId(int(streams_.video.size()) + 1, "tx"), data, size, kAviKeyFlag, owner);
  if (r == kOk) ++data_samples_;
  return r;
}

// Writes index and tail first and fills in the header fields after they are flushed. Until then
// the movie list has size 0, the mark of an unfinished recording, so a crash in between does not
// leave a header that promises an index.
int AviWriter::Close() {
  if (fd_ < 0) return kErrState;
  int r = kOk;
  // Index.
  std::vector<uint8_t> idx(kIndexHeader + 16 * index_.size());
  PutLe32(idx.data(), FourCc("idx1"));
  PutLe32(idx.data() + 4, uint32_t(16 * index_.size()));
  for (size_t i = 0; i < index_.size(); ++i) {
    uint8_t* p = idx.data() + kIndexHeader + 16 * i;
    PutLe32(p, index_[i].id);
    PutLe32(p + 4, index_[i].flags);
    PutLe32(p + 8, index_[i].offset);
    PutLe32(p + 12, index_[i].size);
  }
  int64_t idx_pos = pos_;
  // Tail: the board path as recording began, NUL-padded, then zeros.
  uint8_t tail[kAviTailBytes] = {};
  PutLe32(tail, FourCc("JUNK"));
  PutLe32(tail + 4, kAviTailPayload);
  // Cut to one byte less than the field, so that at least one NUL ends the path.
  std::memcpy(tail + 8, board_path_.data(), std::min<size_t>(board_path_.size(), kAviTailPathBytes - 1));
  if (Append(idx.data(), idx.size()) != kOk || Append(tail, sizeof tail) != kOk || Flush() != kOk) r = kErrIo;
  int64_t tail_end = pos_;

  if (r == kOk) {
    uint8_t w[4];
    PutLe32(w, uint32_t(tail_end - 8));
    r = WriteAt(4, w, 4);
    if (r == kOk) {
      // The list size counts from behind the size field, so it includes the 4 bytes of "movi" and
      // ends where the index starts.
      PutLe32(w, uint32_t(idx_pos - (movi_pos_ + 8)));
      r = WriteAt(movi_pos_ + 4, w, 4);
    }
    if (r == kOk) {
      PutLe32(w, video_frames_[0]);
      // Offset 16 of the main header holds the frame count, taken from the first video stream;
      // offset 28, written next, holds the largest chunk of all streams.
      r = WriteAt(avih_pos_ + 16, w, 4);
    }
    if (r == kOk) {
      PutLe32(w, max_chunk_);
      r = WriteAt(avih_pos_ + 28, w, 4);
    }
    size_t n = streams_.video.size();
    for (size_t k = 0; r == kOk && k < n + 2; ++k) {
      uint32_t length, buffer;
      if (k < n) {
        length = video_frames_[k];
        buffer = video_max_chunk_[k];
      } else if (k == n) {
        // Counted in samples of 2 bytes: a block of 3,200 bytes adds 1,600.
        length = uint32_t(audio_bytes_ / 2);
        buffer = kAudioBlockBytes;
      } else {
        length = data_samples_;
        buffer = kDataSampleBytes;
      }
      uint8_t f[8];
      PutLe32(f, length);
      PutLe32(f + 4, buffer);
      r = WriteAt(strh_pos_[k] + 32, f, 8);
    }
    // Old bytes of a pre-allocated file behind the tail are covered, so that
    // nothing reads them as chunks.
    if (r == kOk && prealloc_length_ > tail_end + kAviCoverThreshold) {
      uint8_t cover[8];
      PutLe32(cover, FourCc("JUNK"));
      // The cover reaches exactly to the old end of the file. With 10,000,000 bytes allocated and
      // the tail ending at 4,000,000, its payload is 5,999,992 bytes after the 8 of its header.
      // The RIFF size does not include it.
      PutLe32(cover + 4, uint32_t(prealloc_length_ - tail_end - 8));
      r = WriteAt(tail_end, cover, 8);
    }
  }
  int e = errno_;
  if (close(fd_) != 0 && r == kOk) r = Fail("close");
  fd_ = -1;
  Release();
  if (r != kOk) errno = e;
  return r;
}

// Writes what is held but no index, tail or sizes, so the movie list keeps its size of 0 and
// readers have to walk the chunks.
void AviWriter::Abort() {
  if (fd_ < 0) return;
  Flush();
  close(fd_);
  fd_ = -1;
  Release();
}

void AviWriter::Release() {
  pieces_.clear();  // what could not be written lets go of its owners
  buf_.clear();
}

}  // namespace bbmedia

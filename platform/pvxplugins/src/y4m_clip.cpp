/*
 * Gives random access to the frames of an uncompressed 4:2:0 YUV4MPEG2 file. Open checks the
 * header and walks the whole file once, noting where each complete frame's pixels begin; ReadFrame
 * then reads any of them by index. Both use pread with explicit offsets, so no file position is
 * shared between calls. The object owns the descriptor only after Open succeeds, and a failed Open
 * leaves it closed.
 */
#include "y4m_clip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board_file.h"

namespace pvxcap {
namespace {

constexpr size_t kMaxHeader = 1024;
constexpr int kMaxSide = 4096;
constexpr char kSignature[] = "YUV4MPEG2";

// The line at offset (without its '\n'), at most kMaxHeader bytes. 1 read, 0
// nothing left, -1 no line end within reach or a read error.
int ReadLine(int fd, int64_t offset, std::string* line) {
  char buf[kMaxHeader];
  ssize_t n = pread(fd, buf, sizeof buf, offset);
  if (n < 0) return -1;
  if (n == 0) return 0;
  const void* end = memchr(buf, '\n', size_t(n));
  if (!end) return -1;
  line->assign(buf, size_t(static_cast<const char*>(end) - buf));
  return 1;
}

// Accepts one to five digits and no sign. The length limit keeps v at 99999 or below, so it cannot
// overflow, and *out is untouched on failure.
bool ParseSide(const std::string& text, int* out) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

Y4mClip::~Y4mClip() { Close(); }

void Y4mClip::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  offsets_.clear();
  width_ = height_ = 0;
  frame_bytes_ = 0;
}

bool Y4mClip::Open(const std::string& path, std::string* error) {
  Close();
  int fd = BoardOpen(path, O_RDONLY);
  if (fd < 0) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  struct stat st;
  // The frame walk depends on a fixed size and on reads at offsets, which a pipe or device does
  // not give.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = path + ": not a regular file";
    return false;
  }
  std::string header;
  if (ReadLine(fd, 0, &header) != 1) {
    close(fd);
    *error = path + ": no clip header line";
    return false;
  }
  // Tags separated by single spaces after the signature.
  int w = -1, h = -1;
  std::string bad;
  size_t pos = 0;
  bool first = true;
  while (pos <= header.size() && bad.empty()) {
    size_t sp = header.find(' ', pos);
    std::string tag = header.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
    // Going one past the end stops the loop after the last tag. A trailing space leaves pos equal
    // to the size instead, so one more, empty tag is read and refused.
    pos = sp == std::string::npos ? header.size() + 1 : sp + 1;
    if (first) {
      if (tag != kSignature) bad = "not a YUV4MPEG2 clip";
      first = false;
      continue;
    }
    if (tag.empty()) {
      bad = "an empty header tag";
    } else if (tag[0] == 'W') {
      if (!ParseSide(tag.substr(1), &w)) bad = "a bad width tag \"" + tag + "\"";
    } else if (tag[0] == 'H') {
      if (!ParseSide(tag.substr(1), &h)) bad = "a bad height tag \"" + tag + "\"";
    } else if (tag[0] == 'C') {
      // A header without a C tag passes, as 4:2:0 is the format's default. Tags with other letters
      // are skipped.
      std::string c = tag.substr(1);
      if (c != "420jpeg" && c != "420mpeg2" && c != "420paldv" && c != "420")
        bad = "chroma \"" + c + "\" is not 4:2:0";
    }
  }
  if (bad.empty() && (w < 0 || h < 0)) bad = "no width or height";
  if (bad.empty() && (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide))
    bad = "size " + std::to_string(w) + "x" + std::to_string(h) + " outside 1 to 4096";
  if (!bad.empty()) {
    close(fd);
    *error = path + ": " + bad;
    return false;
  }
  // Chroma sides are rounded up for odd sizes: 5x3 takes 15 + 2 * 3 * 2 = 27 bytes, 640x480 takes
  // 460800.
  size_t bytes = size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2);
  std::vector<int64_t> offsets;
  int64_t at = int64_t(header.size()) + 1;
  for (;;) {
    std::string line;
    int r = ReadLine(fd, at, &line);
    if (r == 0) break;
    // A FRAME line may carry parameters after a space, so "FRAME" and "FRAME Ip" pass while
    // "FRAMES" does not.
    if (r < 0 || line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' ')) {
      // A frame header cut by the end of the file is a truncated last frame.
      if (r < 0 && st.st_size - at < int64_t(kMaxHeader)) break;
      close(fd);
      *error = path + ": frame " + std::to_string(offsets.size()) + " has no FRAME line";
      return false;
    }
    // The pixels follow the line end. With a 60-byte header and a bare FRAME line, at is 61 and
    // data 67; at 640x480 the next frame line is at 460867.
    int64_t data = at + int64_t(line.size()) + 1;
    if (data + int64_t(bytes) > st.st_size) break;  // truncated: left out
    offsets.push_back(data);
    at = data + int64_t(bytes);
  }
  if (offsets.empty()) {
    close(fd);
    *error = path + ": no complete frame";
    return false;
  }
  fd_ = fd;
  width_ = w;
  height_ = h;
  frame_bytes_ = bytes;
  offsets_.swap(offsets);
  return true;
}

bool Y4mClip::ReadFrame(size_t i, std::vector<uint8_t>* out) const {
  if (fd_ < 0 || i >= offsets_.size()) return false;
  out->resize(frame_bytes_);
  size_t done = 0;
  // pread may return less than asked, so reading goes on from done. A return of 0 means the file
  // has become shorter since Open; the call then fails with *out partly filled.
  while (done < frame_bytes_) {
    ssize_t n = pread(fd_, out->data() + done, frame_bytes_ - done, offsets_[i] + int64_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace pvxcap

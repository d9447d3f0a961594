/*
 * Compresses a decoded frame to JPEG bytes, puts bytes on disk as a whole file, and decodes a JPEG
 * file into a frame. The encoder and the writer are separate steps joined by a byte vector, so a
 * failed encoding never touches the target path. The functions share no state but the range tables
 * and the counter for temporary names. Each one logs its own failure and returns -1.
 */
#include "frame_jpeg.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "board/board_file.h"
#include "player_log.h"

namespace pvxplayer {
namespace {

struct TjFree {
  void operator()(void* h) const { tjDestroy(static_cast<tjhandle>(h)); }
};
using TjHandle = std::unique_ptr<void, TjFree>;

// av_frame_free wants the address of the pointer and nulls it; here that is the local copy, which
// is enough for a unique_ptr deleter.
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Limited-range samples stretched to the full range that JPEG files carry.
struct RangeTables {
  uint8_t luma[256];
  uint8_t chroma[256];
  RangeTables() {
    for (int v = 0; v < 256; ++v) {
      // Maps 16..235 to 0..255; 109 is half of 219, for rounding. 16 gives 0 and 235 gives 255,
      // while 0 gives -18 and is clamped below.
      int y = ((v - 16) * 255 + 109) / 219;
      // Division truncates toward zero, so the half step of 112 takes the sign of the distance
      // from 128. 16 gives 0, 128 stays 128, and 240 gives 256, which is clamped to 255.
      int c = ((v - 128) * 255 + (v >= 128 ? 112 : -112)) / 224 + 128;
      luma[v] = uint8_t(y < 0 ? 0 : y > 255 ? 255 : y);
      chroma[v] = uint8_t(c < 0 ? 0 : c > 255 ? 255 : c);
    }
  }
};

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure, or the loop could spin forever. A short write goes on with
    // the rest.
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

int EncodeJpeg(const AVFrame* pic, int quality, std::vector<uint8_t>* jpeg) {
  TjHandle tj(tjInitCompress());
  if (!tj) {
    kPlayerLog.Print(-1, "capture: no JPEG encoder: %s\n", tjGetErrorStr());
    return -1;
  }
  // Starting from null lets TurboJPEG allocate the buffer, so it has to be released with tjFree
  // whether or not the encoding worked.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int r;
  if (pic->format == AV_PIX_FMT_BGR0) {
    r = tjCompress2(tj.get(), pic->data[0], pic->width, pic->linesize[0], pic->height, TJPF_BGRX, &out, &size,
                    TJSAMP_420, quality, 0);
  } else if (pic->format == AV_PIX_FMT_YUV420P || pic->format == AV_PIX_FMT_YUVJ420P) {
    static const RangeTables tables;
    // Chroma sides round up for odd pictures: 5x3 has 3x2 chroma planes, so the buffer takes 15 +
    // 2 * 6 = 27 bytes.
    int cw = (pic->width + 1) / 2, ch = (pic->height + 1) / 2;
    std::vector<uint8_t> planes(size_t(pic->width) * size_t(pic->height) + 2 * size_t(cw) * size_t(ch));
    uint8_t* y = planes.data();
    uint8_t* u = y + size_t(pic->width) * size_t(pic->height);
    uint8_t* v = u + size_t(cw) * size_t(ch);
    for (int row = 0; row < pic->height; ++row) {
      // Source rows are linesize bytes apart, which may be more than the width; the copy is
      // packed, so its strides are just the plane widths.
      const uint8_t* s = pic->data[0] + size_t(row) * size_t(pic->linesize[0]);
      uint8_t* d = y + size_t(row) * size_t(pic->width);
      for (int x = 0; x < pic->width; ++x) d[x] = tables.luma[s[x]];
    }
    for (int row = 0; row < ch; ++row) {
      const uint8_t* su = pic->data[1] + size_t(row) * size_t(pic->linesize[1]);
      const uint8_t* sv = pic->data[2] + size_t(row) * size_t(pic->linesize[2]);
      for (int x = 0; x < cw; ++x) {
        u[size_t(row) * size_t(cw) + size_t(x)] = tables.chroma[su[x]];
        v[size_t(row) * size_t(cw) + size_t(x)] = tables.chroma[sv[x]];
      }
    }
    const unsigned char* src[3] = {y, u, v};
    int strides[3] = {pic->width, cw, cw};
    r = tjCompressFromYUVPlanes(tj.get(), src, pic->width, strides, pic->height, TJSAMP_420, &out, &size, quality,
                                0);
  } else {
    kPlayerLog.Print(-1, "capture: picture format %d is not encoded\n", pic->format);
    return -1;
  }
  if (r != 0) {
    kPlayerLog.Print(-1, "capture: JPEG encoding failed: %s\n", tjGetErrorStr2(tj.get()));
    tjFree(out);
    return -1;
  }
  jpeg->assign(out, out + size);
  tjFree(out);
  return 0;
}

int WriteFileWhole(const std::string& path, const std::vector<uint8_t>& data) {
  static std::atomic<unsigned> counter{0};
  size_t slash = path.rfind('/');
  // The path must be absolute and name a file: "/a/b.jpg" passes, while "", "b.jpg" and "/a/" are
  // refused. The leading slash also ensures that rfind found one.
  if (path.empty() || path[0] != '/' || slash == path.size() - 1) {
    kPlayerLog.Print(-1, "capture: \"%s\" is no file's board path\n", path.c_str());
    return -1;
  }
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  // Process id and counter keep simultaneous writers apart, and O_EXCL refuses a name that already
  // exists.
  std::string tmp = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter.fetch_add(1));
  int fd = BoardOpen(tmp, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0644);
  if (fd < 0) {
    kPlayerLog.Print(-1, "capture: %s cannot be made: %s\n", tmp.c_str(), strerror(errno));
    return -1;
  }
  bool ok = WriteAll(fd, data.data(), data.size());
  // Saved at once, because the later calls may change errno before it is logged.
  int err = errno;
  // The data must reach the disk before the rename, or a power loss could leave the final name on
  // an incomplete file.
  if (ok && fsync(fd) != 0) {
    ok = false;
    err = errno;
  }
  // The descriptor is closed even after a failure, but a close error is recorded only if nothing
  // failed earlier, so the log shows the first cause.
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && BoardRename(tmp, path) != 1) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    BoardUnlink(tmp);
    kPlayerLog.Print(-1, "capture: %s cannot be written: %s\n", path.c_str(), strerror(err));
    return -1;
  }
  // Syncing the folder makes the rename itself last. The file is already in place, so a failure
  // here does not change the result.
  int dfd = BoardOpen(dir, O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return 0;
}

int DecodeStill(const std::string& path, AVFrame** picture) {
  *picture = nullptr;
  int fd = BoardOpen(path, O_RDONLY);
  if (fd < 0) {
    kPlayerLog.Print(-1, "still: %s cannot be opened: %s\n", path.c_str(), strerror(errno));
    return -1;
  }
  struct stat st;
  // The size is checked before it becomes an allocation; an empty file is refused too.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kMaxStillBytes) {
    kPlayerLog.Print(-1, "still: %s is no picture file of at most %lld bytes\n", path.c_str(),
                     (long long)kMaxStillBytes);
    close(fd);
    return -1;
  }
  std::vector<uint8_t> data(size_t(st.st_size));
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  // A file that shrank after fstat, or a read error, ends the loop early and is caught here.
  if (got != data.size()) {
    kPlayerLog.Print(-1, "still: %s cannot be read whole\n", path.c_str());
    return -1;
  }
  TjHandle tj(tjInitDecompress());
  if (!tj) {
    kPlayerLog.Print(-1, "still: no JPEG decoder: %s\n", tjGetErrorStr());
    return -1;
  }
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), data.data(), (unsigned long)data.size(), &w, &h, &subsamp, &colorspace) != 0) {
    kPlayerLog.Print(-1, "still: %s is no JPEG picture: %s\n", path.c_str(), tjGetErrorStr2(tj.get()));
    return -1;
  }
  // Bounds the frame allocated next: 8192 x 8192 at 4 bytes a pixel is 256 MiB.
  if (w <= 0 || h <= 0 || w > kMaxStillSide || h > kMaxStillSide) {
    kPlayerLog.Print(-1, "still: %s is %dx%d, larger than %dx%d\n", path.c_str(), w, h, kMaxStillSide,
                     kMaxStillSide);
    return -1;
  }
  // Owns the frame until decoding has succeeded, so the early returns free it and *picture stays
  // null.
  std::unique_ptr<AVFrame, FrameFree> f(av_frame_alloc());
  if (!f) return -1;
  f->format = AV_PIX_FMT_BGR0;
  f->width = w;
  f->height = h;
  if (av_frame_get_buffer(f.get(), 32) < 0) {
    kPlayerLog.Print(-1, "still: no memory for %dx%d\n", w, h);
    return -1;
  }
  if (tjDecompress2(tj.get(), data.data(), (unsigned long)data.size(), f->data[0], w, f->linesize[0], h, TJPF_BGRX,
                    0) != 0) {
    kPlayerLog.Print(-1, "still: %s cannot be decoded: %s\n", path.c_str(), tjGetErrorStr2(tj.get()));
    return -1;
  }
  *picture = f.release();
  return 0;
}

}  // namespace pvxplayer

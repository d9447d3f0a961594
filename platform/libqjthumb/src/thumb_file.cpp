// The GUI's reader: a stored JPEG decoded (libjpeg-turbo) and scaled
// (libswscale) to the picture's size in three-byte blue-green-red pixels.
#include <turbojpeg.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

#include "thumb_impl.h"

// Turns a stored JPEG into pixels of the size the caller asks for. thumb_file_fetch reads the
// bytes through qjthumb::FetchJpeg, lets the decoder shrink the picture as far as it can while
// decoding into a buffer of the reader, and then copies or scales it into the caller's memory.
// Decoder, scaler and buffer are reused from call to call and have no lock, so one reader serves
// one thread at a time.
struct THUMB_FILE {
  tjhandle jpeg = nullptr;
  SwsContext* sws = nullptr;          // kept for the next picture of the same sizes
  std::vector<unsigned char> pixels;  // the decoded picture before scaling
};

namespace {

// Bounds both the stored and the requested picture. The decode buffer stays within 4096 * 4096 * 3
// = 50331648 bytes, and the int products of sides below cannot overflow.
constexpr int kMaxSide = 4096;

// Scales a packed BGR picture to another size.
bool Scale(THUMB_FILE* h, const unsigned char* src, int sw, int sh, unsigned char* dst, int dw, int dh) {
  // Returns the old context when the sizes match; otherwise it frees that one and makes another.
  // The result must therefore replace h->sws, even when it is null.
  h->sws = sws_getCachedContext(h->sws, sw, sh, AV_PIX_FMT_BGR24, dw, dh, AV_PIX_FMT_BGR24, SWS_AREA, nullptr,
                                nullptr, nullptr);
  SwsContext* sws = h->sws;
  if (!sws) return false;
  const uint8_t* src_planes[1] = {src};
  int src_stride[1] = {sw * 3};
  uint8_t* dst_planes[1] = {dst};
  int dst_stride[1] = {dw * 3};
  // sws_scale returns the number of rows written, so fewer than dh is a failure.
  return sws_scale(sws, src_planes, src_stride, 0, sh, dst_planes, dst_stride) == dh;
}

}  // namespace

THUMB_FILE* thumb_file_open() {
  THUMB_FILE* h = new THUMB_FILE;
  h->jpeg = tjInitDecompress();
  if (!h->jpeg) {
    kThumbDbLog.Print(-1, "thumb_file_open: no JPEG decoder: %s\n", tjGetErrorStr());
    delete h;
    return nullptr;
  }
  return h;
}

int thumb_file_fetch(THUMB_FILE* h, const char* path, THUMB_PICTURE* picture) {
  if (!h || !path || strnlen(path, 256) >= 256 || !picture || !picture->data || picture->width <= 0 ||
      picture->height <= 0 || picture->width > kMaxSide || picture->height > kMaxSide) {
    kThumbDbLog.Print(-1, "thumb_file_fetch: no reader, path or picture buffer\n");
    return 0;
  }
  std::vector<unsigned char> jpeg;
  // A path on no card gives card -1 and a path without a name gives an empty key; FetchJpeg
  // refuses both.
  if (qjthumb::FetchJpeg(qjthumb::CardOf(path), qjthumb::Key(path), 0, &jpeg) <= 0) {
    kThumbDbLog.Print(1, "thumb_file_fetch: no thumbnail of %s\n", path);
    return 0;
  }
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(h->jpeg, jpeg.data(), jpeg.size(), &width, &height, &subsamp, &colorspace) != 0 ||
      width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    kThumbDbLog.Print(-1, "thumb_file_fetch: the thumbnail of %s is no JPEG picture: %s\n", path,
                      tjGetErrorStr2(h->jpeg));
    return 0;
  }
  // Let the decoder scale down by itself as far as the picture stays at
  // least as large as asked; the rest is done by the scaler.
  int factors = 0;
  tjscalingfactor* factor = tjGetScalingFactors(&factors);
  int best_w = width, best_h = height;
  for (int i = 0; factor && i < factors; ++i) {
    int w = TJSCALED(width, factor[i]), h2 = TJSCALED(height, factor[i]);
    // For 320x180 stored and 120x64 asked, 3/8 gives 120x68 (67.5 rounded up) and is taken, while
    // 1/4 gives 80x45 and is too small. The scaler then brings 68 rows to 64. Enlarging factors
    // lose because their area is not below the starting one.
    if (w >= picture->width && h2 >= picture->height && w * h2 < best_w * best_h) {
      best_w = w;
      best_h = h2;
    }
  }
  width = best_w;
  height = best_h;
  h->pixels.resize(size_t(width) * size_t(height) * 3);
  // Decodes into the reader's buffer, so a JPEG that fails here leaves the caller's picture as it
  // was.
  if (tjDecompress2(h->jpeg, jpeg.data(), jpeg.size(), h->pixels.data(), width, width * 3, height, TJPF_BGR, 0) !=
      0) {
    kThumbDbLog.Print(-1, "thumb_file_fetch: the thumbnail of %s does not decode: %s\n", path,
                      tjGetErrorStr2(h->jpeg));
    return 0;
  }
  if (width == picture->width && height == picture->height) {
    // Both sides are packed and equal in size, so one copy fills the picture exactly.
    memcpy(picture->data, h->pixels.data(), h->pixels.size());
  } else if (!Scale(h, h->pixels.data(), width, height, picture->data, picture->width, picture->height)) {
    kThumbDbLog.Print(-1, "thumb_file_fetch: %dx%d cannot be scaled to %dx%d\n", width, height, picture->width,
                      picture->height);
    return 0;
  }
  kThumbDbLog.Print(2, "thumb_file_fetch: %s %dx%d -> %dx%d\n", path, width, height, picture->width,
                    picture->height);
  return 1;
}

// Releases the decoder and the scaler before the struct that holds them. A reader that has not
// scaled yet has a null context, which sws_freeContext accepts.
int thumb_file_close(THUMB_FILE* h) {
  if (!h) return THUMB_DB_ERR_ARG;
  tjDestroy(h->jpeg);
  sws_freeContext(h->sws);
  delete h;
  return 0;
}

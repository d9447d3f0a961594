/*
 * Stores 8-bit grey pictures as binary PGM files, reads them back, and streams grey frames into a
 * Y4M clip. The PGM functions open and close their file within one call, while the clip writer
 * holds its file from Open to Close. Add and Close need a successful Open first, and Add takes
 * planes of the size given there.
 */
#include "facegen/picture_io.h"

#include <cerrno>
#include <cstring>

namespace facegen {
namespace {

// The next header number of a PGM, skipping white space and comments.
bool PgmNumber(FILE* f, int* out) {
  int c;
  for (;;) {
    c = fgetc(f);
    if (c == '#') {
      while (c != '\n' && c != EOF) c = fgetc(f);
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      break;
    }
  }
  long v = 0;
  int digits = 0;
  // At most six digits are taken, which keeps v far from overflow; a seventh stays in c and fails
  // the check below.
  while (c >= '0' && c <= '9' && digits < 6) {
    v = v * 10 + (c - '0');
    ++digits;
    c = fgetc(f);
  }
  // Just one white space is consumed after the number, so after the maximum value the file stands
  // at the first pixel byte.
  if (!digits || (c != ' ' && c != '\t' && c != '\r' && c != '\n')) return false;
  *out = int(v);
  return true;
}

}  // namespace

bool WritePgm(const std::string& path, int width, int height, const uint8_t* grey, std::string* error) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  fprintf(f, "P5\n%d %d\n255\n", width, height);
  size_t n = size_t(width) * height;
  bool ok = fwrite(grey, 1, n, f) == n;
  // fclose stands first so that it runs even after a short write; it also reports errors from
  // flushing buffered bytes.
  ok = (fclose(f) == 0) && ok;
  if (!ok) *error = path + ": cannot be written";
  return ok;
}

bool ReadPgm(const std::string& path, int* width, int* height, std::vector<uint8_t>* grey, std::string* error) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  char magic[2] = {};
  int w = 0, h = 0, maxval = 0;
  bool ok = fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && magic[1] == '5' && PgmNumber(f, &w) &&
            PgmNumber(f, &h) && PgmNumber(f, &maxval) && w > 0 && h > 0 && w <= 8192 && h <= 8192 && maxval == 255;
  if (!ok) {
    fclose(f);
    *error = path + ": not an 8-bit binary PGM (P5, at most 8192 a side)";
    return false;
  }
  grey->resize(size_t(w) * h);
  ok = fread(grey->data(), 1, grey->size(), f) == grey->size();
  fclose(f);
  if (!ok) {
    *error = path + ": the picture is cut short";
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

Y4mWriter::~Y4mWriter() {
  if (f_) fclose(f_);
}

bool Y4mWriter::Open(const std::string& path, int width, int height, int fps, std::string* error) {
  if (width % 2 || height % 2) {
    *error = "a 4:2:0 clip needs an even width and height";
    return false;
  }
  f_ = fopen(path.c_str(), "wb");
  if (!f_) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  path_ = path;
  width_ = width;
  height_ = height;
  // Both chroma planes in one block, each halved in width and height: 640 x 480 gives 320 x 240 x
  // 2 = 153600 bytes.
  chroma_.assign(size_t(width / 2) * (height / 2) * 2, 128);
  fprintf(f_, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", width, height, fps);
  return true;
}

bool Y4mWriter::Add(const uint8_t* grey, std::string* error) {
  size_t n = size_t(width_) * height_;
  bool ok = fputs("FRAME\n", f_) >= 0 && fwrite(grey, 1, n, f_) == n &&
            fwrite(chroma_.data(), 1, chroma_.size(), f_) == chroma_.size();
  if (!ok) *error = path_ + ": cannot be written";
  return ok;
}

bool Y4mWriter::Close(std::string* error) {
  bool ok = fclose(f_) == 0;
  // Cleared even when closing failed, so the destructor does not close the file again.
  f_ = nullptr;
  if (!ok) *error = path_ + ": cannot be written";
  return ok;
}

}  // namespace facegen

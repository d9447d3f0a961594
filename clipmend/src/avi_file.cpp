/*
 * Reads and writes little-endian numbers and short strings on stdio streams, and copies whole
 * files. The read helpers for numbers set an error flag and do not clear it, so a caller can run
 * several reads and test once at the end. Realloc and Fsync pass through replaceable hooks, so a
 * test can make either fail; fileCopy depends on both.
 */
#include "clipmend/avi_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "board/board.h"

namespace clipmend {

namespace {

ReallocFn g_realloc = nullptr;
FsyncFn g_fsync = nullptr;

}  // namespace

void SetReallocForTest(ReallocFn fn) { g_realloc = fn; }

void* Realloc(void* block, size_t size) {
  return g_realloc ? g_realloc(block, size) : realloc(block, size);
}

void SetFsyncForTest(FsyncFn fn) { g_fsync = fn; }

int Fsync(int fd) { return g_fsync ? g_fsync(fd) : fsync(fd); }

uint32_t read_long(FILE* fp, int* error) {
  unsigned char b[4];
  if (fread(b, 1, 4, fp) != 4) {
    if (error) *error = 1;
    // All ones can also be a stored value, so only the error flag tells a short read from real
    // data.
    return 0xffffffffu;
  }
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t read_word(FILE* fp, int* error) {
  unsigned char b[2];
  if (fread(b, 1, 2, fp) != 2) {
    if (error) *error = 1;
    return 0xffffu;
  }
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// Needs room for n + 1 bytes. A NUL ends the read but is consumed, so the stream then stands right
// behind it, which may be short of n. The end of the file just gives a shorter string.
int read_chars(FILE* fp, char* buf, int n) {
  int i = 0;
  while (i < n) {
    int c = getc(fp);
    if (c == EOF) break;
    buf[i++] = static_cast<char>(c);
    if (c == 0) break;
  }
  buf[i] = '\0';
  return 0;
}

int read_chars_bin(FILE* fp, void* buf, int n) {
  if (n <= 0) return 0;
  return fread(buf, 1, static_cast<size_t>(n), fp) == static_cast<size_t>(n) ? 0 : 1;
}

int write_long(FILE* fp, uint32_t value) {
  unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                        static_cast<unsigned char>(value >> 16),
                        static_cast<unsigned char>(value >> 24)};
  return fwrite(b, 1, 4, fp) == 4 ? 0 : 1;
}

int write_word(FILE* fp, uint16_t value) {
  unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  return fwrite(b, 1, 2, fp) == 2 ? 0 : 1;
}

// Writes at most 255 bytes and no terminator.
int write_chars(FILE* fp, const char* text) {
  size_t n = strnlen(text, 255);
  return fwrite(text, 1, n, fp) == n ? 0 : 1;
}

int write_chars_bin(FILE* fp, const void* data, int n) {
  if (n <= 0) return 0;
  return fwrite(data, 1, static_cast<size_t>(n), fp) == static_cast<size_t>(n) ? 0 : 1;
}

int fileCopy(const char* source, const char* destination) {
  if (strcmp(source, destination) == 0) return kCopySameFile;
  FILE* in = fopen(BoardPath(source).c_str(), "rb");
  if (!in) return kCopyNoSource;
  // Another name of the same file: opening it for writing would empty the source.
  struct stat src, dst;
  if (fstat(fileno(in), &src) == 0 && stat(BoardPath(destination).c_str(), &dst) == 0 &&
      src.st_dev == dst.st_dev && src.st_ino == dst.st_ino) {
    fclose(in);
    return kCopySameFile;
  }
  unsigned char* buf = static_cast<unsigned char*>(Realloc(nullptr, kCopyBufferSize));
  if (!buf) {
    fclose(in);
    return kCopyNoMemory;
  }
  // Opened last, because "wb" empties the destination: a missing source or failed allocation
  // leaves it as it was.
  FILE* out = fopen(BoardPath(destination).c_str(), "wb");
  if (!out) {
    free(buf);
    fclose(in);
    return kCopyNoDestination;
  }
  int result = kCopyOk;
  for (;;) {
    size_t n = fread(buf, 1, kCopyBufferSize, in);
    if (n > 0 && fwrite(buf, 1, n, out) != n) {
      result = kCopyWriteFailed;
      break;
    }
    // A short block means end of file or a read error; only ferror tells them apart.
    if (n < kCopyBufferSize) {
      if (ferror(in)) result = kCopyNoSource;
      break;
    }
  }
  free(buf);
  fclose(in);
  // The copy only counts once it is on the medium.
  if (fflush(out) != 0 || Fsync(fileno(out)) != 0) {
    if (result == kCopyOk) result = kCopyWriteFailed;
  }
  if (fclose(out) != 0 && result == kCopyOk) result = kCopyWriteFailed;
  return result;
}

}  // namespace clipmend

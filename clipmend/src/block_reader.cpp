/*
 * Gives random-position reads over a file through one large block that is refilled as the scan
 * moves forward. Read copies from the block and calls Load when a position lies outside it. The
 * block is a shared static, so only one reader may be in use at a time.
 */
#include "clipmend/block_reader.h"

#include <algorithm>
#include <cstring>

namespace clipmend {

namespace {

// One block for the one scan of a run: no allocation that can fail.
unsigned char g_block[kScanBlockSize];

constexpr int64_t kAlign = 4096;

}  // namespace

BlockReader::BlockReader(FILE* fp) : fp_(fp), block_(g_block) {}

bool BlockReader::Load(int64_t pos) {
  if (pos < 0) return false;
  if (end_ >= 0 && pos >= end_) return false;
  // Small forward gaps are read through; a backward or long jump seeks to a 4096 boundary, so
  // 10000 starts at 8192.
  if (next_ < 0 || pos < next_ || pos - next_ > kScanReadThrough) {
    int64_t at = pos - pos % kAlign;
    if (fseeko(fp_, static_cast<off_t>(at), SEEK_SET) != 0) {
      error_ = true;
      return false;
    }
    next_ = at;
  }
  // Read on until the block holds pos.
  for (;;) {
    size_t n = fread(block_, 1, kScanBlockSize, fp_);
    start_ = next_;
    length_ = n;
    next_ += static_cast<int64_t>(n);
    if (n < kScanBlockSize) {
      if (ferror(fp_)) {
        error_ = true;
      } else {
        end_ = next_;  // nothing to read behind it
      }
    }
    if (pos < next_) return true;
    if (n < kScanBlockSize) return false;
  }
}

// Returns fewer than n bytes at the end of the file or after an error.
size_t BlockReader::Read(int64_t pos, void* out, size_t n) {
  unsigned char* dst = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < n) {
    int64_t at = pos + static_cast<int64_t>(done);
    if (length_ == 0 || at < start_ || at >= start_ + static_cast<int64_t>(length_)) {
      if (!Load(at)) break;
    }
    size_t offset = static_cast<size_t>(at - start_);
    size_t take = std::min(n - done, length_ - offset);
    memcpy(dst + done, block_ + offset, take);
    done += take;
  }
  return done;
}

}  // namespace clipmend

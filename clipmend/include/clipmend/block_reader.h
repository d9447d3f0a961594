// Reads a recording front to back in large blocks, so that the movie scan
// walks the chunk headers in memory: one read system call a block instead of
// a seek and a small read a chunk. Gaps are read through rather than sought
// over, which keeps the reads sequential for the card and its read-ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace clipmend {

constexpr size_t kScanBlockSize = 1024 * 1024;
// A jump forward by more than this is a seek; shorter ones are read through.
constexpr int64_t kScanReadThrough = 8 * 1024 * 1024;

class BlockReader {
 public:
  // fp: a stream opened for reading; it is read with fread in whole blocks
  // (unbuffered streams read straight into the block).
  explicit BlockReader(FILE* fp);
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Copies up to n bytes at file position pos; the number copied, fewer at
  // the end of the file or on a read error (then error() is set).
  size_t Read(int64_t pos, void* out, size_t n);
  bool error() const { return error_; }

 private:
  // Makes the block hold pos; false at the end of the file or on an error.
  bool Load(int64_t pos);

  FILE* fp_;
  unsigned char* block_;
  int64_t start_ = 0;  // file position of block_[0]
  size_t length_ = 0;  // bytes in the block
  int64_t next_ = -1;  // position of the stream (-1: not known)
  int64_t end_ = -1;   // end of the file once a read met it
  bool error_ = false;
};

}  // namespace clipmend

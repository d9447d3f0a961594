// The block reader of the movie scan: bytes at any position, across blocks,
// after jumps forward and back, at the end of the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "clipmend/block_reader.h"

namespace {

using clipmend::BlockReader;
using clipmend::kScanBlockSize;
using clipmend::kScanReadThrough;

uint8_t At(int64_t pos) { return static_cast<uint8_t>((pos * 7 + pos / 251) & 0xff); }

class BlockReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fp_ = tmpfile();
    ASSERT_NE(fp_, nullptr);
    // A pattern over the first blocks, then a hole, then the pattern again
    // far enough behind to be sought to.
    Fill(0, 3 * kScanBlockSize + 1000);
    length_ = 5 * int64_t(kScanBlockSize) + kScanReadThrough + 5000;
    Fill(length_ - 200000, length_);
    fflush(fp_);
    rewind(fp_);
    setvbuf(fp_, nullptr, _IONBF, 0);
  }
  void TearDown() override { fclose(fp_); }

  void Fill(int64_t from, int64_t to) {
    std::vector<uint8_t> b(static_cast<size_t>(to - from));
    for (int64_t p = from; p < to; ++p) b[static_cast<size_t>(p - from)] = At(p);
    ASSERT_EQ(fseeko(fp_, from, SEEK_SET), 0);
    ASSERT_EQ(fwrite(b.data(), 1, b.size(), fp_), b.size());
  }

  void ExpectBytes(BlockReader* in, int64_t pos, size_t n) {
    std::vector<uint8_t> got(n);
    ASSERT_EQ(in->Read(pos, got.data(), n), n) << pos;
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(got[i], At(pos + int64_t(i))) << pos + int64_t(i);
  }

  FILE* fp_ = nullptr;
  int64_t length_ = 0;
};

TEST_F(BlockReaderTest, ReadsAcrossBlocksAndJumps) {
  BlockReader in(fp_);
  ExpectBytes(&in, 12, 8);
  ExpectBytes(&in, int64_t(kScanBlockSize) - 3, 8);  // across the first boundary
  ExpectBytes(&in, 2 * int64_t(kScanBlockSize) + 17, 8);  // a block read through
  ExpectBytes(&in, 100, 5);                              // back: read again
  ExpectBytes(&in, length_ - 100000, 8);                 // far ahead: sought to
  ExpectBytes(&in, 3 * int64_t(kScanBlockSize) - 4, 8);  // back again, across a boundary
  EXPECT_FALSE(in.error());
}

TEST_F(BlockReaderTest, ShortAtTheEndOfTheFile) {
  BlockReader in(fp_);
  uint8_t b[8];
  EXPECT_EQ(in.Read(length_ - 3, b, 8), 3u);
  EXPECT_EQ(b[0], At(length_ - 3));
  EXPECT_EQ(in.Read(length_, b, 8), 0u);
  EXPECT_EQ(in.Read(length_ + 50, b, 8), 0u);
  ExpectBytes(&in, length_ - 8, 8);  // still there behind the end
  EXPECT_FALSE(in.error());
}

}  // namespace

// Heap blocks.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstring>

#include "libcomponent/libcomponent.h"

// calloc gives null on exhaustion here, as it does on the board.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

TEST(Memory, BlocksAreZeroedAndCounted) {
  long before = bbMemLiveBlocks();
  // Size 0 must also give a block that is not null and that counts as live until it is freed.
  for (size_t size : {size_t{0}, size_t{1}, size_t{800}, size_t{1} << 20}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<unsigned char*>(bbMemAlloc(size));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0);
    EXPECT_EQ(bbMemLiveBlocks(), before + 1);
    bbMemFree(block);
    EXPECT_EQ(bbMemLiveBlocks(), before);
  }
}

TEST(Memory, SizeZeroBlocksAreDistinct) {
  void* a = bbMemAlloc(0);
  void* b = bbMemAlloc(0);
  // Both blocks are still held here. Had the first been freed, the allocator could rightly hand
  // out its address again.
  EXPECT_NE(a, b);
  bbMemFree(a);
  bbMemFree(b);
}

TEST(Memory, FreeingNullDoesNothing) {
  long before = bbMemLiveBlocks();
  bbMemFree(nullptr);
  EXPECT_EQ(bbMemLiveBlocks(), before);
}

TEST(MemoryDeathTest, ExhaustionAborts) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Half of SIZE_MAX is more than an allocator can supply, so the call has to end in SIGABRT.
  // EXPECT_EXIT runs it in a child process, and the test program lives on.
  EXPECT_EXIT(bbMemAlloc(SIZE_MAX / 2), ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace

/*
 * Checks the block bookkeeping behind JNX_Malloc, JNX_Calloc and JNX_Free through the text it
 * prints and the live count it returns. MemTrace captures one listing together with that count,
 * and the tests compare listings taken before and after allocations and frees. Counts are measured
 * against a base taken first, so blocks that are already live do not disturb them. Refused frees
 * and an impossible size are recognised by their log lines on stdout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doruvizizi/doruvizizi.h"

namespace {

std::string MemTrace(int* live) {
  // The capture has to surround the call because the listing goes to stdout while the block count
  // is the return value.
  testing::internal::CaptureStdout();
  *live = JNX_MemTrace(1);
  return testing::internal::GetCapturedStdout();
}

TEST(DoruviziziMemory, BlocksAreListedUntilFreed) {
  int live = -1;
  std::string before = MemTrace(&live);
  int base = live;
  void* a = JNX_Malloc(100, "player_vp", "PLAYER_VP_Init");
  char* b = static_cast<char*>(JNX_Calloc(4, 8, "gazewatch", "pvx_eyeguard_start"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(b[i], 0);
  std::string two = MemTrace(&live);
  EXPECT_EQ(live, base + 2);
  EXPECT_NE(two.find(" 100 bytes [player_vp] PLAYER_VP_Init\n"), std::string::npos) << two;
  EXPECT_NE(two.find(" 32 bytes [gazewatch] pvx_eyeguard_start\n"), std::string::npos) << two;
  EXPECT_LT(two.find("[player_vp]"), two.find("[gazewatch]")) << "listed in allocation order";
  // 100 bytes from the malloc plus 4 * 8 = 32 from the calloc give 132.
  EXPECT_NE(two.find("2 blocks, 132 bytes live"), std::string::npos) << two;

  JNX_Free(a, "player_vp", "PLAYER_VP_DeInit");
  std::string one = MemTrace(&live);
  EXPECT_EQ(live, base + 1);
  EXPECT_EQ(one.find("[player_vp]"), std::string::npos) << one;
  // The peak stays at 132 after the 100-byte block has gone; only the live figure drops to 32.
  EXPECT_NE(one.find("1 blocks, 32 bytes live, peak 132 bytes"), std::string::npos) << one;
  JNX_Free(b, "gazewatch", "pvx_eyeguard_stop");
  EXPECT_EQ(MemTrace(&live).find("[gazewatch]"), std::string::npos);
  EXPECT_EQ(live, base);
}

TEST(DoruviziziMemory, BadFreesAreRefused) {
  char* a = static_cast<char*>(JNX_Malloc(16, "t", "f"));
  testing::internal::CaptureStdout();
  JNX_Free(a, "t", "first");
  JNX_Free(a, "t", "second");  // a double free is only logged
  char local[4];
  // A stack address never came from the allocator, so it must be logged and left alone.
  JNX_Free(local, "t", "foreign");
  JNX_Free(nullptr, "t", "null");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[t] second: "), std::string::npos) << out;
  EXPECT_NE(out.find("[t] foreign: "), std::string::npos) << out;
  // Both a valid free and a free of null must stay silent, so neither caller label may appear.
  EXPECT_EQ(out.find("first"), std::string::npos) << out;
  EXPECT_EQ(out.find("null"), std::string::npos) << out;
}

TEST(DoruviziziMemory, OverflowAndZeroSizes) {
  testing::internal::CaptureStdout();
  // The product of count and size is larger than SIZE_MAX, so the call must return null rather
  // than a block of the wrapped size.
  EXPECT_EQ(JNX_Calloc(SIZE_MAX / 2, 4, "t", "overflow"), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("overflow"), std::string::npos);
  void* z = JNX_Malloc(0, nullptr, nullptr);
  EXPECT_NE(z, nullptr);
  JNX_Free(z, nullptr, nullptr);
}

}  // namespace

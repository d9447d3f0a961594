/*
 * Checks the library's CRC-32 and its table against the standard check value and zlib.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "camdb_file.h"
#include "camwarn/camwarn.h"

namespace {

TEST(Crc, CheckValue) {
  const char* text = "123456789";
  EXPECT_EQ(host_crc32(9, reinterpret_cast<const uint8_t*>(text)), 0xCBF43926u);
  // With length 0 the null pointer must not be read.
  EXPECT_EQ(host_crc32(0, nullptr), 0u);
}

TEST(Crc, TableIsZlibs) {
  const z_crc_t* table = get_crc_table();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(crc32_tab[i], table[i]) << "entry " << i;
}

TEST(Crc, RandomBuffersAgreeWithZlib) {
  camdb::Random rng(7);
  // Short, odd and large lengths; the fixed seed repeats the same bytes on each run.
  for (uint32_t length : {1u, 2u, 3u, 7u, 8u, 63u, 64u, 255u, 1000u, 4093u, 65536u}) {
    std::vector<uint8_t> data(length);
    for (auto& b : data) b = static_cast<uint8_t>(rng.Next());
    uLong want = crc32(0L, data.data(), length);
    EXPECT_EQ(host_crc32(length, data.data()), static_cast<uint32_t>(want)) << length << " bytes";
  }
}

}  // namespace

#include <gtest/gtest.h>

#include "libpvxcore/libpvxcore.h"

TEST(PvxCoreTest, StartAndEndAreRepeatable) {
  EXPECT_EQ(pvx_is_running(), 0);
  EXPECT_EQ(pvx_deinit(), 0);
  EXPECT_EQ(pvx_init(nullptr), 0);
  EXPECT_EQ(pvx_is_running(), 1);
  EXPECT_EQ(pvx_init("/tmp/cache"), 0);
  EXPECT_EQ(pvx_deinit(), 0);
  EXPECT_EQ(pvx_deinit(), 0);
  EXPECT_EQ(pvx_is_running(), 0);
  EXPECT_EQ(pvx_init("/mnt/userdata/plugins.cache"), 0);
  EXPECT_EQ(pvx_is_running(), 1);
  EXPECT_EQ(pvx_deinit(), 0);
}

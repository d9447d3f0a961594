/*
 * Checks that a raw status is stored apart from the reported one, and that the alive flag goes 0,
 * 1, 0 over construction, Init and Exit although the driver starts no thread.
 */
#include "drivers/gear/gear.h"

#include <gtest/gtest.h>

#include "drivers/base/stepped_driver.h"

namespace {

using GearTest = drvtest::SteppedDriverTest;

TEST_F(GearTest, FieldsAndRawStatus) {
  CGear g(21, "Gear Driver");
  EXPECT_EQ(g.GetGearStatus(), 0);
  EXPECT_EQ(g.GetGearStatusRaw(), 0);
  g.SetGearStatusRaw(5);
  EXPECT_EQ(g.GetGearStatusRaw(), 5);
  EXPECT_EQ(g.GetGearStatus(), 0);
  EXPECT_EQ(g.GetHWGearStatus(), 0);
  EXPECT_EQ(g.GetHWD1Status(), 0);
}

TEST_F(GearTest, InitWithoutThread) {
  CGear g(21, "Gear Driver");
  EXPECT_EQ(g.isAlive(), 0);
  EXPECT_EQ(g.Init(), 1);
  EXPECT_EQ(g.isAlive(), 1);
  EXPECT_EQ(g.Enable(), 1);
  EXPECT_EQ(g.Exit(), 1);
  EXPECT_EQ(g.isAlive(), 0);
  EXPECT_EQ(g.IsEnable(), 0);
}

}  // namespace

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "doruvizizi/doruvizizi.h"

namespace {

std::string Filter() {
  char text[300];
  JNX_TraceGetFilter(text, sizeof(text));
  return text;
}

TEST(DoruviziziTrace, FilterFromTheEnvironment) {
  setenv("JNX_TRACE", "pvx,record", 1);
  ASSERT_EQ(JNX_TraceInit(0), 1);
  EXPECT_EQ(JNX_TraceSet(JNX_GetEnv("JNX_TRACE")), 1);
  EXPECT_EQ(JNX_TraceColor(1), 1);
  EXPECT_EQ(Filter(), "pvx,record");
  EXPECT_EQ(JNX_TraceGetColor(), 1);
  EXPECT_EQ(JNX_TraceDeinit(), 1);
  EXPECT_EQ(JNX_TraceIsStarted(), 0);
  EXPECT_EQ(Filter(), "");
}

TEST(DoruviziziTrace, UnsetVariableClearsTheFilter) {
  unsetenv("JNX_TRACE");
  EXPECT_EQ(JNX_GetEnv("JNX_TRACE"), nullptr);
  EXPECT_EQ(JNX_GetEnv(nullptr), nullptr);
  JNX_TraceInit(0);
  JNX_TraceSet("old");
  EXPECT_EQ(JNX_TraceSet(JNX_GetEnv("JNX_TRACE")), 1);
  EXPECT_EQ(Filter(), "");
  JNX_TraceDeinit();
}

TEST(DoruviziziTrace, CallsBeforeInitAreRefused) {
  EXPECT_EQ(JNX_TraceSet("x"), 0);
  EXPECT_EQ(JNX_TraceColor(1), 0);
  EXPECT_EQ(JNX_TraceDeinit(), 0);
  EXPECT_EQ(Filter(), "");
}

TEST(DoruviziziTrace, LongFilterIsCut) {
  JNX_TraceInit(0);
  std::string lengthy(1000, 'a');
  JNX_TraceSet(lengthy.c_str());
  EXPECT_EQ(Filter(), std::string(255, 'a'));
  char small[4];
  EXPECT_EQ(JNX_TraceGetFilter(small, sizeof(small)), 3);
  EXPECT_STREQ(small, "aaa");
  JNX_TraceDeinit();
}

}  // namespace

// GuiDebugPrint: nothing before GuiDebugInit, the level of "BB_DEBUG_GUI",
// the prefix and the cut.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "roadui/gui_log.h"
#include "test_support.h"

namespace {

// What the levels -1 to 4 print, one line each.
std::string PrintEveryLevel() {
  CaptureStdout out;
  for (int level = -1; level <= 4; ++level) GuiDebugPrint(level, "level %d\n", level);
  return out.Take();
}

TEST(GuiLogTest, NothingBeforeInitThenTheLevelOfTheVariable) {
  setenv("BB_DEBUG_GUI", "4", 1);
  EXPECT_EQ(PrintEveryLevel(), "") << "before GuiDebugInit";
  struct Case {
    const char* value;  // null: unset
    int top;            // the highest level that prints
  } cases[] = {{nullptr, 0}, {"4", 4}, {"2", 2}, {"0", 0}, {"-1", -1}, {"x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value)
      setenv("BB_DEBUG_GUI", c.value, 1);
    else
      unsetenv("BB_DEBUG_GUI");
    GuiDebugInit();
    std::string expected;
    for (int level = -1; level <= c.top; ++level) expected += "[GUI] level " + std::to_string(level) + "\n";
    EXPECT_EQ(PrintEveryLevel(), expected);
    EXPECT_EQ(GuiDebugLevel(), c.top);
  }
}

TEST(GuiLogTest, ALineIsCutAt1024Bytes) {
  unsetenv("BB_DEBUG_GUI");
  GuiDebugInit();
  std::string long_text(3000, 'g');
  CaptureStdout out;
  GuiDebugPrint(0, "%s\n", long_text.c_str());
  std::string text = out.Take();
  ASSERT_EQ(text.size(), 1024u);
  EXPECT_EQ(text.substr(0, 7), "[GUI] g");
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace

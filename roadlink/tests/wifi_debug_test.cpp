/*
 * Checks the debug log: WifiDebugInit takes a threshold from BB_DEBUG_WIFI, and WifiDebug prints
 * messages at or below it, cut to a fixed length.
 */
#include "roadlink/wifi_debug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "wifi_test_support.h"

namespace {

using wifitest::StdoutCapture;

// An unset or non-numeric variable acts as 0, so -1 and 0 print. With 3, level 4 stays out.
TEST(wifi_config_Log, PrintsLevelsUpToTheVariableWithThePrefix) {
  struct Case {
    const char* variable;  // null: unset
    const char* printed;
  };
  const Case cases[] = {
      {nullptr, "[WIFI] e -1\n[WIFI] e 0\n"},
      {"abc", "[WIFI] e -1\n[WIFI] e 0\n"},
      {"-1", "[WIFI] e -1\n"},
      {"3", "[WIFI] e -1\n[WIFI] e 0\n[WIFI] e 1\n[WIFI] e 3\n"},
  };
  for (const Case& c : cases) {
    if (c.variable)
      setenv("BB_DEBUG_WIFI", c.variable, 1);
    else
      unsetenv("BB_DEBUG_WIFI");
    // Picks up the variable just changed.
    EXPECT_EQ(WifiDebugInit(), 1);
    StdoutCapture out;
    for (int level : {-1, 0, 1, 3, 4}) WifiDebug(level, "e %d\n", level);
    EXPECT_EQ(out.Take(), c.printed) << (c.variable ? c.variable : "unset");
  }
}

TEST(wifi_config_Log, CutsALineAt2048Bytes) {
  wifitest::SetWifiLevel("0");
  std::string long_text(3000, 'x');
  StdoutCapture out;
  WifiDebug(0, "%s\n", long_text.c_str());
  WifiDebug(0, "next\n");
  std::string printed = out.Take();
  std::string first = printed.substr(0, printed.find('\n') + 1);
  EXPECT_EQ(first.size(), 2048u);
  // The prefix takes 7 bytes, the text 2040 and the line feed 1, making 2048: the cut keeps the
  // line feed.
  EXPECT_EQ(first, "[WIFI] " + std::string(2048 - 8, 'x') + "\n");
  EXPECT_EQ(printed.substr(first.size()), "[WIFI] next\n");
}

}  // namespace

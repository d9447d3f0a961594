/*
 * Checks which log lines reach the output, using captured text. Each test opens the log with
 * RecordDebugInit and closes it with RecordDebugDeinit, since the level setting comes from the
 * environment and the open state is shared by the process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "rec_test_support.h"
#include "roadrec/record_log.h"

namespace {

TEST(RecordLogLines, LevelsPrefixAndLength) {
  const struct {
    const char* env;  // null: unset
    int shownUpTo;
  } cases[] = {{nullptr, 0}, {"0", 0}, {"2", 2}, {"4", 4}, {"3x", 3}, {"junk", 0}};
  for (const auto& c : cases) {
    if (c.env)
      setenv("BB_DEBUG_RECORD", c.env, 1);
    else
      unsetenv("BB_DEBUG_RECORD");
    RecordDebugInit();
    Capture out;
    for (int level = -1; level <= 4; ++level) RecordLog(level, "level %d\n", level);
    std::string text = out.Take();
    // With "2" the levels -1 to 2 must appear and 3 and 4 must not; level -1 is expected under
    // every setting.
    for (int level = -1; level <= 4; ++level)
      EXPECT_EQ(HasLine(text, "[RECORD] level " + std::to_string(level)), level <= c.shownUpTo)
          << (c.env ? c.env : "unset") << " level " << level;
    RecordDebugDeinit();
  }
}

TEST(RecordLogLines, NothingBeforeInitOrAfterDeinit) {
  setenv("BB_DEBUG_RECORD", "4", 1);
  Capture out;
  RecordLog(-1, "before\n");
  RecordDebugInit();
  RecordLog(-1, "open\n");
  RecordDebugDeinit();
  RecordLog(-1, "after\n");
  EXPECT_EQ(out.Take(), "[RECORD] open\n");
}

TEST(RecordLogLines, LongLineIsCut) {
  RecordDebugInit();
  Capture out;
  // Level 0 is shown under every setting tried above, so a value left in the environment does not
  // matter here.
  RecordLog(0, "%s\n", std::string(3000, 'x').c_str());
  std::string text = out.Take();
  RecordDebugDeinit();
  EXPECT_LE(text.size(), 1024u);
  EXPECT_EQ(text.rfind("[RECORD] xxx", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace

/*
 * Checks how a log module picks its level from an environment variable, filters calls by that
 * level and builds one bounded line per call. Line tests call Format through a small variadic
 * helper, while output tests redirect standard output into a pipe and compare the bytes. The tests
 * share the variable BB_DEBUG_LOGTEST, so those that depend on a level set it before they build
 * their module.
 */
#include "common/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {

// Format takes a va_list, so this wrapper supplies one. The string is cut to the returned length,
// which must therefore be the number of characters in the line.
std::string FormatLine(const bb::LogModule& log, size_t size, const char* fmt, ...) {
  std::string out(size, '\0');
  va_list ap;
  va_start(ap, fmt);
  int n = log.Format(out.data(), out.size(), fmt, ap);
  va_end(ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Reads what the calls wrote to standard output.
class StdoutCapture {
 public:
  // The flush comes first so that text buffered earlier does not end up in the pipe.
  StdoutCapture() {
    fflush(stdout);
    EXPECT_EQ(pipe(fds_), 0);
    saved_ = dup(STDOUT_FILENO);
    dup2(fds_[1], STDOUT_FILENO);
  }
  ~StdoutCapture() { Restore(); }
  // Restore must run before the loop: it closes the last write ends, and without that read would
  // block instead of returning 0. Nothing drains the pipe earlier, so the captured text has to fit
  // in its buffer.
  std::string Take() {
    Restore();
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    close(fds_[0]);
    return all;
  }

 private:
  // A saved_ below 0 marks the work as done, so the destructor can call this again after Take.
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(fds_[1]);
    saved_ = -1;
  }
  int fds_[2] = {-1, -1};
  int saved_ = -1;
};

// Parsing stops at the first non-digit, so "4junk" gives 4 and "0x10" gives 0. A number too large
// for int gives 0.
TEST(LogLevel, ReadsTheVariableAsADecimalNumber) {
  struct Case {
    const char* value;  // null: unset
    int level;
  };
  const Case cases[] = {
      {nullptr, 0}, {"", 0}, {"3", 3}, {"-1", -1}, {"12", 12},
      {"abc", 0},   {"0x10", 0}, {"4junk", 4}, {"99999999999", 0},
  };
  for (const Case& c : cases) {
    if (c.value)
      setenv("BB_DEBUG_LOGTEST", c.value, 1);
    else
      unsetenv("BB_DEBUG_LOGTEST");
    EXPECT_EQ(bb::ReadDebugLevel("BB_DEBUG_LOGTEST"), c.level) << (c.value ? c.value : "unset");
  }
}

TEST(LogLevel, PrintsLevelsUpToTheModuleLevel) {
  setenv("BB_DEBUG_LOGTEST", "2", 1);
  bb::LogModule log("[T] ", "BB_DEBUG_LOGTEST");
  StdoutCapture cap;
  for (int level = -1; level <= 4; ++level) log.Print(level, "level %d\n", level);
  EXPECT_EQ(cap.Take(), "[T] level -1\n[T] level 0\n[T] level 1\n[T] level 2\n");
}

TEST(LogLevel, IsReadOnceUntilReloaded) {
  setenv("BB_DEBUG_LOGTEST", "1", 1);
  bb::LogModule log("[T] ", "BB_DEBUG_LOGTEST");
  EXPECT_EQ(log.Level(), 1);
  setenv("BB_DEBUG_LOGTEST", "5", 1);
  EXPECT_EQ(log.Level(), 1);
  log.Reload();
  EXPECT_EQ(log.Level(), 5);
}

// Level -1 hides even level 0, and Reload replaces the set level with the variable's 3.
TEST(LogLevel, SetLevelHoldsUntilReloaded) {
  setenv("BB_DEBUG_LOGTEST", "3", 1);
  bb::LogModule log("[T] ", "BB_DEBUG_LOGTEST");
  log.SetLevel(-1);
  StdoutCapture cap;
  log.Print(0, "hidden\n");
  log.Print(-1, "shown\n");
  EXPECT_EQ(cap.Take(), "[T] shown\n");
  log.Reload();
  EXPECT_EQ(log.Level(), 3);
}

TEST(LogLine, PrefixAndOneNewlinePerCall) {
  bb::LogModule log("[WIFI] ", "BB_DEBUG_LOGTEST");
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"start monitor\n", "[WIFI] start monitor\n"},
      {"no newline", "[WIFI] no newline\n"},
      {"", "[WIFI] \n"},
      {"\n-----------------", "[WIFI] \n-----------------\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLine(log, 4096, "%s", c.text), c.line);
}

// The limit counts prefix and newline: 4 + 1019 + 1 is exactly 1024, so a text of 1020 loses one
// character.
TEST(LogLine, CutAtTheModuleLineSizeAndStillEndsTheLine) {
  struct Case {
    int max_line;
    size_t text_length;
    size_t expected;
  };
  const Case cases[] = {
      {bb::LogModule::kDefaultLine, 100, 4 + 100 + 1},
      {bb::LogModule::kDefaultLine, 1019, 1024},
      {bb::LogModule::kDefaultLine, 1020, 1024},
      {bb::LogModule::kDefaultLine, 5000, 1024},
      {bb::LogModule::kWifiLine, 1500, 4 + 1500 + 1},
      {bb::LogModule::kWifiLine, 5000, 2048},
  };
  for (const Case& c : cases) {
    bb::LogModule log("[T] ", "BB_DEBUG_LOGTEST", c.max_line);
    std::string text(c.text_length, 'x');
    std::string line = FormatLine(log, 8192, "%s", text.c_str());
    EXPECT_EQ(line.size(), c.expected) << c.max_line << "/" << c.text_length;
    EXPECT_EQ(line.substr(0, 4), "[T] ");
    EXPECT_EQ(line.back(), '\n');
  }
}

TEST(LogLine, WrittenWholeWithOneLinePerCall) {
  setenv("BB_DEBUG_LOGTEST", "0", 1);
  bb::LogModule log("[T] ", "BB_DEBUG_LOGTEST");
  std::string big(3000, 'y');
  StdoutCapture cap;
  log.Print(0, "a");
  log.Print(0, "%s", big.c_str());
  log.Print(-1, "b=%d\n", 7);
  std::string out = cap.Take();
  ASSERT_EQ(out.size(), 6u + 1024u + 8u);
  EXPECT_EQ(out.substr(0, 6), "[T] a\n");
  // The second line starts at 6 and is 1024 long, so its last byte is at 6 + 1023.
  EXPECT_EQ(out.substr(6 + 1023, 1), "\n");
  EXPECT_EQ(out.substr(6 + 1024), "[T] b=7\n");
}

}  // namespace

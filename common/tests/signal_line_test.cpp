/*
 * Checks the text a signal line collects and the names given to signals. Each line is written
 * while descriptor 1 points at a pipe, and the pipe is read back once the real stdout is in place
 * again.
 */
#include "common/signal_line.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

// What a SignalLine writes, read back through a pipe in place of stdout.
std::string Written(const bb::SignalLine& line) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  int saved = dup(STDOUT_FILENO);
  dup2(fds[1], STDOUT_FILENO);
  line.Write();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // The read loop ends at end of file, which comes only once no write end is open: the dup2 above
  // dropped the copy on descriptor 1, and this drops the last.
  close(fds[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof(buf))) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return text;
}

TEST(SignalLineTest, TextAndNumbers) {
  struct Case {
    int value;
    const char* text;
  };
  // INT_MIN is the edge case: its magnitude, 2147483648, does not fit an int.
  const Case cases[] = {{0, "0"}, {7, "7"}, {11, "11"}, {-1, "-1"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const Case& c : cases) {
    bb::SignalLine line;
    line.Add("n=").Add(c.value).Add(".\n");
    EXPECT_EQ(Written(line), std::string("n=") + c.text + ".\n");
  }
}

TEST(SignalLineTest, LongTextIsCutAtTheBuffer) {
  bb::SignalLine line;
  std::string long_text(300, 'x');
  // The 300 characters already fill the 256 bytes, so neither the tail nor the null pointer may
  // change the text.
  line.Add(long_text.c_str()).Add("tail").Add(static_cast<const char*>(nullptr));
  EXPECT_EQ(Written(line), std::string(256, 'x'));
}

TEST(SignalLineTest, Names) {
  EXPECT_STREQ(bb::SignalName(SIGINT), "SIGINT");
  EXPECT_STREQ(bb::SignalName(SIGTERM), "SIGTERM");
  EXPECT_STREQ(bb::SignalName(SIGSEGV), "SIGSEGV");
  EXPECT_STREQ(bb::SignalName(SIGABRT), "SIGABRT");
  EXPECT_EQ(bb::SignalName(SIGUSR1), nullptr);
}

}  // namespace

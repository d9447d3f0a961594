// Signal registration: the handler runs for its signal and stays installed.
#include <gtest/gtest.h>

#include <signal.h>

#include "libjnxutil/libjnxutil.h"

namespace {

// A type that a signal handler may write while the interrupted code reads it.
volatile sig_atomic_t g_seen = 0;

void Count(int signal) {
  if (signal == SIGUSR1) g_seen = g_seen + 1;
}

TEST(SignalTest, HandlerRunsForEverySignal) {
  ASSERT_EQ(JNXUtil_RegSigHandler(SIGUSR1, Count), 1);
  // In this thread raise returns only after the handler has run, so g_seen can be checked without
  // waiting.
  raise(SIGUSR1);
  raise(SIGUSR1);
  EXPECT_EQ(g_seen, 2) << "the handler stays after its first signal";
  signal(SIGUSR1, SIG_DFL);
}

TEST(SignalTest, RefusedHandlersAndSignals) {
  EXPECT_EQ(JNXUtil_RegSigHandler(SIGUSR1, nullptr), 0);
  // SIGKILL cannot be caught.
  EXPECT_EQ(JNXUtil_RegSigHandler(SIGKILL, Count), 0);
  EXPECT_EQ(JNXUtil_RegSigHandler(0, Count), 0);
  EXPECT_EQ(JNXUtil_RegSigHandler(100000, Count), 0);
}

}  // namespace

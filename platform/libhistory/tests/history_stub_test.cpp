// The history stand-in records its calls in order and tells a listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libhistory/history_stub.h"
#include "libhistory/libhistory.h"

namespace {

// Needs no lock, because the listener runs on the caller's thread and this test makes all its
// calls from one.
std::vector<std::string> g_heard;
void Listen(const char* call) { g_heard.push_back(call); }

TEST(HistoryStub, RecordsEveryCallInOrder) {
  // The list belongs to the whole process, so calls made earlier would otherwise stand before the
  // expected ones.
  HistoryStubClear();
  HistoryStubSetListener(Listen);
  const HISTORY_CONFIG config = {{1, 4, 180, 0, 1}};
  EXPECT_EQ(history_init(&config), 1);
  EXPECT_EQ(history_init(nullptr), 1);
  EXPECT_EQ(history_terminate(), 1);
  EXPECT_EQ(history_backup(), 1);
  EXPECT_EQ(history_restore(), 1);
  EXPECT_EQ(history_suspend(), 1);
  EXPECT_EQ(history_restart(), 1);
  EXPECT_EQ(history_set_off(-3), 1);
  const std::vector<std::string> want = {"history_init(1, 4, 180, 0, 1)", "history_init(null)", "history_terminate()",
                                         "history_backup()", "history_restore()", "history_suspend()",
                                         "history_restart()", "history_set_off(-3)"};
  EXPECT_EQ(HistoryStubCalls(), want);
  EXPECT_EQ(g_heard, want);
  HistoryStubSetListener(nullptr);
  HistoryStubClear();
  history_suspend();
  EXPECT_EQ(HistoryStubCalls(), std::vector<std::string>{"history_suspend()"});
  // Still the eight calls from before: the last history_suspend reached the list but not the
  // removed listener, and HistoryStubClear does not touch g_heard.
  EXPECT_EQ(g_heard.size(), want.size());
}

}  // namespace

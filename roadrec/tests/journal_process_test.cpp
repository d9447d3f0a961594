// The recorder with the journaling fakes as a child in a fresh board root,
// the test as the controller's peer: a start whose pipeline fails.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "rec_test_support.h"

namespace {

std::vector<int> ReportsFor(int ms) {
  std::vector<int> ids;
  WaitUntil(
      [&] {
        for (const IPC_MESSAGE& m : DrainQueue(1000))
          if (m.id != 1111) ids.push_back(m.id);
        return false;
      },
      ms);
  return ids;
}

TEST(RecJournalProcess, FailedPipelineStartLeavesOnlyTheErrorAndTheStop) {
  RecBoard board;
  ASSERT_TRUE(board.ok());
  RecChild child(board.root(), {}, {"ROADREC_FAKE_START_RESULT=-5"}, ROADREC_JOURNAL_PROGRAM);
  ASSERT_TRUE(child.WaitOutput("[RECORD] run Record Ui Thread")) << child.Output();
  std::vector<char> record(772, 0);
  ASSERT_GT(IPCMessageSend(MakeMessage(4000, 4001, record.data(), 772)), 0);
  IPC_MESSAGE stop;
  std::vector<int> ids;
  ASSERT_TRUE(WaitUntil([&] {
    for (const IPC_MESSAGE& m : DrainQueue(1000)) {
      if (m.id == 1111) continue;
      ids.push_back(m.id);
      if (m.id == 1085) stop = m;
    }
    return !ids.empty() && ids.back() == 1085;
  })) << child.Output();
  EXPECT_EQ(ids, (std::vector<int>{1112, 1116, 1085}));
  EXPECT_EQ(stop.size, 4);
  EXPECT_EQ(IntAt(stop, 0), 0) << "the main thread's report";
  // Nothing follows: no started report, no stream record, nothing for the mailbox.
  EXPECT_TRUE(ReportsFor(700).empty());
  EXPECT_TRUE(DrainQueue(7000).empty()) << "no 7009";
  std::string out = child.Output();
  EXPECT_TRUE(HasLine(out, "[RECORD] ErrorReport. type:-1")) << out;
  EXPECT_TRUE(HasLine(out, "[RECORD] stop Record Ui Thread")) << out;
  EXPECT_TRUE(child.Running()) << "it idles until the controller ends it";
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace

// The record thread and the IPC thread as RecordInit makes them, with the
// test as the controller's peer on the root's queues.
#include <gtest/gtest.h>

#include <cstring>

#include "control_fixture.h"
#include "roadrec/record_control.h"
#include "roadrec/record_info.h"
#include "roadrec/record_log.h"

namespace {

// Drives the record thread and the IPC thread end to end: a test sends 4000-range messages as the
// controller does, and the threads answer on queue 1000 while the faked pipeline journals its
// calls. Since the work happens on other threads, tests wait for an answer, a journal line or the
// run flag before they check anything. Messages taken off queue 1000 are gathered in got_, so
// their order over a whole test can be compared.
class ThreadFlow : public ControlTest {
 protected:
  // The base fixture has to be ready before RecordInit starts the threads. The reset afterwards
  // drops what the start itself journaled, so a test sees only its own calls.
  void SetUp() override {
    ControlTest::SetUp();
    const int rear[3] = {0, 0, 0};
    ASSERT_EQ(RecordInit(1, 0, rear, 0, 0), 0);
    FakeReset();
  }
  // Without a record the message goes out with no payload and size 0.
  void Send(int id, const ROADREC_INFO* info = nullptr) {
    ASSERT_GT(IPCMessageSend(info ? MakeMessage(4000, id, info, sizeof *info) : MakeMessage(4000, id, nullptr, 0)),
              0);
  }
  // Collects queue 1000 until a message with that id came (up to 10 s).
  bool Await(int id) {
    return WaitUntil([&] {
      for (const IPC_MESSAGE& m : DrainQueue(1000)) got_.push_back(m);
      for (const IPC_MESSAGE& m : got_)
        if (m.id == id) return true;
      return false;
    });
  }
  void Collect() {
    for (const IPC_MESSAGE& m : DrainQueue(1000)) got_.push_back(m);
  }
  std::vector<int> GotIds() const {
    std::vector<int> ids;
    for (const IPC_MESSAGE& m : got_) ids.push_back(m.id);
    return ids;
  }
  std::vector<IPC_MESSAGE> got_;
};

TEST_F(ThreadFlow, CommandsRunInOrderUntilThePowerOffStop) {
  Capture out;
  ROADREC_INFO info = ControllerRecord();
  Send(4001, &info);
  ASSERT_TRUE(Await(1163)) << testing::PrintToString(Lines());
  EXPECT_EQ(GotIds(), (std::vector<int>{1112, 1084, 1163}));
  Send(4025);
  ASSERT_TRUE(WaitUntil([&] { return IndexOf("RecordEventStart 1,0") >= 0; }));
  // The flush must come directly before the event start, with no other journaled call between
  // them.
  EXPECT_EQ(IndexOf("RECORD_VVR_EventFlush") + 1, IndexOf("RecordEventStart 1,0"));
  Send(4002);
  ASSERT_TRUE(Await(1085));
  Send(4005);
  ASSERT_TRUE(WaitUntil([] { return recordThreadRun.load() == 0; }));
  // The flag can fall before the post is journaled, so the post needs a wait of its own.
  ASSERT_TRUE(WaitUntil([&] { return IndexOf("post 100,101,1085,0") >= 0; }));
  // The thread has ended: a later command stays unanswered.
  Send(4002);
  usleep(200 * 1000);
  // Clears the earlier answers, otherwise the 1085 of the first 4002 would look like an answer to
  // the second.
  got_.clear();
  Collect();
  EXPECT_TRUE(got_.empty()) << testing::PrintToString(GotIds());
  std::string log = out.Take();
  EXPECT_TRUE(HasLine(log, "[RECORD] stop Record Ui Thread")) << log;
  EXPECT_EQ(CountLines(log, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_STOP("), 1);
  auto posts = DrainPosts(100);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].id, 101);
  EXPECT_EQ(posts[0].param1, 1085);
}

TEST_F(ThreadFlow, FailedPipelineStartEndsTheThreadWithoutAStartedReport) {
  FakeSetValue("RECORD_VVR_Start", -1);
  // The fake plays a failing pipeline: it reports the error itself and then returns -1, which
  // gives one 1116 carrying -1.
  FakeSetAction("RECORD_VVR_Start", [] { RecordErrorReport(-1); });
  Capture out;
  ROADREC_INFO info = ControllerRecord();
  Send(4003, &info);
  ASSERT_TRUE(Await(1116));
  ASSERT_TRUE(WaitUntil([] { return recordThreadRun.load() == 0; }));
  // Leaves time for a wrong late report, which the collecting after it would pick up.
  usleep(100 * 1000);
  Collect();
  EXPECT_EQ(GotIds(), (std::vector<int>{1112, 1116}));
  EXPECT_EQ(IntAt(got_[1], 0), -1);
  EXPECT_TRUE(Sent(7000).empty()) << "no 7009";
  EXPECT_EQ(Info().recordStatus, 0);
  EXPECT_EQ(recordThreadRun.load(), 0);
  auto posts = DrainPosts(100);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].param1, 1085) << "the main loop reports the stop";
  RecordDestroy();
  EXPECT_TRUE(HasLine(out.Take(), "[RECORD] stop Record Ui Thread"));
}

TEST_F(ThreadFlow, AWaitingCommandHoldsBackTheNextOnes) {
  ROADREC_INFO info = ControllerRecord();
  Send(4001, &info);
  ASSERT_TRUE(Await(1163));
  // Empties the journal after the start is complete, so the calls compared below belong to the two
  // commands alone.
  FakeReset();
  // A drive restart right after the start waits 5 s and pauses 1 s (the
  // fixture's waits only journal); the G-sensor event runs after it.
  Send(4012, &info);
  Send(4025);
  ASSERT_TRUE(WaitUntil([&] { return IndexOf("RecordEventStart 1,0") >= 0; }));
  std::vector<std::string> names;
  // Sleeps keep their length, the pipeline calls just their name. The flush belongs to the event,
  // so its place at the end shows that the event waited for the whole restart.
  for (const FakeCall& c : FakeCalls())
    if (c.name == "sleep" || c.name == "RECORD_VVR_Start" || c.name == "RECORD_VVR_EventFlush")
      names.push_back(c.name == "sleep" ? FakeLine(c) : c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"sleep 5000", "sleep 1000", "RECORD_VVR_Start", "RECORD_VVR_EventFlush"}));
  ASSERT_TRUE(Await(1091));
}

}  // namespace

/*
 * Checks the recorder's timer ticks from both ends of message 4000/4061. One end is the callback,
 * which queues the timer's id and does nothing else; the other is the handler that does the work
 * for that id. The callback is called directly and through the running timer service. The handler
 * gets hand-made ticks and is judged by its posts, reports, recorder calls and log, with the
 * shared record info and user data set beforehand because the outcome depends on them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bridge_fixture.h"
#include "common/ipc_helpers.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"

namespace {

using TimerTest = BridgeTest;

// Builds the message the callback is expected to send, with the id as its 4-byte payload, so the
// handler can be run without a timer.
IPC_MESSAGE Tick(int32_t id) {
  IPC_MESSAGE m = IpcMake(4000, 4061);
  IpcPutInt(&m, id);
  return m;
}

TEST_F(TimerTest, CallbackOnlySendsTheTimerId) {
  for (int id : {0, 1, 2, 3, 4, 5, 9}) {
    FakeReset();
    RecordTimerCallback(id);
    BridgeResult r;
    Collect(&r);
    ASSERT_EQ(r.toSelf.size(), 1u) << id;
    EXPECT_EQ(r.toSelf[0].type, 4000);
    EXPECT_EQ(r.toSelf[0].id, 4061);
    EXPECT_EQ(r.toSelf[0].size, 4);
    EXPECT_EQ(IntAt(r.toSelf[0], 0), id);
    EXPECT_TRUE(r.posts.empty() && r.toCtl.empty() && r.calls.empty()) << id;
  }
}

TEST_F(TimerTest, TimerServiceDrivesTheCallback) {
  ASSERT_EQ(TimerInit("Record", kRecordTimerCount, RecordTimerCallback), 1);
  ASSERT_EQ(StartTimer(kRecordTimerAlive, 20), 1);
  IPC_MESSAGE m;
  EXPECT_TRUE(WaitMessage(4000, 4061, &m, 5000));
  EXPECT_EQ(IntAt(m, 0), 1);
  // Stops the service so that its 20-unit timer does not keep queueing ticks after this test.
  TimerDestroy();
}

struct WorkCase {
  int32_t timerId;
  bool userDataEnable;
  int post;    // record message, 0 none
  int report;  // id sent to 1000 with roadrecInfo, 0 none
  // True when the tick must hand over an all-zero record and leave the stored copy zero; otherwise
  // the stored bytes must stay as they were.
  bool zeroUserData;
  const char* line;  // a log line, or null
};

TEST_F(TimerTest, WorkOnTheIpcThread) {
  const WorkCase cases[] = {
      {0, true, 0, 0, true, nullptr},
      {0, false, 0, 0, false, "[RECORD] User Data received. but it's disable."},
      {1, false, 0, 1111, false, "[RECORD] Record Process is alive."},
      {2, false, 242, 0, false, nullptr},
      {3, false, 243, 0, false, nullptr},
      {4, false, 244, 0, false, nullptr},
      {5, false, 0, 1117, false, "[RECORD] Record run. it's not dead"},
      {6, false, 0, 0, false, "[RECORD] Record ipc TIMER event : Not used TIMER event - 6"},
      {-1, false, 0, 0, false, "[RECORD] Record ipc TIMER event : Not used TIMER event - -1"},
      {123456, true, 0, 0, false, "[RECORD] Record ipc TIMER event : Not used TIMER event - 123456"},
  };
  for (const WorkCase& c : cases) {
    ROADREC_INFO info = SampleInfo(c.timerId);
    info.userDataEnable = c.userDataEnable ? 1 : 0;
    RecordSetInfo(info);
    UserDataRecord old;
    // A non-zero fill makes both outcomes visible: cleared to zero, or left untouched.
    memset(&old, 0x5A, sizeof old);
    RecordSetUserData(old);

    BridgeResult r;
    Run(Tick(c.timerId), &r);
    EXPECT_TRUE(HasLine(r.log, "[RECORD] ipc msg : IPC_MSG_ID_ROADREC_TIMER")) << c.timerId;
    if (c.post) {
      ASSERT_EQ(r.posts.size(), 1u) << c.timerId;
      EXPECT_EQ(r.posts[0].id, c.post);
    } else {
      EXPECT_TRUE(r.posts.empty()) << c.timerId;
    }
    if (c.report) {
      ASSERT_EQ(r.toCtl.size(), 1u) << c.timerId;
      EXPECT_EQ(r.toCtl[0].id, c.report);
      EXPECT_EQ(r.toCtl[0].size, 772);
      EXPECT_EQ(Bytes(r.toCtl[0].data, 772), Bytes(&info, sizeof info));
    } else {
      EXPECT_TRUE(r.toCtl.empty()) << c.timerId;
    }
    auto puts = FakeCallsNamed("RECORD_VVR_PutUserData");
    UserDataRecord copy;
    RecordCopyUserData(&copy);
    if (c.zeroUserData) {
      ASSERT_EQ(puts.size(), 1u);
      EXPECT_EQ(puts[0].bytes, std::string(338, '\0'));
      EXPECT_EQ(Bytes(&copy, sizeof copy), std::string(338, '\0'));
    } else {
      EXPECT_TRUE(puts.empty()) << c.timerId;
      EXPECT_EQ(Bytes(&copy, sizeof copy), Bytes(&old, sizeof old)) << c.timerId;
    }
    if (c.line) {
      EXPECT_TRUE(HasLine(r.log, c.line)) << c.timerId << "\n" << r.log;
    }
  }
}

// In the table above only timer 0 puts user data, so one put call shows that an empty payload was
// read as id 0.
TEST_F(TimerTest, TickWithoutItsIdIsTimerZero) {
  GetRecordInfo()->userDataEnable = 1;
  BridgeResult r;
  Run(MakeMessage(4000, 4061, nullptr, 0), &r);
  EXPECT_EQ(FakeCallsNamed("RECORD_VVR_PutUserData").size(), 1u);
}

// The period is 1000 / rate with the fraction dropped, so 3 gives 333. A rate of 0 or below gives
// 0: -5 does not become -200.
TEST(RecordTimers, UserDataPeriodIsIntegerDivision) {
  const struct {
    int rate;
    int period;
  } cases[] = {{20, 50}, {3, 333}, {30, 33}, {1, 1000}, {1000, 1}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) EXPECT_EQ(RecordUserDataPeriodMs(c.rate), c.period) << c.rate;
}

}  // namespace

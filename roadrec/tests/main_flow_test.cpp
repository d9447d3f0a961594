// The program's entry in the test's own process: the platform calls of the
// start-up and clean-up are wrapped at link time and recorded in order with
// the fake's RecordInit and RecordDestroy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doruvizizi/doruvizizi.h"
#include "fake_seams.h"
#include "libcomponent/libcomponent.h"
#include "rec_test_support.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_main.h"
#include "roadrec/record_msg.h"

extern "C" {
// With the linker's wrap option, calls to a function X go to __wrap_X, while __real_X reaches the
// library's own function. C linkage keeps these names unmangled, as the option needs them.
int __real_IPCMessageInit(int mode, const char* name);
int __real_SystemMessageInit(int key, const char* name);
int __real_TimerInit(const char* name, int count, TimerCallback callback);
int __real_KillAllTimer(void);
int __real_TimerDestroy(void);
int __real_SystemMessageRemove(void);

int __wrap_IPCMessageInit(int mode, const char* name) {
  // Recorded before the real call is made, so the attempt is in the journal even when the library
  // reports a failure.
  FakeRecord("IPCMessageInit", {mode}, name ? name : "");
  return __real_IPCMessageInit(mode, name);
}
int __wrap_SystemMessageInit(int key, const char* name) {
  FakeRecord("SystemMessageInit", {key}, name ? name : "");
  return __real_SystemMessageInit(key, name);
}
int __wrap_TimerInit(const char* name, int count, TimerCallback callback) {
  // The callback is journaled as 1 when it is RecordTimerCallback and 0 otherwise, because an
  // address could not be compared with a fixed number.
  FakeRecord("TimerInit", {count, callback == RecordTimerCallback ? 1 : 0}, name ? name : "");
  return __real_TimerInit(name, count, callback);
}
int __wrap_KillAllTimer(void) {
  FakeRecord("KillAllTimer");
  return __real_KillAllTimer();
}
int __wrap_TimerDestroy(void) {
  FakeRecord("TimerDestroy");
  return __real_TimerDestroy();
}
int __wrap_SystemMessageRemove(void) {
  FakeRecord("SystemMessageRemove");
  return __real_SystemMessageRemove();
}
}

namespace {

class MainFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    // Journal and hooks outlive a test. Without the reset, a hook from an earlier test could run
    // again and use references to locals that are gone.
    FakeReset();
  }
  // Runs the entry with these arguments and gives its output.
  int Run(std::vector<std::string> args, std::string* out) {
    // The program name has to come first, as in a real argument list. It is inserted before the
    // pointers below are taken, because changing the vector later could invalidate them.
    args.insert(args.begin(), "roadrec");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    // The closing null is not counted: argc comes from args.size(), so argv[argc] is null as main
    // guarantees.
    argv.push_back(nullptr);
    Capture capture;
    int result = RecordMain(static_cast<int>(args.size()), argv.data());
    *out = capture.Take();
    return result;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const FakeCall& c : FakeCalls()) names.push_back(c.name);
    return names;
  }
  RecBoard board_;
};

// Start-up and clean-up in one list. It also holds when RecordInit fails, so the clean-up steps
// are expected on that path too.
const std::vector<std::string> kFullOrder = {
    "IPCMessageInit", "SystemMessageInit", "TimerInit",          "KillAllTimer",
    "RecordInit",     "RecordDestroy",     "TimerDestroy",       "SystemMessageRemove",
};

// The hook posts the exit request while RecordInit runs, so it is already queued when the message
// loop starts. Without it the loop would have nothing to end it and Run would not return.
TEST_F(MainFlow, StartOrderAndExitWithoutReport) {
  // RecordInit's own work: the exit request the control layer would post.
  FakeSetInitHook([] { RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, 0); });
  std::string out;
  EXPECT_EQ(Run({}, &out), 0);
  EXPECT_EQ(Names(), kFullOrder);
  auto calls = FakeCalls();
  EXPECT_EQ(calls[0].ints, std::vector<int>{0});
  EXPECT_EQ(calls[0].bytes, "RoadRec");
  EXPECT_EQ(calls[1].ints, std::vector<int>{67896789});
  EXPECT_EQ(calls[1].bytes, "RoadRec");
  EXPECT_EQ(calls[2].ints, (std::vector<int>{6, 1}));
  EXPECT_EQ(calls[2].bytes, "Record");
  // In the order of RecordInit's arguments: waitMode is 1 when no option is given, and the mode,
  // rear flags, timelapse and factory are 0.
  EXPECT_EQ(calls[4].ints, (std::vector<int>{1, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(HasLine(out, "record wait mode."));
  EXPECT_TRUE(HasLine(out, "record control msg : RECORD_MSG_ID_SYSTEM_EXIT(0)"));
  EXPECT_TRUE(HasLine(out, "            record stoppped             "));
  EXPECT_TRUE(DrainQueue(1000).empty()) << "an exit without report sends nothing";
  EXPECT_EQ(JNX_TraceIsStarted(), 0);
}

TEST_F(MainFlow, FailingRecordInitSkipsTheLoop) {
  FakeSetInitResult(-1);
  // Were the loop run, this request would be reported and the entry would idle.
  FakeSetInitHook([] { RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, 1085); });
  std::string out;
  EXPECT_EQ(Run({"-r2"}, &out), 0);
  // RecordDestroy and the later clean-up are still expected after the failed RecordInit; only the
  // loop is left out, which the missing control message line below shows.
  EXPECT_EQ(Names(), kFullOrder);
  EXPECT_EQ(CountLines(out, "record control msg"), 0);
  EXPECT_TRUE(HasLine(out, "            record stoppped             "));
  EXPECT_TRUE(DrainQueue(1000).empty());
}

TEST_F(MainFlow, StandAloneOptionsReachRecordInit) {
  FakeSetInitHook([] { RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, -3); });
  std::string out;
  EXPECT_EQ(Run({"-r1", "-c3", "-t1", "-f1"}, &out), 0);
  auto init = FakeCallsNamed("RecordInit");
  ASSERT_EQ(init.size(), 1u);
  // waitMode is 0 because a mode was given; then come recordMode 1, the three rear flags,
  // timelapse and factory. Since they are all 1, this does not show two of them being swapped.
  EXPECT_EQ(init[0].ints, (std::vector<int>{0, 1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(HasLine(out, "record control msg : RECORD_MSG_ID_SYSTEM_EXIT(-3)"));
}

TEST_F(MainFlow, OtherPrivateMessagesAreDropped) {
  // The exit request is queued last, so the two messages before it are taken from the queue first.
  // Only the exit may be logged, which gives the count of 1 below.
  FakeSetInitHook([] {
    RecordSystemParamCommand(102, 1085);
    SystemMessageSend(RECORD_MSG_TYPE_SYSTEM, 7, 0, 16, bbMemAlloc(16));
    RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, 0);
  });
  // Counted before Run, while the hook has not yet allocated its 16 bytes. An equal count
  // afterwards means that the receiver released the payload.
  long blocks = bbMemLiveBlocks();
  std::string out;
  EXPECT_EQ(Run({}, &out), 0);
  EXPECT_EQ(CountLines(out, "record control msg"), 1);
  EXPECT_TRUE(DrainQueue(1000).empty());
  EXPECT_EQ(bbMemLiveBlocks(), blocks) << "the dropped payload is freed";
}

TEST_F(MainFlow, HelpEndsBeforeTheServices) {
  std::string out;
  EXPECT_EQ(Run({"-h"}, &out), 0);
  // The wrapped calls would have left names in the journal, so an empty one shows that the entry
  // returned before reaching them. That is also why no exit hook is needed here.
  EXPECT_TRUE(Names().empty()) << "no queue, timer or RecordInit";
  EXPECT_TRUE(HasLine(out, "Usage: ./roadrec [OPTION]"));
  EXPECT_TRUE(HasLine(out, " Rivozedi Recorder Info")) << "the banner comes first";
  EXPECT_EQ(CountLines(out, "record stoppped"), 0);
  EXPECT_EQ(JNX_TraceIsStarted(), 0);
}

TEST_F(MainFlow, TraceIsSetUpFromTheEnvironment) {
  setenv("JNX_TRACE", "record", 1);
  std::string filter;
  int color = -1;
  // The trace state is read from inside RecordInit because tracing is stopped again by the time
  // the entry returns. The captured locals outlive the hook's run, and the colour starts at -1 so
  // that a hook that never ran fails the check.
  FakeSetInitHook([&] {
    char text[64];
    JNX_TraceGetFilter(text, sizeof text);
    filter = text;
    color = JNX_TraceGetColor();
    RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, 0);
  });
  std::string out;
  EXPECT_EQ(Run({}, &out), 0);
  EXPECT_EQ(filter, "record");
  EXPECT_EQ(color, 1);
}

}  // namespace

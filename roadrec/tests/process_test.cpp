// The recorder program as a child in a fresh board root, with the test as
// the controller's side of the queues.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "common/field_text.h"
#include "common/records.h"
#include "rec_test_support.h"

namespace {

// The board is a fixture member and the children are locals of the test bodies, so a child is
// killed and reaped before its queues and root go away.
class RecProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(board_.ok()); }
  // Messages of queue 1000 with that id among those waiting.
  int Count1000(int id) {
    // Draining takes all waiting messages of queue 1000, not just the matching ones, so a second
    // call counts only what came in between.
    int n = 0;
    for (const IPC_MESSAGE& m : DrainQueue(1000))
      if (m.id == id) ++n;
    return n;
  }
  RecBoard board_;
};

// The tests wait for this line before they send a signal or a message, so that it meets a started
// program and not one still setting up.
const char kStarted[] = "[RECORD] run IPC Record Thread";
const std::string kDashes(40, '-');

// stack says whether a "call stack:" line is expected: yes for the fault signals and SIGABRT, no
// for SIGTERM and SIGINT.
struct SignalCase {
  int signal;
  const char* line;
  bool stack;
};

// A signal ends the child, so each case starts a new one on the same board. Exit status 0 shows
// that the program left by itself; a child killed by SIGTERM would give 128 + 15 = 143.
TEST_F(RecProcess, SignalsEndTheProgramWithItsCleanUp) {
  const SignalCase cases[] = {
      {SIGTERM, "RoadRec SIGTERM..", false}, {SIGINT, "RoadRec SIGINT..", false},
      {SIGSEGV, "RoadRec SIGSEGV..", true},  {SIGABRT, "RoadRec SIGABRT..", true},
      {SIGBUS, "RoadRec SIGBUS..", true},    {SIGFPE, "RoadRec SIGFPE..", true},
      {SIGILL, "RoadRec SIGILL..", true},
  };
  for (const SignalCase& c : cases) {
    RecChild child(board_.root(), {});
    ASSERT_TRUE(child.WaitOutput(kStarted)) << c.line << "\n" << child.Output();
    ASSERT_TRUE(child.Signal(c.signal));
    EXPECT_EQ(child.Wait(), 0) << c.line;
    std::string out = child.Output();
    const std::string aborted =
        std::string("RoadRec Aborted by signal ") + strsignal(c.signal) + " (" + std::to_string(c.signal) + ")..";
    EXPECT_TRUE(HasLine(out, aborted)) << out;
    EXPECT_TRUE(HasLine(out, c.line)) << out;
    EXPECT_EQ(CountLines(out, "call stack:"), c.stack ? 1 : 0) << c.line << "\n" << out;
    // The clean-up ran after the signal: the threads ended and the end lines.
    size_t signalAt = out.find(aborted);
    size_t endAt = out.find("            record stoppped             ");
    // This has to be an ASSERT: npos is the largest size_t, so the order check below would pass
    // with the end line missing.
    ASSERT_NE(endAt, std::string::npos) << out;
    EXPECT_LT(signalAt, endAt);
    EXPECT_NE(out.find("[RECORD] stop IPC Record Thread", signalAt), std::string::npos) << out;
    // The count also empties the queue, so messages of this child are not mistaken for those of
    // the next case.
    EXPECT_EQ(Count1000(1085), 0) << "a signal ends without the stop report";
  }
}

TEST_F(RecProcess, BannerWaitModeAndEndLines) {
  RecChild child(board_.root(), {});
  ASSERT_TRUE(child.WaitOutput(kStarted)) << child.Output();
  child.Signal(SIGTERM);
  ASSERT_EQ(child.Wait(), 0);
  std::string out = child.Output();
  const std::string banner = kDashes + "\n Rivozedi Recorder Info\n" + kDashes + "\n Build   - ";
  // rfind from position 0 can match only at the very start, so nothing may be printed before the
  // banner. The build text after it is left open.
  EXPECT_EQ(out.rfind(banner, 0), 0u) << out;
  EXPECT_NE(out.find("\n Version - 0.20\n" + kDashes + "\nrecord wait mode.\n"), std::string::npos) << out;
  EXPECT_NE(out.find(kDashes + "\n            record stoppped             \n" + kDashes + "\n"), std::string::npos)
      << out;
  EXPECT_TRUE(HasLine(out, "[RECORD] RecordInit. recordWaitMode:1,recordMode:0,timelapse:0,factory:0 sizeof:772"));
}

// An option the program does not know still switches wait mode off: recordWaitMode is 0 here and 1
// without options.
TEST_F(RecProcess, UnknownOptionStartsStandAlone) {
  RecChild child(board_.root(), {"-q"});
  ASSERT_TRUE(child.WaitOutput(kStarted)) << child.Output();
  child.Signal(SIGTERM);
  ASSERT_EQ(child.Wait(), 0);
  std::string out = child.Output();
  EXPECT_EQ(CountLines(out, "record wait mode."), 0);
  EXPECT_TRUE(HasLine(out, "[RECORD] RecordInit. recordWaitMode:0,recordMode:0,timelapse:0,factory:0 sizeof:772"));
}

// No signal is sent, so the child must end by itself. The usage is compared with the end of the
// output, and other text may stand before it as long as it has no [RECORD] line.
TEST_F(RecProcess, HelpPrintsTheUsageOnly) {
  RecChild child(board_.root(), {"-h"});
  ASSERT_EQ(child.Wait(), 0);
  std::string out = child.Output();
  const std::string usage = kDashes + "\nUsage: ./roadrec [OPTION]\n" + kDashes +
                            "\n-h       : help\n-r [0~2] : 0-drive,1-park,2-live\n"
                            "-c [0,1] : 0-front,1-front+rear,2-front+rear+rear\n"
                            "-t [0,1] : 0-motion,1-timelapse\n-f [0,1] : 0-factory off,1-factory on\n";
  // Without this check a short output would make the subtraction wrap around and substr throw.
  ASSERT_GE(out.size(), usage.size());
  EXPECT_EQ(out.substr(out.size() - usage.size()), usage) << out;
  EXPECT_EQ(CountLines(out, "[RECORD]"), 0) << out;
}

TEST_F(RecProcess, StopReportIsSentOnceAndTheProgramIdles) {
  RecChild child(board_.root(), {});
  ASSERT_TRUE(child.WaitOutput(kStarted)) << child.Output();
  ASSERT_GT(IPCMessageSend(MakeMessage(4000, 4005, nullptr, 0)), 0);
  IPC_MESSAGE m;
  // Other messages of queue 1000, such as alive reports, are dropped while waiting for 1085.
  ASSERT_TRUE(WaitMessage(1000, 1085, &m, 10000)) << child.Output();
  EXPECT_EQ(m.size, 4);
  EXPECT_EQ(IntAt(m, 0), 0);
  ASSERT_TRUE(child.WaitOutput("record control msg : RECORD_MSG_ID_SYSTEM_EXIT(1085)"));
  // It waits for the controller to end it, and says nothing more.
  usleep(700 * 1000);
  EXPECT_TRUE(child.Running());
  // The first 1085 was taken by WaitMessage, so a count of 0 means that no second report followed
  // during the pause.
  EXPECT_EQ(Count1000(1085), 0);
  EXPECT_EQ(CountLines(child.Output(), "record stoppped"), 0);
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(CountLines(child.Output(), "record stoppped"), 1);
}

// The default action of SIGPIPE would end the process. The pause gives that time to happen before
// the child is checked.
TEST_F(RecProcess, BrokenPipeIsIgnored) {
  RecChild child(board_.root(), {});
  ASSERT_TRUE(child.WaitOutput(kStarted)) << child.Output();
  child.Signal(SIGPIPE);
  usleep(300 * 1000);
  EXPECT_TRUE(child.Running());
  EXPECT_EQ(CountLines(child.Output(), "Aborted by signal"), 0);
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(RecProcess, AliveReportCarriesTheRecord) {
  RecChild child(board_.root(), {});
  IPC_MESSAGE m;
  // The report itself shows that the child is up, so there is no wait for the start line first.
  ASSERT_TRUE(WaitMessage(1000, 1111, &m, 10000)) << child.Output();
  EXPECT_EQ(m.size, 772);
  ROADREC_INFO info;
  memcpy(&info, m.data, sizeof info);
  EXPECT_EQ(FieldText(info.version), "0.20");
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace

// The stop and fatal signals on roadui run as a child in a fresh board root.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "gui_testkit.h"
#include "libcomponent/libcomponent.h"

namespace {

using guitest::FindLine;
using guitest::Lines;

// Compared as one block, so another thread's line between these three fails the test.
const std::vector<std::string> kEndInHandler = {
    "----------------------------------------",
    "         gui stoppped in handler        ",
    "----------------------------------------",
};

class GuiSignalTest : public ::testing::Test {
 protected:
  // Returns the child's pid; the test that started it has to end it and collect it with WaitExit.
  pid_t Start(const std::string& program, const std::vector<std::string>& env = {}) {
    board_.InstallGui(program);
    return board_.StartGui({"-sPLAY"}, env);
  }
  // waitpid gives 0 only while the child lives. If the child has ended, this call reaps it and a
  // later WaitExit has no child left to collect.
  bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }
  // The messages roadctl would get.
  std::vector<IPC_MESSAGE> ToController() {
    // Empties the queue of this message type, so a second call sees only what was sent in between.
    std::vector<IPC_MESSAGE> got;
    IPC_MESSAGE m;
    while (IPCMessageReceive(&m, IPC_MSG_TYPE_ROADCTL, 1) > 0) got.push_back(m);
    return got;
  }
  void ExpectEndInHandler(const std::vector<std::string>& lines) {
    int at = FindLine(lines, "gui stoppped in handler");
    // The block starts one line before the match and ends one after it; both bounds are checked
    // before the iterators are formed.
    ASSERT_GE(at, 1);
    ASSERT_LT(at + 1, static_cast<int>(lines.size()));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + at - 1, lines.begin() + at + 2), kEndInHandler);
    // The trailing blanks matter: without them the text would also match the handler's own line.
    EXPECT_EQ(FindLine(lines, "gui stoppped             "), -1) << "not the end of the control loop";
  }
  // One 1128 of size 4 with the signal.
  void ExpectSigError(int sig) {
    std::vector<IPC_MESSAGE> got = ToController();
    // Exactly one message: a handler that ran twice would fail here.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, IPC_MSG_ID_ROADCTL_GUI_SIG_ERROR);
    EXPECT_EQ(got[0].size, 4);
    EXPECT_EQ(IpcGetInt(got[0], 0), sig);
  }

  guitest::GuiTestBoard board_;
};

const std::string kGui = std::string(BB_BIN_DIR) + "/roadui";

TEST_F(GuiSignalTest, SigintGoesOnSigtermTearsDown) {
  pid_t pid = Start(kGui);
  // Both threads must have reported before the first signal, or it could arrive in the middle of
  // the start-up.
  ASSERT_TRUE(board_.WaitOutput("[GUI] stand-in IPCGuiInterfaceThread(7)\n")) << board_.Output();
  ASSERT_TRUE(board_.WaitOutput("[GUI] run Gui Ui Thread\n")) << board_.Output();
  const std::string int_lines = "RoadUi Aborted by signal SIGINT (2)..\nRoadUi SIGINT..\n";
  for (int n = 1; n <= 2; ++n) {
    ASSERT_EQ(kill(pid, SIGINT), 0);
    // Wait for the output of one SIGINT before sending the next: equal pending signals merge into
    // one, and the second pair of lines might never come.
    ASSERT_TRUE(WaitFor([&] { return CountLines(board_.Output(), "RoadUi SIGINT..") == n; }, 20000))
        << board_.Output();
  }
  EXPECT_NE(board_.Output().find(int_lines + int_lines), std::string::npos) << "each SIGINT its two lines";
  EXPECT_TRUE(Running(pid)) << "SIGINT leaves the GUI running";

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(board_.WaitExit(pid), 1);
  std::string text = board_.Output();
  std::vector<std::string> lines = Lines(text);
  EXPECT_NE(text.find("RoadUi Aborted by signal SIGTERM (15)..\nRoadUi SIGTERM..\n"), std::string::npos) << text;
  // Each search starts at the line found before, so the loop checks the order of the tear-down and
  // not just that its lines exist.
  int at = FindLine(lines, "RoadUi SIGTERM..");
  for (const char* step : {"[GUI] GuiDestroy", "[GUI] IPC Gui Destroy", "[GPSSense App] ~GPSSense App",
                           "[FileList] Deinit", "[GUI] SDLDestroy Start.", "[GUI] SDLDestroy End."}) {
    int found = FindLine(lines, step, at);
    EXPECT_GT(found, at) << step;
    at = found;
  }
  ExpectEndInHandler(lines);
  EXPECT_EQ(FindLine(lines, "call stack"), -1);
  EXPECT_TRUE(ToController().empty()) << "SIGTERM sends nothing to roadctl";
  // Sent after the child has ended, so it succeeds only if the tear-down left the queue in place.
  EXPECT_GT(IPCMessageSend(IpcMake(IPC_MSG_TYPE_ROADCTL, 1050)), 0) << "the shared queue stays";
}

// Two ways to a fatal signal: sent from outside to the real program, or raised inside the probe
// program by the action that probe names.
struct FaultCase {
  const char* label;
  const char* probe;  // null: the real roadui, the signal sent by kill
  int sig;
  const char* name;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.label; }

class GuiFaultTest : public GuiSignalTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(GuiFaultTest, PrintsTheStackTellsTheControllerAndEnds) {
  const FaultCase& c = GetParam();
  pid_t pid;
  if (c.probe) {
    // No wait and no kill here: the probe brings the signal about by itself.
    pid = Start(GUI_PROBE, {std::string("GUI_PROBE=") + c.probe});
  } else {
    pid = Start(kGui);
    ASSERT_TRUE(board_.WaitOutput("[GUI] stand-in IPCGuiInterfaceThread(7)\n")) << board_.Output();
    ASSERT_TRUE(board_.WaitOutput("[GUI] run Gui Ui Thread\n")) << board_.Output();
    ASSERT_EQ(kill(pid, c.sig), 0);
  }
  EXPECT_EQ(board_.WaitExit(pid), 1);
  std::string text = board_.Output();
  std::vector<std::string> lines = Lines(text);
  // For SIGSEGV: "RoadUi Aborted by signal SIGSEGV (11)..", then "RoadUi SIGSEGV..".
  std::string sig_lines = std::string("RoadUi Aborted by signal ") + c.name + " (" + std::to_string(c.sig) +
                          ")..\nRoadUi " + c.name + "..\n";
  EXPECT_NE(text.find(sig_lines), std::string::npos) << text;
  int sig_at = FindLine(lines, std::string("RoadUi ") + c.name + "..");
  // Signal lines, call stack, message to roadctl, tear-down: the stack and the message come first,
  // so they are out even if the tear-down hangs.
  int stack_at = FindLine(lines, "[COMPONENT] call stack:", sig_at);
  int send_at = FindLine(lines, "gui process send IPC_MSG_ID_ROADCTL_GUI_SIG_ERROR msg in handler", stack_at);
  EXPECT_GT(stack_at, sig_at);
  EXPECT_GT(send_at, stack_at);
  EXPECT_GT(FindLine(lines, "[GUI] SDLDestroy End.", send_at), send_at);
  ExpectEndInHandler(lines);
  ExpectSigError(c.sig);
  // In these cases the receiver thread itself runs the handler, and a thread cannot join itself.
  // With kill the kernel may pick another thread, so the line is not expected there.
  if (c.probe) {
    EXPECT_NE(FindLine(lines, "[GUI] GuiDestroy: IPCGuiInterfaceThread stopped in the fatal-signal handler; not joined"),
              -1)
        << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, GuiFaultTest,
                         ::testing::Values(FaultCase{"SentSegv", nullptr, SIGSEGV, "SIGSEGV"},
                                           FaultCase{"SentAbrt", nullptr, SIGABRT, "SIGABRT"},
                                           FaultCase{"ReceiverAborts", "abort", SIGABRT, "SIGABRT"},
                                           FaultCase{"ReceiverSegv", "segv", SIGSEGV, "SIGSEGV"}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

TEST_F(GuiSignalTest, ASecondSigtermDuringTheTearDownIsIgnored) {
  pid_t pid = Start(GUI_PROBE, {"GUI_PROBE=slow-stop"});
  ASSERT_TRUE(board_.WaitOutput("[GUI] probe IPCGuiInterfaceThread\n")) << board_.Output();
  ASSERT_TRUE(board_.WaitOutput("[GUI] probe GuiThread\n")) << board_.Output();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // This line shows that the tear-down has begun; a second signal sent earlier could merge with
  // the first and test nothing.
  ASSERT_TRUE(board_.WaitOutput("[GUI] probe GuiThread stopping\n")) << board_.Output();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(board_.WaitExit(pid), 1);
  std::string text = board_.Output();
  EXPECT_NE(text.find("[GUI] probe second SIGTERM pending\n"), std::string::npos) << text;
  EXPECT_EQ(CountLines(text, "RoadUi SIGTERM.."), 1);
  std::vector<std::string> lines = Lines(text);
  // The tear-down still reaches its end after the second signal became pending.
  EXPECT_GT(FindLine(lines, "[GUI] SDLDestroy End."), FindLine(lines, "probe second SIGTERM pending"));
  ExpectEndInHandler(lines);
}

}  // namespace

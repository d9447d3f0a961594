// The controller as the board runs it: a child process in a fresh board root,
// ended by a fatal signal.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "libcomponent/libcomponent.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::CountLines;
using ctltest::ReadHostFile;
using ctltest::WaitFor;

class RoadctlProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = board_.InstallRoadctl();
    out_ = board_.Host("/tmp/roadctl.out");
    board_.WriteFile("/proc/stat", "cpu  1 1 1 1 0 0 0 0\n");
  }
  // Starts roadctl and waits until its state machine runs.
  pid_t Start(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), args.begin(), args.end());
    unlink(out_.c_str());
    pid_t pid = board_.Spawn(argv, out_);
    EXPECT_TRUE(WaitFor([&] { return Output().find("[APP] run App Ui Thread\n") != std::string::npos; }, 20000))
        << Output();
    return pid;
  }
  std::string Output() const { return ReadHostFile(out_); }

  AppTestBoard board_;
  std::string program_;
  std::string out_;
};

TEST_F(RoadctlProcessTest, HelpEndsWithZeroAndNoQueue) {
  pid_t pid = board_.Spawn({program_, "-h"}, out_);
  EXPECT_EQ(board_.WaitExit(pid), 0);
  std::string text = Output();
  EXPECT_NE(text.find("-h\t\t\t\t: help\n"), std::string::npos) << text;
  EXPECT_TRUE(board_.NoQueue());
  std::vector<sim::Call> stty = board_.Calls("stty");
  ASSERT_EQ(stty.size(), 1u);
  EXPECT_EQ(stty[0].argv.at(2), board_.root() + "/dev/ttyS4");
}

struct SignalCase {
  int signal;
  const char* text;  // the signal's own line
  bool stack;
};

// Every fatal signal: its lines, the root's programs ended, the queues gone,
// exit status 1.
TEST_F(RoadctlProcessTest, FatalSignalShutsDown) {
  const SignalCase cases[] = {
      {SIGTERM, "RoadCtl SIGTERM..", false}, {SIGINT, "RoadCtl SIGINT..", false},
      {SIGSEGV, "RoadCtl SIGSEGV..", true},  {SIGABRT, "RoadCtl SIGABRT..", true},
      {SIGBUS, "RoadCtl SIGBUS..", true},    {SIGFPE, "RoadCtl SIGFPE..", true},
      {SIGILL, "RoadCtl SIGILL..", true},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.text);
    pid_t rec = board_.StartPeer("roadrec");
    pid_t link = board_.StartPeer("roadlink");
    pid_t play = board_.StartPeer("roadplay");
    pid_t pid = Start();
    ASSERT_TRUE(board_.AllQueues());
    ASSERT_EQ(kill(pid, c.signal), 0);
    EXPECT_EQ(board_.WaitExit(pid), 1);
    std::string text = Output();
    EXPECT_NE(text.find("RoadCtl Aborted by signal " + std::string(strsignal(c.signal)) + " (" +
                        std::to_string(c.signal) + ")..\n" + c.text + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("----------------------------------------\n          app stoppped in handler       \n"
                        "----------------------------------------\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(CountLines(text, "[COMPONENT] call stack:"), c.stack ? 1 : 0) << text;
    EXPECT_TRUE(board_.NoQueue());
    for (pid_t child : {rec, link, play}) EXPECT_EQ(board_.WaitExit(child), 128 + SIGTERM);
    EXPECT_EQ(AppIsRunning("roadrec"), -1);
  }
  // stty ran on every start, on the root's tty.
  std::vector<sim::Call> stty = board_.Calls("stty");
  ASSERT_EQ(stty.size(), 7u);
  for (const sim::Call& call : stty)
    EXPECT_EQ(call.argv, (std::vector<std::string>{"stty", "-F", board_.root() + "/dev/ttyS4", "-echo", "-echoe",
                                                   "-echok", "-echoctl", "-echoke"}));
}

// The thread of a process whose name is name, or -1.
pid_t ThreadNamed(pid_t pid, const std::string& name) {
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  pid_t found = -1;
  while (struct dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (ReadHostFile(tasks + "/" + e->d_name + "/comm") == name + "\n") found = atoi(e->d_name);
  }
  closedir(dir);
  return found;
}

// A fault signal sent from outside lands on whichever thread the system
// picks: here the timer thread, which the shut-down joins. The shut-down
// still runs to its end.
TEST_F(RoadctlProcessTest, FatalSignalSentToAJoinedThreadShutsDown) {
  pid_t pid = Start();
  pid_t timer = -1;
  ASSERT_TRUE(WaitFor([&] { return (timer = ThreadNamed(pid, "timer-App")) > 0; }));
  siginfo_t info;
  memset(&info, 0, sizeof info);
  info.si_signo = SIGSEGV;
  info.si_code = SI_QUEUE;
  info.si_pid = getpid();
  info.si_uid = getuid();
  ASSERT_EQ(syscall(SYS_rt_tgsigqueueinfo, pid, timer, SIGSEGV, &info), 0) << strerror(errno);
  EXPECT_EQ(board_.WaitExit(pid), 1);
  std::string text = Output();
  EXPECT_NE(text.find("RoadCtl Aborted by signal " + std::string(strsignal(SIGSEGV)) + " (11)..\nRoadCtl SIGSEGV..\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("app stoppped in handler"), std::string::npos) << text;
  EXPECT_EQ(text.find("shut-down did not end"), std::string::npos) << text;
  EXPECT_TRUE(board_.NoQueue());
}

// A second fatal signal during the shut-down ends the process at once: here
// the shut-down waits for a recorder that ignores SIGTERM.
TEST_F(RoadctlProcessTest, SecondSignalExitsAtOnce) {
  for (int second : {SIGTERM, SIGSEGV}) {
    SCOPED_TRACE(second);
    pid_t rec = board_.StartPeer("roadrec", "ignore-term");
    pid_t pid = Start();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(WaitFor([&] { return Output().find("RoadCtl SIGTERM..\n") != std::string::npos; }));
    ASSERT_EQ(kill(pid, second), 0);
    EXPECT_EQ(board_.WaitExit(pid), 1);
    std::string text = Output();
    EXPECT_NE(text.find("RoadCtl signal " + std::to_string(second) + " during the shut-down: exit at once\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("app stoppped in handler"), std::string::npos);
    EXPECT_TRUE(board_.NoQueue());
    kill(rec, SIGKILL);
    board_.WaitExit(rec);
  }
}

// -s PLAY starts the root's recorder; the shut-down ends it again.
TEST_F(RoadctlProcessTest, PlayModeStartsAndEndsTheRecorder) {
  ASSERT_EQ(symlink(ctltest::PeerProgram().c_str(), board_.Host("/mnt/blackbox/bin/roadrec").c_str()), 0);
  pid_t pid = Start({"-s", "PLAY"});
  EXPECT_TRUE(WaitFor([] { return AppIsRunning("roadrec") > 0; }));
  std::string text = Output();
  EXPECT_NE(text.find("[APP] ROADCTL run ROADREC.\n[APP] /mnt/blackbox/bin/roadrec\n"), std::string::npos) << text;
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(board_.WaitExit(pid), 1);
  EXPECT_EQ(AppIsRunning("roadrec"), -1);
}

}  // namespace

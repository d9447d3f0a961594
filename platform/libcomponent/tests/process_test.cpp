// Finding and ending programs by name, and the stack print.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/host_file.h"
#include "libcomponent/libcomponent.h"
#include "test_support.h"

namespace {

std::string ProcFile(pid_t pid, const char* file) {
  return HostFileText("/proc/" + std::to_string(pid) + "/" + file);
}

// The stat line reads like "12 (a) b) S 1", and the name in parentheses may itself hold spaces and
// parentheses. So the last one is searched, here at index 8, and the state is two further on, at
// index 10. Gives 0 when the text is missing or too short.
char State(pid_t pid) {
  std::string stat = ProcFile(pid, "stat");
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

// True while pid exists and is not a zombie.
bool Running(pid_t pid) {
  char state = State(pid);
  return state != 0 && state != 'Z';
}

class ProcessTest : public ::testing::Test {
 protected:
  // SIGKILL also ends a helper that ignores SIGTERM, and waitpid reaps it so that no zombie
  // outlives the test.
  void TearDown() override {
    for (pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);  // ECHILD when KillApp reaped it already
    }
  }

  // Starts the helper as <root>/mnt/blackbox/bin/<name> in that root and waits
  // until it runs under that name.
  pid_t StartApp(const TempRoot& root, const std::string& name, const std::string& mode = "sleep") {
    root.MakeDir("/mnt/blackbox/bin");
    std::string program = root.path() + "/mnt/blackbox/bin/" + name;
    // The link gives the one helper program any name a test wants, since Spawn passes this path as
    // argv[0].
    symlink(HelperProgram(), program.c_str());
    pid_t pid = Spawn(program, {mode}, root.path());
    if (pid > 0) children_.push_back(pid);
    // Until execve has run, the child still shows the test's own command line. The comparison
    // includes the zero byte that ends argv[0], so a longer name with the same beginning does not
    // match. A helper that has already exited has no command line left, hence the check for a
    // zombie.
    bool started = WaitFor([&] {
      std::string cmdline = ProcFile(pid, "cmdline");
      return cmdline.compare(0, program.size() + 1, program + '\0') == 0 || State(pid) == 'Z';
    });
    EXPECT_TRUE(started) << program;
    return pid;
  }

  UseTempRoot root_;
  TempRoot other_;
  std::vector<pid_t> children_;
};

TEST_F(ProcessTest, OnlyTheOwnRootsProgramIsFound) {
  // The check without a root sees the whole machine: a name of this test's
  // own, so that no program of another test or user running meanwhile counts.
  const std::string name = "roadrec_" + std::to_string(getpid());
  pid_t theirs = StartApp(other_, name);
  // A program of this name is running, but under the other root, so it must not be found.
  EXPECT_EQ(AppIsRunning(name.c_str()), -1);
  pid_t ours = StartApp(root_, name);
  EXPECT_EQ(AppIsRunning(name.c_str()), ours);
  // The trailing slash is deliberate: it names the same folder, and the program there must still
  // be found.
  BoardSetRootForTest(other_.path() + "/");
  EXPECT_EQ(AppIsRunning(name.c_str()), theirs);
  BoardSetRootForTest("");
  EXPECT_EQ(AppIsRunning(name.c_str()), -1) << "a host check without a root took a board's program";
}

TEST_F(ProcessTest, NamesAreArgv0BaseNames) {
  pid_t long_name = StartApp(root_, "roadrec_with_a_long_name");
  pid_t similar = StartApp(root_, "roadrec2");
  EXPECT_EQ(AppIsRunning("roadrec_with_a_long_name"), long_name);  // comm holds only 15 characters
  EXPECT_EQ(AppIsRunning("roadrec2"), similar);
  // "roadrec" is the beginning of both running names, and "roadrec_with_a_" is the first 15
  // characters of the long one, all that comm would show. A name with a folder part, an empty one
  // and null match nothing either.
  struct Case {
    const char* name;
  } absent[] = {{"roadrec"}, {"roadrec_with_a_"}, {"bin/roadrec2"}, {""}, {nullptr}};
  for (const Case& c : absent) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(AppIsRunning(c.name), -1);
  }
}

TEST_F(ProcessTest, KillAppEndsOnlyTheOwnRootsProgram) {
  pid_t theirs = StartApp(other_, "roadrec");
  pid_t ours = StartApp(root_, "roadrec");
  EXPECT_EQ(KillApp("roadrec", theirs), 0);
  EXPECT_TRUE(Running(theirs));
  EXPECT_EQ(AppIsRunning("roadrec"), ours);
  EXPECT_EQ(KillApp("roadrec", AppIsRunning("roadrec")), 1);
  // Signal 0 only tests whether the pid exists. A zombie would still answer 0, so ESRCH shows that
  // KillApp has also reaped the program.
  EXPECT_EQ(kill(ours, 0), -1) << "ended and reaped";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(AppIsRunning("roadrec"), -1);
  EXPECT_TRUE(Running(theirs));
}

TEST_F(ProcessTest, PidsThatEndNothing) {
  pid_t ours = StartApp(root_, "roadrec");
  pid_t link = StartApp(root_, "roadlink");
  // Passed on to kill, -1 would reach every process it may signal and 0 the caller's own group.
  // KillApp has to refuse these as well as pids that run under another name.
  struct Case {
    const char* what;
    pid_t pid;
  } cases[] = {{"-1", -1}, {"0", 0}, {"1", 1}, {"another program", link}, {"this test", getpid()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KillApp("roadrec", c.pid), 0);
  }
  EXPECT_EQ(KillApp(nullptr, ours), 0);
  EXPECT_TRUE(Running(ours));
  EXPECT_TRUE(Running(link));
}

TEST_F(ProcessTest, ZombieCountsAsNotRunning) {
  pid_t zombie = StartApp(root_, "roadrec", "exit");
  // StartApp may return while the helper is still running. Once it exits it stays a zombie,
  // because nobody waits for it before TearDown.
  ASSERT_TRUE(WaitFor([&] { return State(zombie) == 'Z'; }));
  EXPECT_EQ(AppIsRunning("roadrec"), -1);
  EXPECT_EQ(KillApp("roadrec", zombie), 0);
}

TEST_F(ProcessTest, ProgramIgnoringSigtermIsKilled) {
  pid_t stubborn = StartApp(root_, "roadrec", "sleep-ignore-term");
  // SIGTERM must be ignored by now: wait until the helper has set it up.
  ASSERT_TRUE(WaitFor([&] {
    std::string status = ProcFile(stubborn, "status");
    size_t at = status.find("SigIgn:");
    // SigIgn is a hexadecimal mask in which signal n has bit n - 1; SIGTERM is 15, so its bit is
    // 0x4000. The 7 skips the label itself, and stoull skips the blank after it.
    return at != std::string::npos && std::stoull(status.substr(at + 7), nullptr, 16) & (1ull << (SIGTERM - 1));
  }));
  // SIGTERM has no effect on this helper, so success here means KillApp went on to a signal that
  // cannot be ignored.
  EXPECT_EQ(KillApp("roadrec", stubborn), 1);
  EXPECT_EQ(kill(stubborn, 0), -1);
}

void PrintInHandler(int) { API_PrintCallStack(); }

TEST(CallStack, PrintsTheFrames) {
  CaptureStdout out;
  API_PrintCallStack();
  std::string text = out.Take();
  EXPECT_EQ(CountLines(text, "call stack"), 1) << text;
  EXPECT_GE(CountLines(text, "API_PrintCallStack"), 1) << text;
  // Each line contains the empty text, so this counts all lines: the heading and at least two
  // more.
  EXPECT_GE(CountLines(text, ""), 3) << text;

  CaptureStdout in_handler;
  signal(SIGUSR2, PrintInHandler);
  // raise returns only after the handler has run, so the whole print is in the capture before the
  // default action is restored.
  raise(SIGUSR2);
  signal(SIGUSR2, SIG_DFL);
  text = in_handler.Take();
  EXPECT_EQ(CountLines(text, "call stack"), 1) << text;
  EXPECT_GE(CountLines(text, ""), 3) << text;
}

}  // namespace

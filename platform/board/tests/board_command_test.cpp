// The command runner, on both of its ways to start a child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/board_command.h"
#include "libcomponent/libcomponent.h"
#include "sim/layout.h"
#include "sim/standin.h"
#include "sim/temp_root.h"

namespace {

using Clock = std::chrono::steady_clock;

// The process has no child left, not even a zombie.
bool NoChildren() {
  // A running child would make waitpid return 0 and a zombie its pid, so only ECHILD means that
  // none is left. This covers children of all threads.
  int st;
  return waitpid(-1, &st, WNOHANG) == -1 && errno == ECHILD;
}

// State letter of a process from /proc ('\0' when it is gone).
char ProcessState(int pid) {
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return '\0';
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof(buf));  // fails once the process is gone
  close(fd);
  std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
  // The name in parentheses may itself contain blanks or ')', so the last ')' counts. In "12
  // (sleep) S" it is at 9 and the state letter at 11.
  size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '\0' : text[paren + 2];
}

// Polls until the process is gone (reaped); false after 10 s.
bool Vanishes(int pid) {
  auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    // A zombie still has its /proc entry, with state Z, so this waits for the reaping and not just
    // for the end.
    if (ProcessState(pid) == '\0') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Runs each test once per way to start a child, inside a fresh simulated root. The program calls
// recorded there let a test see exactly which arguments a child received.
class RunnerTest : public ::testing::TestWithParam<BoardSpawnWay> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_EQ(sim::InitRoot(root_.path(), std::string(BB_BIN_DIR) + "/boardsim"), 1);
    // These tools are linked from the host because the tests need their real behavior; other host
    // programs stay out of reach.
    for (const char* tool : {"sleep", "seq", "printenv", "test", "readlink"})
      ASSERT_EQ(sim::LinkHostTool(root_.path(), tool), 1) << tool;
    BoardSetRootForTest(root_.path());
    BoardSetSpawnWayForTest(GetParam());
  }
  void TearDown() override {
    // The start method and the root are global settings, so both go back for the tests that
    // follow.
    BoardSetSpawnWayForTest(BoardSpawnWay::kAuto);
    BoardSetRootForTest("");
  }
  sim::Call LastCall() {
    std::vector<sim::Call> calls = sim::ReadCalls(root_.path());
    // With no call recorded, an empty one makes the comparisons fail instead of reading past the
    // list.
    return calls.empty() ? sim::Call{} : calls.back();
  }

  sim::TempRoot root_;
};

TEST_P(RunnerTest, EveryArgumentArrivesAsItIs) {
  // A shell would split, expand or run most of these. The list with one empty string must give one
  // empty argument, the empty list none.
  const std::vector<std::string> cases[] = {
      {"a b;rm -rf /"},
      {"$(reboot)", "`id`", "|", ">", "&&", "x &"},
      {""},
      {"*", "~", "'\"\\", "line\nbreak\ttab", "\xc3\xa4"},
      {},
  };
  for (const std::vector<std::string>& args : cases) {
    ASSERT_EQ(BoardCommand("stty").Args(args).Run(), 1);
    sim::Call call = LastCall();
    std::vector<std::string> want{"stty"};
    want.insert(want.end(), args.begin(), args.end());
    EXPECT_EQ(call.name, "stty");
    EXPECT_EQ(call.argv, want);
  }
}

TEST_P(RunnerTest, BoardPathArgumentsGetTheRoot) {
  BoardCommand cmd("stty");
  // Only Path puts the root in front, and only for an absolute path; the same text given to Arg
  // stays as it is. Text shows the board's view, without the root.
  cmd.Arg("-F").Path("/dev/ttyS4").Path("relative/x").Arg("/dev/ttyS4");
  EXPECT_EQ(cmd.Text(), "stty -F /dev/ttyS4 relative/x /dev/ttyS4");
  ASSERT_EQ(cmd.Run(), 1);
  std::vector<std::string> want{"stty", "-F", root_.Host("/dev/ttyS4"), "relative/x", "/dev/ttyS4"};
  EXPECT_EQ(LastCall().argv, want);

  ASSERT_EQ(sim::SetStandinStatus(root_.path(), "aplay", 0), 1);  // records only, plays nothing
  ASSERT_EQ(BoardCommand("/usr/bin/aplay").Arg("-twav").Path("/mnt/blackbox/res/a.wav").Run(), 1)
      << "an absolute program is looked up inside the root";
  // The child's argv[0] keeps the program as the caller wrote it, although the file that runs lies
  // inside the root.
  want = {"/usr/bin/aplay", "-twav", root_.Host("/mnt/blackbox/res/a.wav")};
  EXPECT_EQ(LastCall().name, "aplay");
  EXPECT_EQ(LastCall().argv, want);
}

TEST_P(RunnerTest, Argv0NamesTheChildInPlaceOfTheProgram) {
  ASSERT_EQ(sim::SetStandinStatus(root_.path(), "aplay", 0), 1);
  BoardCommand cmd("/usr/bin/aplay");
  cmd.Argv0("aplay").Arg("-twav").Path("/mnt/blackbox/res/a.wav");
  // Argv0 changes only what the child sees; Text still names the program.
  EXPECT_EQ(cmd.Text(), "/usr/bin/aplay -twav /mnt/blackbox/res/a.wav");
  ASSERT_EQ(cmd.Run(), 1);
  std::vector<std::string> want{"aplay", "-twav", root_.Host("/mnt/blackbox/res/a.wav")};
  EXPECT_EQ(LastCall().argv, want);
}

// The started child's pid reaches another thread while Run waits, so that
// it can end exactly that child; one reaped by that thread (as KillApp does)
// is a plain failure.
TEST_P(RunnerTest, OnStartReportsTheRunningChild) {
  std::atomic<int> started{0};
  std::atomic<char> state{'\0'};
  BoardResult r;
  int ok = -1;
  // Run blocks until the child ends, so it needs its own thread. ok and r are plain variables,
  // read only after join.
  std::thread runner([&] {
    ok = BoardCommand("sleep").Arg("30").OnStart([&](int pid) {
      // The state is stored before the pid, so once the main thread sees a pid the state is there
      // as well.
      state = ProcessState(pid);
      started = pid;
    }).Run(&r);
  });
  auto end = Clock::now() + std::chrono::seconds(10);
  while (started.load() == 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int pid = started.load();
  ASSERT_GT(pid, 0);
  EXPECT_NE(state.load(), '\0') << "the child runs when its pid is reported";
  // Its new image's name and environment show a moment after the start.
  end = Clock::now() + std::chrono::seconds(10);
  while (AppIsRunning("sleep") <= 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // KillApp collects the child itself, leaving Run nothing to wait for. Run must report that as 0,
  // with no start error, since the start did work.
  ASSERT_EQ(KillApp("sleep", pid), 1);
  runner.join();
  EXPECT_EQ(ok, 0);
  EXPECT_FALSE(r.good);
  EXPECT_EQ(r.start_error, 0);

  BoardResult missing;
  int calls = 0;
  // Without a started child there is no pid to report, so the callback must stay silent.
  EXPECT_EQ(BoardCommand("nowhere").OnStart([&](int) { ++calls; }).Run(&missing), 0);
  EXPECT_EQ(calls, 0) << "nothing started";
  EXPECT_EQ(missing.status, 127);
  EXPECT_EQ(missing.start_error, ENOENT);
  EXPECT_TRUE(NoChildren());
}

TEST_P(RunnerTest, OnlyExitStatusZeroIsGood) {
  for (int status : {0, 1, 2, 100, 255}) {
    ASSERT_EQ(sim::SetStandinStatus(root_.path(), "mount", status), 1);
    BoardResult r;
    // A child that ran but failed gives 0, with its own exit code in status.
    EXPECT_EQ(BoardCommand("mount").Run(&r), status == 0 ? 1 : 0);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.good, status == 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
  }
}

// The codes follow the shell: 127 for a program not found, 126 for one that is there but cannot
// run. An empty name gives -1. "ls" and "sh" are common on a host, but were not linked into this
// root.
TEST_P(RunnerTest, MissingProgramsFailWith127AndNeverReachTheHost) {
  // One file lacks the execute bit, the other has it but is no program; both must end as 126.
  std::ofstream(root_.Host("/bin/plain")) << "not a program\n";
  std::ofstream(root_.Host("/bin/garbage")) << "\x01\x02\x03 not a program\n";
  ASSERT_EQ(chmod(root_.Host("/bin/garbage").c_str(), 0755), 0);
  struct Case {
    const char* program;
    int status;
  } cases[] = {
      {"nosuch", 127},        {"/usr/bin/nosuch", 127}, {"ls", 127},    {"/bin/ls", 127}, {"sh", 127},
      {"/mnt/blackbox/bin/roadrec", 127}, {"/bin", 127}, {"plain", 126}, {"garbage", 126}, {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    BoardResult r;
    EXPECT_EQ(BoardCommand(c.program).Run(&r), 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.good);
    // The old text must be gone even though no child ever wrote anything.
    std::string out = "stale";
    EXPECT_EQ(BoardCommand(c.program).Capture(&out, 100, &r), 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(out, "");
    EXPECT_EQ(BoardCommand(c.program).Start(), -1);
  }
  EXPECT_TRUE(NoChildren());
}

TEST_P(RunnerTest, TimeoutKillsAndReapsTheChild) {
  for (bool capture : {false, true}) {
    SCOPED_TRACE(capture ? "capture" : "run");
    BoardCommand cmd("sleep");
    cmd.Arg("30").Timeout(200);
    BoardResult r;
    std::string out;
    auto start = Clock::now();
    EXPECT_EQ(capture ? cmd.Capture(&out, 100, &r) : cmd.Run(&r), 0);
    // The sleep lasts 30 s, so ending within 20 s proves that the timeout cut it short and still
    // leaves a slow machine room.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.signal, SIGKILL);
    // A killed child is given the shell's code, 128 + 9 = 137.
    EXPECT_EQ(r.status, 128 + SIGKILL);
    EXPECT_FALSE(r.good);
    EXPECT_TRUE(NoChildren());
  }
  BoardResult r;
  EXPECT_EQ(BoardCommand("sleep").Arg("0").Timeout(30000).Run(&r), 1) << "done in time";
  EXPECT_FALSE(r.timed_out);
}

TEST_P(RunnerTest, CaptureIsBounded) {
  // "seq 1 3" prints 6 bytes: a limit of 6 is just enough and not a cut, a limit of 5 loses the
  // last line end. With limit 0 nothing is kept, yet the child must still finish well.
  struct Case {
    std::vector<std::string> args;
    size_t max;
    std::string head;  // what the output begins with
    size_t size;
    bool cut;
  } cases[] = {
      {{"1", "3"}, 100, "1\n2\n3\n", 6, false},
      {{"1", "3"}, 6, "1\n2\n3\n", 6, false},
      {{"1", "3"}, 5, "1\n2\n3", 5, true},
      {{"1", "100000"}, 1000, "1\n2\n3\n", 1000, true},
      {{"1", "100000"}, 0, "", 0, true},
  };
  for (const Case& c : cases) {
    std::string out;
    BoardResult r;
    // If reading stopped at the limit, seq would block on the full pipe or die from SIGPIPE, and
    // the result would not be good.
    EXPECT_EQ(BoardCommand("seq").Args(c.args).Capture(&out, c.max, &r), 1);
    EXPECT_TRUE(r.good) << "the rest is read and dropped, so the child ends normally";
    EXPECT_EQ(out.size(), c.size);
    EXPECT_EQ(out.compare(0, c.head.size(), c.head), 0) << out.substr(0, 20);
    EXPECT_EQ(r.output_cut, c.cut);
  }
  EXPECT_TRUE(NoChildren());
}

TEST_P(RunnerTest, ChildKeepsOnlyTheStandardDescriptors) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately inheritable
  ASSERT_GE(fd, 0);
  // A high number with a gap below it catches a runner that closes just the first few descriptors.
  ASSERT_EQ(dup2(fd, 57), 57);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  for (int leaked : {57, p[0], p[1], fd}) {
    BoardResult r;
    // test -e exits with 1 if the path is missing, so status 1 means that the descriptor was
    // closed in the child.
    BoardCommand("test").Arg("-e").Arg("/proc/self/fd/" + std::to_string(leaked)).Run(&r);
    EXPECT_EQ(r.status, 1) << "descriptor " << leaked << " reached the child";
  }
  // The counter-check: descriptor 2 must be there, otherwise the loop above would pass for the
  // wrong reason.
  EXPECT_EQ(BoardCommand("test").Arg("-e").Arg("/proc/self/fd/2").Run(), 1);
  std::string in;
  EXPECT_EQ(BoardCommand("readlink").Arg("/proc/self/fd/0").Capture(&in, 100), 1);
  EXPECT_EQ(in, "/dev/null\n");
  close(p[0]);
  close(p[1]);
  close(57);
  close(fd);
}

TEST_P(RunnerTest, ChildInheritsTheEnvironmentAndTheRoot) {
  setenv("BB_TEST_INHERIT", "yes", 1);
  // Emptied on purpose: the child must receive the root in use now, not the value in this
  // process's environment.
  setenv("BB_ROOT", "", 1);
  std::string out;
  EXPECT_EQ(BoardCommand("printenv").Arg("BB_TEST_INHERIT").Capture(&out, 100), 1);
  EXPECT_EQ(out, "yes\n");
  EXPECT_EQ(BoardCommand("printenv").Arg("BB_ROOT").Capture(&out, 4096), 1);
  EXPECT_EQ(out, root_.path() + "\n");
}

TEST_P(RunnerTest, ChildGetsDefaultSignalHandling) {
  // An ignored signal and the blocked mask both pass through fork and exec. Unless the runner
  // resets both, the SIGTERM below would have no effect on sleep.
  signal(SIGTERM, SIG_IGN);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);
  int pid = BoardCommand("sleep").Arg("30").Start();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_TRUE(Vanishes(pid)) << "SIGTERM ends the child";
  pthread_sigmask(SIG_UNBLOCK, &block, nullptr);
  signal(SIGTERM, SIG_DFL);
}

TEST_P(RunnerTest, RunAndCaptureLeaveNoZombie) {
  ASSERT_EQ(sim::SetStandinStatus(root_.path(), "dd", 3), 1);
  std::string out;
  // Covers three endings: success, a failing exit code and output cut at the limit. Each must
  // collect its child before returning.
  for (int i = 0; i < 5; ++i) {
    BoardCommand("stty").Run();
    BoardCommand("dd").Run();
    BoardCommand("seq").Arg("1").Arg("10").Capture(&out, 4);
  }
  EXPECT_TRUE(NoChildren());
}

TEST_P(RunnerTest, BackgroundChildIsReaped) {
  // Nobody here waits for the child, so it can vanish from /proc only if the runner reaps it in
  // the background.
  int pid = BoardCommand("aplay").Arg("-twav").Path("/mnt/blackbox/res/x.wav").Start();
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(Vanishes(pid)) << "state " << ProcessState(pid);
  EXPECT_EQ(LastCall().name, "aplay");

  pid = BoardCommand("sleep").Arg("30").Start();
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  char state = ProcessState(pid);
  // A living child must not be reaped or ended early; Z and X are the states of a dead process.
  EXPECT_TRUE(state != '\0' && state != 'Z' && state != 'X') << "still running, state " << state;
  EXPECT_EQ(getpgid(pid), getpgid(0)) << "it stays in the caller's process group";
  kill(pid, SIGKILL);
  EXPECT_TRUE(Vanishes(pid)) << "state " << ProcessState(pid);
}

TEST_P(RunnerTest, ThreadsRunCommandsAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Eight threads with ten runs each must leave 80 records of three arguments: program, thread
    // and run number. A lost or mixed-up record would change one of these counts.
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(BoardCommand("dhcpcd").Arg(std::to_string(t)).Arg(std::to_string(i)).Run(), 1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<sim::Call> calls = sim::ReadCalls(root_.path());
  EXPECT_EQ(calls.size(), 80u);
  for (const sim::Call& c : calls) EXPECT_EQ(c.argv.size(), 3u);
  EXPECT_TRUE(NoChildren());
}

// The names replace the plain index, so a failing test shows which way of starting it used.
INSTANTIATE_TEST_SUITE_P(Ways, RunnerTest, ::testing::Values(BoardSpawnWay::kSpawn, BoardSpawnWay::kFork),
                         [](const ::testing::TestParamInfo<BoardSpawnWay>& info) {
                           return info.param == BoardSpawnWay::kSpawn ? "Spawn" : "Fork";
                         });

// A development machine without a board root runs only the allow-list. The
// fakes in PATH make a slip harmless: they would only leave a marker file.
class HostRunnerTest : public ::testing::TestWithParam<BoardSpawnWay> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    BoardSetRootForTest("");
    BoardSetSpawnWayForTest(GetParam());
    marker_ = dir_.Host("/ran");
    ASSERT_EQ(mkdir(dir_.Host("/bin").c_str(), 0755), 0);
    // Each fake appends its name to the marker file, so one look at that file tells whether any of
    // them ran.
    for (const std::string& name : BoardMachineCommands()) {
      std::string fake = dir_.Host("/bin/" + name);
      std::ofstream(fake) << "#!/bin/sh\necho " << name << " >> " << marker_ << "\n";
      ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
    }
    // The real uname is linked, as ReadOnlyCommandsRun needs its output.
    ASSERT_EQ(sim::LinkHostTool(dir_.path(), "uname"), 1);
    // Copied into a string, because the setenv that follows may invalidate the pointer from
    // getenv.
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir_.Host("/bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    BoardSetSpawnWayForTest(BoardSpawnWay::kAuto);
  }
  sim::TempRoot dir_;
  std::string marker_;
  std::string old_path_;
};

TEST_P(HostRunnerTest, MachineCommandsAreRefused) {
  std::vector<std::string> programs = BoardMachineCommands();
  // Being harmless is not enough: "true" is not on the list either. The path forms make sure that
  // a folder in front of the name does not get a command past the check.
  programs.insert(programs.end(), {"/bin/true", "true", "sh", "./reboot", dir_.Host("/bin/reboot")});
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    ::testing::internal::CaptureStdout();
    BoardResult r;
    EXPECT_EQ(BoardCommand(program).Arg("-nf").Run(&r), 0);
    // Refusal gives -1, unlike the 127 of a program that was looked for and not found.
    EXPECT_EQ(r.status, -1);
    std::string out;
    EXPECT_EQ(BoardCommand(program).Capture(&out, 10, &r), 0);
    EXPECT_EQ(BoardCommand(program).Start(), -1);
    // Fetching the text also ends the capture, which has to happen before the next round starts a
    // new one.
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("refused to run"), std::string::npos);
  }
  // Checked after all programs and all three ways to call them, so a single slip would show.
  EXPECT_NE(access(marker_.c_str(), F_OK), 0) << "a refused command ran";
  EXPECT_TRUE(NoChildren());
}

TEST_P(HostRunnerTest, ReadOnlyCommandsRun) {
  std::string out;
  // The counterpart to the refusals: without a board root, uname still runs, found through the
  // PATH set above.
  EXPECT_EQ(BoardCommand("uname").Capture(&out, 100), 1);
  EXPECT_EQ(out, "Linux\n");
  EXPECT_EQ(BoardCommand("uname").Arg("-r").Capture(&out, 100), 1);
  EXPECT_FALSE(out.empty());
  EXPECT_TRUE(NoChildren());
}

INSTANTIATE_TEST_SUITE_P(Ways, HostRunnerTest, ::testing::Values(BoardSpawnWay::kSpawn, BoardSpawnWay::kFork),
                         [](const ::testing::TestParamInfo<BoardSpawnWay>& info) {
                           return info.param == BoardSpawnWay::kSpawn ? "Spawn" : "Fork";
                         });

}  // namespace

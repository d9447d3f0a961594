// `launch`: a further board program while the board is on, started as the
// first program is, and killed with the board.
#include <signal.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "board/host_file.h"
#include "sim/layout.h"
#include "sim_fixture.h"

namespace {

using simtest::Power;
using simtest::QuickOptions;
using simtest::SimBoardTest;

// Matches the end of one given program; the pid keeps the end of another program on the board from
// being taken for it. The lambda holds its own copy of the pid.
std::function<bool(const sim::Event&)> EndOf(long pid) {
  return [pid](const sim::Event& e) { return e.Is("power", "program ended") && e.Int("pid") == pid; };
}

// A reply that carries no pid gives -1, which the callers' check for more than 1 turns into a
// failure.
long PidOf(const sim::Reply& r) { return r.name == "pid" ? strtol(r.data.c_str(), nullptr, 10) : -1; }

TEST_F(SimBoardTest, LaunchStartsAProgramAsTheBootDoes) {
  sim::BoardOptions o = QuickOptions();
  o.config.env = {{"FROM_INI", "ini"}};
  Start(o);
  // launch looks only inside the board root, so the host's shell has to be linked there first.
  ASSERT_EQ(sim::LinkHostTool(b().root(), "sh"), 1);
  ASSERT_TRUE(b().Execute("env FROM_ENV 7"));
  // The quotes keep the script together as one argument, and the launched shell expands the
  // variables, so the printed line shows the environment it really got: one value from the board
  // options, one from the env command.
  sim::Reply r = b().Execute(
      "launch sh -c \"echo launched argv0=$0 dir=$(pwd -P) root=$BB_ROOT tz=$TZ ini=$FROM_INI env=$FROM_ENV; "
      "exit 3\"");
  ASSERT_TRUE(r) << r.error;
  long pid = PidOf(r);
  ASSERT_GT(pid, 1) << r.Text();
  sim::Event launched, ended;
  ASSERT_TRUE(Next(Power("launch"), 5000, &launched));
  EXPECT_EQ(launched.Int("pid"), pid);
  // The bare name sh is found in the root and reported as a board path, not a host path.
  EXPECT_EQ(launched.Str("program"), "/bin/sh");
  ASSERT_TRUE(Next(EndOf(pid), 10000, &ended));
  EXPECT_EQ(ended.Int("status"), 3);
  // A program that ends by itself has no "by"; the next test sees it set when the board kills one.
  EXPECT_FALSE(ended.Has("by"));
  std::string console = HostFileText(b().Host("/sim/console.log"));
  EXPECT_NE(console.find("launched argv0=/bin/sh dir=" + b().root() + " root=" + b().root() +
                         " tz=UTC0 ini=ini env=7\n"),
            std::string::npos)
      << console;
  EXPECT_TRUE(b().PowerOn());
}

TEST_F(SimBoardTest, ALaunchedProgramEndsWithTheBoard) {
  Start();
  ASSERT_EQ(sim::LinkHostTool(b().root(), "sh"), 1);
  // exec puts sleep in the shell's place under the same pid, and 60 seconds outlast the test, so
  // only the reset can end it.
  sim::Reply r = b().Execute("launch /bin/sh -c \"exec sleep 60\"");
  ASSERT_TRUE(r) << r.error;
  long pid = PidOf(r);
  ASSERT_GT(pid, 1);
  ASSERT_TRUE(Next(Power("launch")));
  ASSERT_TRUE(b().Execute("reset"));
  sim::Event ended;
  ASSERT_TRUE(Next(EndOf(pid), 10000, &ended));
  EXPECT_EQ(ended.Int("signal"), SIGKILL);
  EXPECT_EQ(ended.Str("by"), "power off");
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    // Signal 0 sends nothing and only asks whether the process group exists; the minus sign
    // addresses the group, so children count too. With 500 tries 10 ms apart, the group has about
    // 5 s to vanish.
    gone = kill(-static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << "process group " << pid;
  ASSERT_TRUE(Next(Power("power on")));
  EXPECT_FALSE(Next(Power("launch"), 500)) << "a launched program is not started again at the next boot";
}

TEST_F(SimBoardTest, LaunchRefusals) {
  Start();
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"launch", "usage: launch PROGRAM [ARGS...]"},
      {"launch nothing", "launch: no program nothing in the board root"},
      {"launch /mnt/blackbox/bin/roadui -sPLAY", "launch: no program /mnt/blackbox/bin/roadui in the board root"},
  };
  for (const Case& c : cases) {
    sim::Reply r = b().Execute(c.line);
    EXPECT_FALSE(r) << c.line;
    EXPECT_EQ(r.error, c.error);
  }
  ASSERT_TRUE(b().Execute("supply cut"));
  // The command must not come before the power is really off.
  ASSERT_TRUE(Next(Power("power off"), 5000));
  // With sh in place, a missing program cannot be the reason for the refusal.
  ASSERT_EQ(sim::LinkHostTool(b().root(), "sh"), 1);
  sim::Reply off = b().Execute("launch sh -c true");
  EXPECT_FALSE(off);
  EXPECT_EQ(off.error, "launch: the board is off");
}

}  // namespace

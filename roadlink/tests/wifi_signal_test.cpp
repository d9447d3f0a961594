// The stop signals, in a child process of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "roadlink/wifi_link.h"
#include "roadlink/wifi_signal.h"

namespace {

struct Ended {
  std::string out;
  int status;
};

// Forks; the child installs the handlers, gets sig twice and writes whether
// the monitor was told to stop. Its standard output comes back.
Ended Child(int sig) {
  int fds[2];
  EXPECT_EQ(0, pipe(fds));
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    WifiLinkNow().run = 1;
    WifiInstallSignals();
    raise(sig);
    raise(sig);  // ignored
    const char* told = WifiLinkNow().run == 0 && WifiLinkNow().signalled ? "stopped\n" : "running\n";
    (void)!write(STDOUT_FILENO, told, strlen(told));
    _exit(0);
  }
  close(fds[1]);
  Ended e{"", -1};
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) e.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &e.status, 0);
  return e;
}

TEST(WifiSignalTest, StopSignalsEndTheMonitorOnceAndFaultsEndTheProcess) {
  struct Case {
    int sig;
    const char* lines;
    bool fault;
  };
  const Case cases[] = {
      {SIGTERM, "Roadlink Aborted by signal SIGTERM (15)..\nRoadCtl SIGTERM..\nstopped\n", false},
      {SIGINT, "Roadlink Aborted by signal SIGINT (2)..\nRoadCtl SIGINT..\nstopped\n", false},
      {SIGABRT, "Roadlink Aborted by signal SIGABRT (6)..\nRoadCtl SIGABRT..\n", true},
      {SIGSEGV, "Roadlink Aborted by signal SIGSEGV (11)..\nRoadCtl SIGSEGV..\n", true},
  };
  for (const Case& c : cases) {
    Ended e = Child(c.sig);
    EXPECT_EQ(c.lines, e.out) << c.sig;
    if (c.fault) {
      EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == c.sig) << c.sig << " status " << e.status;
    } else {
      EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << c.sig;
    }
  }
}

}  // namespace

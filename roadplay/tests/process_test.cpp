// The roadplay program itself over the real player library: help, the
// failed start-up play, and the end by SIGTERM with requests left behind.
#include <signal.h>

#include "libcomponent/libcomponent.h"
#include "program_fixture.h"

namespace {

using ProcessTest = ProgramTest;

TEST_F(ProcessTest, HelpPrintsTheUsageWithoutTouchingAQueue) {
  IPCMessageRemove();  // no queue to attach to
  Start({"-H"});
  EXPECT_EQ(WaitExit(), 0);
  // InOrder looks for each part after the end of the one before, so the list checks order as well
  // as presence; missing names the first part not found.
  std::string missing;
  EXPECT_TRUE(InOrder(Output(),
                      {"----------------------------------------\n Rivozedi Player Info\n", " Build   - ",
                       " Version - 0.20\n", "Usage: ./roadplay [OPTION] [FILE]\n",
                       "-c [2,3]             : play channel. 2 - front, 3 - rear\n"},
                      &missing))
      << missing;
  EXPECT_EQ(Output().find("[COMPONENT]"), std::string::npos);
  EXPECT_EQ(Output().find("player terminated"), std::string::npos);
  ASSERT_GT(IPCMessageInit(1, "player-gui"), 0);
}

TEST_F(ProcessTest, AMissingStartFileAnswersPlayErrorAndEnds) {
  Start({"-f/mnt/mmc/Normal/gone.avi", "-s1", "-c2"});
  ProgramAnswer a;
  ASSERT_TRUE(WaitAnswer(2093, &a));
  EXPECT_EQ(a.info.errorStatus, 1);
  EXPECT_EQ(a.info.playStatus, 0);
  EXPECT_STREQ(a.info.version, "0.20");
  EXPECT_EQ(a.info.filePath[0][0], '\0');
  // The failed play shows in the 2093 answer and in the closing line, while the exit status stays
  // 0.
  EXPECT_EQ(WaitExit(), 0);
  std::string missing;
  EXPECT_TRUE(InOrder(Output(),
                      {"player filepath - /mnt/mmc/Normal/gone.avi, type:0\n", "player playSpeed - 1\n",
                       "player pipType - 2\n", "[PLAYER] [ERROR] /mnt/mmc/Normal/gone.avi No such file!\n",
                       "[PLAYER] IPC Player Destroy\n", "player terminated(2093)"},
                      &missing))
      << missing;
}

TEST_F(ProcessTest, SigtermEndsInOrderAndDropsTheRequestsLeft) {
  Start({});
  ASSERT_TRUE(WaitOutput("[PLAYER] run IPC Player Thread\n"));
  EXPECT_EQ(AppIsRunning("roadplay"), pid_);
  // The thread ends; what comes now stays on the queue.
  Send(3023);
  // Once this line is out the thread has stopped reading, so 3006 and 3015 are left for the
  // clean-up, which names them in the order sent.
  ASSERT_TRUE(WaitOutput("[PLAYER] stop IPC Player Thread\n"));
  Send(3006);
  SendInt(3015, 1000);
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  pid_t pid = pid_;
  EXPECT_EQ(WaitExit(), 0);
  EXPECT_EQ(AppIsRunning("roadplay"), -1);
  std::string missing;
  EXPECT_TRUE(InOrder(Output(),
                      {"RoadPlay Aborted by signal Terminated (15)..\n", "RoadPlay SIGTERM..\n",
                       "[PLAYER] player control msg : PLAYER_MSG_ID_SYSTEM_EXIT(0)\n", "[PLAYER] IPC Player Destroy\n",
                       "Player ipc msg skip. msg:3006\n", "Player ipc msg skip. msg:3015\n",
                       "Player ipc msg skip end.\n", "player terminated(0)"},
                      &missing))
      << missing;
  ProgramAnswer a;
  // WaitExit has returned, so whatever the program sent is already on the queue and a short wait
  // is enough.
  EXPECT_FALSE(WaitAnswer(2090, &a, 100)) << "an answer after the shut-down";
  (void)pid;
}

TEST_F(ProcessTest, StopSignalsEndItAndAFaultIsRaisedAgain) {
  struct Case {
    int sig;
    const char* lines;
    int status;  // exit status, or 128 + the signal that ended it
  };
  // WaitExit turns a death by signal into 128 plus its number: SIGSEGV, 11, gives 139 and SIGFPE,
  // 8, gives 136. SIGINT must lead to a normal exit with 0.
  const Case cases[] = {
      {SIGINT, "RoadPlay Aborted by signal Interrupt (2)..\nRoadPlay SIGINT..\n", 0},
      {SIGSEGV, "RoadPlay Aborted by signal Segmentation fault (11)..\nRoadPlay SIGSEGV..\n", 128 + SIGSEGV},
      {SIGFPE, "RoadPlay Aborted by signal Floating point exception (8)..\nRoadPlay SIGFPE..\n", 128 + SIGFPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    // Each round is a new process. Start deletes the old output, so text of the round before
    // cannot satisfy the wait below.
    Start({});
    ASSERT_TRUE(WaitOutput("[PLAYER] run IPC Player Thread\n"));
    ASSERT_EQ(kill(pid_, c.sig), 0);
    EXPECT_EQ(WaitExit(), c.status);
    // The child has ended and its output is complete, so a timeout of 0 will do: Until tests the
    // condition before it looks at the clock.
    EXPECT_TRUE(WaitOutput(c.lines, 0));
    EXPECT_EQ(Output().find("player terminated(0)") != std::string::npos, c.status == 0);
  }
}

TEST_F(ProcessTest, KillAppEndsItWithinItsWait) {
  Start({});
  ASSERT_TRUE(WaitOutput("[PLAYER] run IPC Player Thread\n"));
  pid_t pid = pid_;
  // As the controller ends it at power-off: SIGTERM, 2 s, then SIGKILL.
  EXPECT_EQ(KillApp("roadplay", pid), 1);
  // SIGKILL cannot be caught, so finding the closing line shows that SIGTERM was enough.
  EXPECT_TRUE(WaitOutput("player terminated(0)", 100)) << "ended by SIGKILL";
  // Keeps TearDown from sending SIGKILL to this pid, and waiting on it, after KillApp has ended
  // it.
  pid_ = -1;
}

}  // namespace

// The command line: the mode lines, the usage block of -h and what -h leaves
// undone, the deferred recorder start of -s PLAY and -s IMAGE.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "recording_seam.h"
#include "roadctl/app.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::FindLine;
using ctltest::Lines;
using ctltest::RecordingSeam;
using ctltest::StdoutCapture;

// argv for the calls, with "roadctl" in front.
struct Argv {
  // The order matters. The insert moves the strings, so pointers are taken only once the vector
  // has its final shape. They point into text's own characters, so text must not change
  // afterwards, and a copied Argv would still point into the strings of the one it was copied
  // from. The closing nullptr keeps the C rule that argv[argc] is null.
  explicit Argv(std::vector<std::string> args) : text(std::move(args)) {
    text.insert(text.begin(), "roadctl");
    for (auto& a : text) ptrs.push_back(&a[0]);
    ptrs.push_back(nullptr);
  }
  // Counts text and not ptrs, which is one longer for the null: {"-s", "PLAY"} gives 3.
  int argc() const { return static_cast<int>(text.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> text;
  std::vector<char*> ptrs;
};

// The "Usage:" line sits at index 1, and the start-up test relies on that to find where the block
// begins.
const std::vector<std::string> kUsage = {
    "----------------------------------------",
    "Usage: ./roadctl [OPTION]",
    "----------------------------------------",
    "-h\t\t\t\t: help",
    "-s [Start Mode] : app start mode",
    "PLAY\t\t\t: player",
};

struct LineCase {
  std::vector<std::string> args;
  std::vector<std::string> out;  // standard output, line by line
  bool help;
  // 0 for no player, 1 after PLAY, 2 after IMAGE.
  int playerMode;
  // Independent of playerMode: UPGRADE followed by IMAGE leaves this true and playerMode at 2.
  bool upgrade;
  // True in exactly the rows where playerMode is not 0. Parsing only records the wish; the start
  // itself is checked through AppStartUp further down.
  bool startRecorder;
};

TEST(CommandLineTest, ModeLinesAndFlags) {
  AppTestBoard board;
  const LineCase cases[] = {
      {{}, {"blackbox normal mode."}, false, 0, false, false},
      {{"-s", "PLAY"}, {"blackbox player mode."}, false, 1, false, true},
      {{"-s", "IMAGE"}, {"blackbox image viewer mode."}, false, 2, false, true},
      {{"-s", "UPGRADE"}, {"blackbox upgrade mode."}, false, 0, true, false},
      {{"-sPLAY"}, {"blackbox player mode."}, false, 1, false, true},
      // Other words and other options are ignored.
      {{"-s", "play"}, {}, false, 0, false, false},
      {{"-s", "OTHER"}, {}, false, 0, false, false},
      {{"-x"}, {}, false, 0, false, false},
      {{"extra"}, {}, false, 0, false, false},
      // A missing word: getopt's message on stderr only.
      {{"-s"}, {}, false, 0, false, false},
      {{"-s", "UPGRADE", "-s", "IMAGE"}, {"blackbox upgrade mode.", "blackbox image viewer mode."}, false, 2, true,
       true},
      {{"-h"}, kUsage, true, 0, false, false},
      // -h ends the scan where it stands.
      {{"-h", "-s", "PLAY"}, kUsage, true, 0, false, false},
  };
  // getopt keeps its scan position in globals, and all rows run in one process, so each parse has
  // to begin afresh. A position left at 3 by {"-s", "PLAY"} would skip both words of the next row,
  // and its mode line would be absent.
  for (const LineCase& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    Argv argv(c.args);
    StdoutCapture out;
    testing::internal::CaptureStderr();
    AppCommandLine line = AppParseCommandLine(argv.argc(), argv.argv());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(out.Take()), c.out);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.playerMode, c.playerMode);
    EXPECT_EQ(line.upgrade, c.upgrade);
    EXPECT_EQ(line.startRecorder, c.startRecorder);
    // Compares the whole argument list, so only the row with a lone -s counts; rows where a word
    // follows -s do not.
    bool missing_word = c.args == std::vector<std::string>{"-s"};
    bool unknown = c.args == std::vector<std::string>{"-x"};
    // Comparing two bools checks both directions: the message must appear in its own row and be
    // absent from all the others.
    EXPECT_EQ(err.find("requires an argument") != std::string::npos, missing_word) << err;
    EXPECT_EQ(err.find("invalid option") != std::string::npos, unknown) << err;
  }
}

// gtest builds a new fixture for each test, so board and seam are not shared between tests. The
// board is constructed before the seam and destroyed after it.
class StartUpLineTest : public ::testing::Test {
 protected:
  AppTestBoard board_;
  RecordingSeam seam_;
};

TEST_F(StartUpLineTest, HelpPrintsBannerAndUsageAndStartsNothing) {
  Argv argv({"-h"});
  StdoutCapture out;
  EXPECT_EQ(AppStartUp(argv.argc(), argv.argv()), 0);
  std::vector<std::string> lines = Lines(out.Take());
  int banner = FindLine(lines, " QJ& Rivozedi ");
  int echo = FindLine(lines, "[APP] Disable GPS Echo : stty -F /dev/ttyS4 -echo -echoe -echok -echoctl -echoke");
  int usage = FindLine(lines, "Usage: ./roadctl [OPTION]");
  ASSERT_GE(banner, 0);
  EXPECT_GT(echo, banner);
  EXPECT_GT(usage, echo);
  ASSERT_LT(usage + 4, static_cast<int>(lines.size()));
  // Six lines are compared: from the rule above "Usage:" (usage - 1) up to the PLAY line (usage +
  // 4), the end iterator being one past it.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + usage - 1, lines.begin() + usage + 5), kUsage);
  // The message is evaluated only when the check fails, so front() is not reached on an empty
  // list.
  EXPECT_TRUE(seam_.Calls().empty()) << "nothing is started for -h: " << seam_.Calls().front();
  EXPECT_TRUE(board_.NoQueue());
  // stty ran for real, on the root's tty.
  std::vector<sim::Call> stty = board_.Calls("stty");
  ASSERT_EQ(stty.size(), 1u);
  EXPECT_EQ(stty[0].argv, (std::vector<std::string>{"stty", "-F", board_.root() + "/dev/ttyS4", "-echo", "-echoe",
                                                    "-echok", "-echoctl", "-echoke"}));
}

TEST_F(StartUpLineTest, BannerLines) {
  Argv argv({"-h"});
  StdoutCapture out;
  AppStartUp(argv.argc(), argv.argv());
  std::vector<std::string> lines = Lines(out.Take());
  const std::string eq(51, '=');
  int first = FindLine(lines, eq);
  // The two lines before the rule are read next, so it cannot stand earlier than index 2.
  ASSERT_GE(first, 2);
  EXPECT_EQ(lines[first - 1], "");
  EXPECT_EQ(lines[first - 2], "");
  ASSERT_LT(first + 10, static_cast<int>(lines.size()));
  EXPECT_EQ(lines[first + 1], " QJ& Rivozedi ");
  EXPECT_EQ(lines[first + 2], " ROVA - TZ84(Version - 1.00.003) ");
  EXPECT_EQ(lines[first + 3], " DDR 256M ");
  EXPECT_EQ(lines[first + 4], eq);
  EXPECT_EQ(lines[first + 5], std::string(40, '-'));
  EXPECT_EQ(lines[first + 6], " Rivozedi Application Info");
  // rfind with position 0 is a prefix test; the rest of the build line is left open.
  EXPECT_EQ(lines[first + 7].rfind(" Build   - ", 0), 0u) << lines[first + 7];
  EXPECT_EQ(lines[first + 8], " Version - 0.20");
  EXPECT_EQ(lines[first + 9], std::string(40, '-'));
  EXPECT_EQ(FindLine(lines, "[APP] MODEL : TZ84(ROVA)"), first - 3);
}

// -s PLAY starts the recorder only once both queues and the timers exist,
// and only when none runs.
TEST_F(StartUpLineTest, PlayStartsTheRecorderAfterTheQueues) {
  board_.InstallStandin("roadrec");
  // Counts across both rounds, since the board's record of roadrec calls is not cleared between
  // them: the wait is for 1 call after PLAY and for 2 after IMAGE.
  size_t started = 0;
  for (const char* word : {"PLAY", "IMAGE"}) {
    SCOPED_TRACE(word);
    // Without this, the StartProgram entry of the PLAY round could satisfy the search in the IMAGE
    // round.
    seam_.Clear();
    Argv argv({"-s", word});
    StdoutCapture out;
    ASSERT_EQ(AppStartUp(argv.argc(), argv.argv()), 1);
    std::string text = out.Take();
    int start = seam_.Find("StartProgram(/mnt/blackbox/bin/roadrec)");
    ASSERT_GE(start, 0);
    EXPECT_GT(start, seam_.Find("TimerInit(App, 34)"));
    EXPECT_GT(start, seam_.Find("IPCMessageInit(1, RoadCtl)"));
    EXPECT_NE(text.find("[APP] ROADCTL run ROADREC.\n"), std::string::npos);
    // The stand-in really ran: its call is in before AppDestroy ends the
    // recorder (which may otherwise come before the program got that far).
    EXPECT_TRUE(board_.WaitForCalls("roadrec", ++started));
    // Ends this round's start-up, so that the next word goes through a complete one of its own.
    AppDestroy(1);
    DeInit();
  }
  EXPECT_EQ(board_.Calls("roadrec").size(), 2u);
}

TEST_F(StartUpLineTest, PlayDoesNotStartASecondRecorder) {
  // A roadrec is already running before start-up, which is the only difference from the PLAY round
  // above.
  board_.StartPeer("roadrec");
  Argv argv({"-s", "PLAY"});
  StdoutCapture out;
  ASSERT_EQ(AppStartUp(argv.argc(), argv.argv()), 1);
  std::string text = out.Take();
  EXPECT_EQ(seam_.Find("StartProgram("), -1);
  EXPECT_EQ(text.find("ROADCTL run ROADREC."), std::string::npos);
  // Player mode is still set: the running recorder suppresses the start, not the mode.
  EXPECT_EQ(AppGetPlayerStartMode(), 1);
  AppDestroy(1);
  DeInit();
}

TEST_F(StartUpLineTest, UpgradeSetsTheFlag) {
  Argv argv({"-s", "UPGRADE"});
  // Read before start-up, so the 1 found later is known to come from this command line.
  EXPECT_EQ(AppIsUpgradeMode(), 0);
  StdoutCapture out;
  ASSERT_EQ(AppStartUp(argv.argc(), argv.argv()), 1);
  out.Take();
  EXPECT_EQ(AppIsUpgradeMode(), 1);
  EXPECT_EQ(AppGetPlayerStartMode(), 0);
  EXPECT_EQ(seam_.Find("StartProgram("), -1);
  AppDestroy(1);
  DeInit();
}

}  // namespace

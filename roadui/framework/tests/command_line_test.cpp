// The banner, the usage and the start-mode words of roadui's command line.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "gui_testkit.h"
#include "libcomponent/libcomponent.h"
#include "roadui/gui.h"
#include "roadui/gui_log.h"

namespace {

using guitest::Argv;
using guitest::Lines;

// argv of a command line (the strings stay alive in the vector).

const std::vector<std::string> kUsage = {
    "----------------------------------------",
    "Usage: ./roadui [OPTION]",
    "----------------------------------------",
    "-h              : help",
    "-s [Start Mode] : gui start mode",
    "CALIBRATION     : calibration gui",
    "DRIVE           : drive record start gui",
    "PARK            : park record start gui",
    "PLAY            : play list gui",
    "SETTING         : setting gui",
    "NOSD            : no sd gui",
    "NOTSUPPORTSD    : not support sd gui",
    "SDERROR         : sd error gui",
    "SDFORMAT        : sd format gui",
    "POWERON         : power on gui",
    "POWEROFF        : power off gui",
    "RESET           : reset gui",
    "UPGRADE         : firmware upgrade gui",
    "EVENT           : event notificaton",
    "SLEEP           : power on wait.",
    "IMAGE           : image viewer",
    "IMG             : resource validation test",
    "POPUP           : show all popups",
    "CAPTURE         : capture(bmp image) all popups",
};

// What one reading of the options prints, and what it leaves.
struct Parsed {
  // 1 to go on, 0 after -h, -1 for a refused option, as the tests below expect.
  int result;
  GUI_COMMAND_LINE line;
  std::vector<std::string> printed;
};

// The words are taken by value because the program name goes in front of them as argv[0]. They
// live to the end of the call, longer than the parse that reads them.
Parsed Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "roadui");
  Argv a(words);
  Parsed p;
  CaptureStdout out;
  p.result = GuiParseCommandLine(a.argc(), a.argv(), &p.line);
  p.printed = Lines(out.Take());
  return p;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs each word through the option and through GuiStartModeOfWord, so the two ways must agree.
// DRIVE and NORMAL share mode 5.
TEST(GuiCommandLineTest, EveryStartModeWord) {
  struct Case {
    const char* word;
    int mode;
  } cases[] = {
      {"CALIBRATION", 4}, {"DRIVE", 5},      {"NORMAL", 5},       {"PARK", 6},      {"PLAY", 7},
      {"SETTING", 8},     {"NOSD", 9},       {"NOTSUPPORTSD", 10}, {"SDERROR", 11}, {"SDFORMAT", 12},
      {"SDREVERSE", 13},  {"SDSELECT", 14},  {"INITPOWERON", 1},  {"POWERON", 0},   {"POWEROFF", 2},
      {"RESET", 3},       {"UPGRADE", 15},   {"UPGRADE_MODE", 16}, {"EVENT", 17},   {"SLEEP", 18},
      {"KS", 23},         {"IMAGE", 21},     {"IMG", 22},         {"POPUP", 19},    {"CAPTURE", 20},
      {"FBTEST", 24},     {"ONGPS", 25},     {"SPEEDCAM", 26},
  };
  // Pins the table's length, so a row that is dropped by mistake fails the test.
  ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), 28u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Parsed p = Parse({"-s", c.word});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.line.startMode, c.mode);
    std::vector<std::string> expected{"Start Mode - " + std::string(c.word) + "(" + std::to_string(c.mode) + ")"};
    // IMAGE prints one more line, ahead of the usual one: the viewer banner, then "Start Mode -
    // IMAGE(21)".
    if (std::string(c.word) == "IMAGE") expected.insert(expected.begin(), "***** Image Viewer Mode *****");
    EXPECT_EQ(p.printed, expected);
    EXPECT_EQ(GuiStartModeOfWord(c.word), c.mode);
  }
}

// Each row pins the state a command line leaves as well as its output. Words are case-sensitive:
// drive leaves -1. An unknown word keeps the mode before it, so PLAY then xyz stays 7, while a
// later known word replaces it. -h ends the reading: ahead of -s PLAY the mode stays -1, after it
// 7.
TEST(GuiCommandLineTest, CommandLines) {
  struct Case {
    std::vector<std::string> words;
    int result;
    int mode;
    std::string model;
    std::vector<std::string> printed;
  } cases[] = {
      {{}, 1, -1, "TZ84", {}},
      {{"-s", "drive"}, 1, -1, "TZ84", {"Start Mode - drive(-1)"}},
      {{"-s", "PLAY", "-s", "xyz"}, 1, 7, "TZ84", {"Start Mode - PLAY(7)", "Start Mode - xyz(7)"}},
      {{"-s", "PLAY", "-s", "PARK"}, 1, 6, "TZ84", {"Start Mode - PLAY(7)", "Start Mode - PARK(6)"}},
      {{"-sPLAY"}, 1, 7, "TZ84", {"Start Mode - PLAY(7)"}},
      {{"-h", "-s", "PLAY"}, 0, -1, "TZ84", kUsage},
      {{"-s", "PLAY", "-h"}, 0, 7, "TZ84", Concat({"Start Mode - PLAY(7)"}, kUsage)},
      // The controller's starter.
      {{"-nTZ84", "-sPOWERON"}, 1, 0, "TZ84", {"Start Mode - POWERON(0)"}},
      {{"-n", "TZ99", "-s", "INITPOWERON"}, 1, 1, "TZ99", {"Start Mode - INITPOWERON(1)"}},
      {{"-n", std::string(31, 'm')}, 1, -1, std::string(31, 'm'), {}},
      {{"-x", "-s", "PARK"}, 1, 6, "TZ84", {"Start Mode - PARK(6)"}},  // unknown option skipped
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const auto& w : c.words) trace += w + " ";
    SCOPED_TRACE(trace);
    Parsed p = Parse(c.words);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.line.startMode, c.mode);
    EXPECT_EQ(std::string(p.line.model), c.model);
    EXPECT_EQ(p.printed, c.printed);
  }
}

// A cut name would select another model's configuration.
TEST(GuiCommandLineTest, TooLongAModelNameIsRefused) {
  GuiDebugInit();
  Parsed p = Parse({"-n", std::string(32, 'm'), "-s", "PLAY"});
  // 32 is the first refused length, as 31 passes in CommandLines. The single printed line shows
  // that the reading stopped before -s PLAY, and the model stays the default instead of the name's
  // first 31 characters.
  EXPECT_EQ(p.result, -1);
  ASSERT_EQ(p.printed.size(), 1u);
  EXPECT_EQ(p.printed[0], "[GUI] -n: a model name of 32 characters is longer than 31; refused");
  EXPECT_EQ(std::string(p.line.model), "TZ84");
}

// The dispositions and blocking of the four signals.
struct SignalState {
  void* handlers[4];
  bool blocked[4];
  bool operator==(const SignalState& o) const {
    for (int i = 0; i < 4; ++i)
      if (handlers[i] != o.handlers[i] || blocked[i] != o.blocked[i]) return false;
    return true;
  }
};

SignalState Signals() {
  SignalState state{};
  sigset_t mask;
  // A null set makes this a query: SIG_BLOCK is then ignored and the mask is left as it is.
  // sigaction with a null action below reads in the same way.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  const int sigs[] = {SIGINT, SIGTERM, SIGSEGV, SIGABRT};
  for (int i = 0; i < 4; ++i) {
    struct sigaction sa;
    sigaction(sigs[i], nullptr, &sa);
    // On Linux sa_handler and sa_sigaction share storage, so a handler installed in either form
    // shows up as a changed value.
    state.handlers[i] = reinterpret_cast<void*>(sa.sa_handler);
    state.blocked[i] = sigismember(&mask, sigs[i]) == 1;
  }
  return state;
}

// Attached to nothing: no private queue, and the shared queues still hold
// nothing from this process.
bool NothingAttached() { return SystemMessageSend(100, 101, 0, 0, nullptr) <= 0; }

TEST(GuiCommandLineTest, HelpPrintsBannerAndUsageAndEndsAtOnce) {
  guitest::GuiTestBoard board;
  Argv a({"roadui", "-h", "-s", "PLAY"});
  // Taken before GuiMain, which runs in this very process: a handler or a blocked signal it left
  // behind would show in the comparison.
  SignalState before = Signals();
  CaptureStdout out;
  int status = GuiMain(a.argc(), a.argv());
  std::vector<std::string> lines = Lines(out.Take());
  EXPECT_EQ(status, 0);
  // Six banner lines and the path line come before the usage. This is an ASSERT because the
  // indexing below needs the lines to be there.
  ASSERT_EQ(lines.size(), 7u + kUsage.size());
  EXPECT_EQ(lines[0], "----------------------------------------");
  EXPECT_EQ(lines[1], " Rivozedi Gui Info");
  EXPECT_EQ(lines[2], "----------------------------------------");
  // The build stamp changes from build to build, so its form alone is matched. A one-digit day is
  // padded with a space, hence [ 0-9][0-9].
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"( Build   - [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2})")))
      << lines[3];
  EXPECT_EQ(lines[4], " Version - 0.20");
  EXPECT_EQ(lines[5], "----------------------------------------");
  EXPECT_EQ(lines[6], "[GUI] Gui Curr Path:/mnt/blackbox/bin/(, roadui)");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()), kUsage);
  EXPECT_TRUE(Signals() == before) << "no handler installed, nothing blocked";
  EXPECT_TRUE(NothingAttached());
}

TEST(GuiCommandLineTest, ARefusedOptionEndsWithStatus2BeforeAnythingIsAttached) {
  guitest::GuiTestBoard board;
  // The order of the options matters: PLAY is read first, so its line is printed although the
  // 40-character name then ends the program. The missing "Gui start." and the unchanged signals
  // show that the end comes before the GUI starts.
  Argv a({"/mnt/blackbox/bin/roadui", "-s", "PLAY", "-n", std::string(40, 'n')});
  SignalState before = Signals();
  CaptureStdout out;
  int status = GuiMain(a.argc(), a.argv());
  std::string text = out.Take();
  EXPECT_EQ(status, 2);
  EXPECT_NE(text.find("Start Mode - PLAY(7)\n"), std::string::npos);
  EXPECT_NE(text.find("-n: a model name of 40 characters is longer than 31; refused"), std::string::npos);
  EXPECT_EQ(text.find("Gui start."), std::string::npos);
  EXPECT_TRUE(Signals() == before);
  EXPECT_TRUE(NothingAttached());
}

}  // namespace

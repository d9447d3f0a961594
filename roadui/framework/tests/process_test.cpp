// GuiMain on a board root whose queues roadctl made: the start-up order with
// the display's and the stand-ins' lines, the settings backup, a failed SDL
// set-up, the control messages 101-103 and the model handed to the settings
// store.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc_helpers.h"
#include "common/process.h"
#include "gui_testkit.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadui/gui.h"

namespace {

using guitest::FindLine;
using guitest::Argv;
using guitest::Lines;


// Every timer call, as a line among the GUI's own.
void PrintTimerCall(const char* call, int id, int) { printf("timer %s(%d)\n", call, id); }

class GuiProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("BB_DEBUG_GUI");
    TimerTestSetObserver(PrintTimerCall);
  }
  void TearDown() override { TimerTestSetObserver(nullptr); }

  // Runs GuiMain with args; once the GUI has started (ready appeared), posts
  // the control ids, each a message of type 100 with a small payload. The
  // result of GuiMain and everything printed.
  int Run(const std::vector<std::string>& args, const std::vector<int>& ids, const std::string& ready,
          std::vector<std::string>* lines) {
    std::vector<std::string> words{"/mnt/blackbox/bin/roadui"};
    words.insert(words.end(), args.begin(), args.end());
    Argv a(words);
    CaptureStdout out;
    std::thread poster([&] {
      if (!WaitFor([&] { return out.Peek().find(ready) != std::string::npos; }, 20000)) return;
      for (int id : ids) SystemMessageSend(GUI_MSG_TYPE_SYSTEM, id, 0, 8, bbMemAlloc(8));
    });
    int result = GuiMain(a.argc(), a.argv());
    poster.join();
    *lines = Lines(out.Take());
    return result;
  }

  guitest::GuiTestBoard board_;
};

// The lines of `want`, each found after the one before.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  EXPECT_EQ(guitest::MissingInOrder(lines, want), "");
}

struct ControlCase {
  int id;
  const char* name;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class GuiControlTest : public GuiProcessTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(GuiControlTest, StartsInOrderAndEndsOnTheControlMessage) {
  const ControlCase& c = GetParam();
  long blocks = bbMemLiveBlocks();
  std::vector<std::string> lines;
  // Ids that are no control message are dropped without a word.
  int result = Run({"-sPLAY"}, {100, 104, 0, 2019, c.id}, "[GUI] stand-in IPCGuiInterfaceThread(7)", &lines);
  EXPECT_EQ(result, 1);
  ExpectInOrder(lines, {
                           "Start Mode - PLAY(7)",
                           "[SYSENV] SettingSetDebeg: mode 0, model TZ84, Gui-Config",
                           "Gui start. type:7",
                           "timer KillAllTimer(-1)",
                           "[GUI] GUI backup config load Fail.",
                           "[GUI] SDL_Init() OK",
                           "[GUI] Video Info. w = 800, h = 480, pixel = 32",
                           "[FileList] Init(item size:12, total:770600)",
                           "[Notification App] Notification App, ID:0, Dbg:0",
                           "[GPSSense App] GPSSense App, ID:10, Dbg:0",
                           "[GUI] GuiInit - create ok : pid - ",
                           "[GUI] IPC Gui Interface - create ok : pid - ",
                           std::string("Gui control msg : ") + c.name,
                           "[GUI] stop Gui Ui Thread",
                           "[GUI] GuiDestroy",
                           "[GUI] stand-in IPCGuiInterfaceThread ends",
                           "[GUI] IPC Gui Destroy",
                           "[Notification App] ~Notification App",
                           "[GPSSense App] ~GPSSense App",
                           "[FileList] Deinit",
                           "[GUI] SDLDestroy Start.",
                           "[GUI] SDLDestroy End.",
                           "----------------------------------------",
                           "               gui stoppped             ",
                           "----------------------------------------",
                       });
  EXPECT_NE(FindLine(lines, "[GUI] GuiInit - create ok : pid - " + std::to_string(getpid()) + ", tid - "), -1);
  EXPECT_NE(FindLine(lines, ", param:7"), -1);
  EXPECT_EQ(FindLine(lines, "Gui control msg : "), FindLine(lines, std::string("Gui control msg : ") + c.name))
      << "only the control message has a line";
  int control = FindLine(lines, "Gui control msg : ");
  int last_start = FindLine(lines, "[GUI] IPC Gui Interface - create ok");
  for (int i = last_start + 1; i < control; ++i)
    EXPECT_TRUE(lines[i].find("stand-in") != std::string::npos || lines[i] == "[GUI] run Gui Ui Thread")
        << "nothing of the dropped ids: " << lines[i];
  EXPECT_EQ(bbMemLiveBlocks(), blocks) << "every payload freed";
  // The private queue is gone, the shared queue stays (roadctl owns it).
  EXPECT_LE(SystemMessageSend(GUI_MSG_TYPE_SYSTEM, 101, 0, 0, nullptr), 0);
  EXPECT_GT(IPCMessageSend(IpcMake(IPC_MSG_TYPE_ROADCTL, 1050)), 0);
}

INSTANTIATE_TEST_SUITE_P(Ids, GuiControlTest,
                         ::testing::Values(ControlCase{101, "GUI_MSG_ID_SYSTEM_EXIT"},
                                           ControlCase{102, "GUI_MSG_ID_SYSTEM_RESET"},
                                           ControlCase{103, "GUI_MSG_ID_SYSTEM_POWER_OFF"}),
                         [](const ::testing::TestParamInfo<ControlCase>& info) {
                           return std::to_string(info.param.id);
                         });

// Without a display (no frame buffer) the GUI starts nothing more, and still
// waits for its control message.
TEST_F(GuiProcessTest, AFailedSdlSetUpStartsNoApplicationAndNoThread) {
  ASSERT_EQ(unlink(board_.Host("/dev/fb0").c_str()), 0);
  std::vector<std::string> lines;
  int result = Run({}, {101}, "[GUI] SDLInit fail", &lines);
  EXPECT_EQ(result, 1);
  ExpectInOrder(lines, {"Gui start. type:-1", "[GUI] SDL_Init() OK", "[GUI] Video mode error : /dev/fb0",
                        "[GUI] SDLInit fail",
                        "Gui control msg : GUI_MSG_ID_SYSTEM_EXIT",
                        "               gui stoppped             "});
  for (const char* absent : {"GuiStatusBlocksClear", "[FileList] Init(", "Notification App", "create ok", "run Gui Ui Thread",
                             "stand-in IPCGuiInterfaceThread", "[GUI] GuiDestroy", "[GUI] IPC Gui Destroy"})
    EXPECT_EQ(FindLine(lines, absent), -1) << absent;
}

TEST_F(GuiProcessTest, AStoredSettingsSetIsLoaded) {
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_TOUCH_SOUND, 0), 1);
  ASSERT_EQ(SettingSave(1), 1);
  sysenv_unload();
  std::vector<std::string> lines;
  Run({"-s", "DRIVE"}, {101}, "[GUI] stand-in IPCGuiInterfaceThread(5)", &lines);
  ExpectInOrder(lines, {"[GUI] GUI backup config load Success.", "[GUI] SDL_Init() OK"});
  EXPECT_EQ(GetTouchSoundValue(), 0);
}

// "-n" goes to the settings store before the queues are attached.
TEST_F(GuiProcessTest, TheModelNameReachesTheSettingsStore) {
  std::vector<std::string> lines;
  Run({"-n", "TZ99", "-s", "PARK"}, {101}, "[GUI] stand-in IPCGuiInterfaceThread(6)", &lines);
  ExpectInOrder(lines, {"Start Mode - PARK(6)", "[SYSENV] SettingSetDebeg: unknown model \"TZ99\"", "Gui start. type:6"});
  EXPECT_STREQ(GetGuiModelName(), "TZ99");
  EXPECT_EQ(GetGuiStartMode(), 6);
}

}  // namespace

// The request thread in this process on a laid-out board root: each request
// posted through the posters gives its message (type, id, size, data bytes),
// its log line at its level, or nothing; payloads are freed on every path;
// the player is sent its request or started with it on its command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_test_kit.h"
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/process.h"
#include "gui_testkit.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/sysenv_ids.h"
#include "roadui/gui.h"
#include "roadui/gui_log.h"
#include "roadui/gui_msg_ids.h"
#include "roadui/gui_player.h"
#include "roadui/gui_request.h"

namespace {

constexpr int kNone = 0;  // no message expected

// Sets the variable in the environment first and then runs GuiDebugInit again, so that the new
// level takes hold in this same process, even while the request thread is already running.
void SetLevel(int level) {
  setenv("BB_DEBUG_GUI", std::to_string(level).c_str(), 1);
  GuiDebugInit();
}

// Builds the message a test wants to see. Without words it stays as IpcMake leaves it, so a bare
// request is expected to carry no data; {3, 4} puts two 32-bit integers into it.
IPC_MESSAGE Expected(int type, int id, const std::vector<int32_t>& words) {
  IPC_MESSAGE m = IpcMake(type, id);
  if (!words.empty()) IpcPutInts(&m, words.data(), static_cast<int>(words.size()));
  return m;
}

// The same for messages that carry a whole record instead of a list of integers.
template <class T>
IPC_MESSAGE ExpectedRecord(int type, int id, const T& record) {
  IPC_MESSAGE m = IpcMake(type, id);
  IpcPutRecord(&m, record);
  return m;
}

// Compares the whole structure byte by byte, including the data bytes behind the used size.
// Records and messages therefore have to start out zeroed, or leftover bytes would make equal
// messages differ.
bool SameMessage(const IPC_MESSAGE& a, const IPC_MESSAGE& b) { return memcmp(&a, &b, sizeof(a)) == 0; }

// Shows type, id and size but no data, so two messages that differ just in their data print the
// same text.
std::string Describe(const IPC_MESSAGE& m) {
  return "{" + std::to_string(m.type) + ", " + std::to_string(m.id) + ", " + std::to_string(m.size) + "}";
}

// The record starts zeroed and at most kPlayerPathSize - 1 characters are copied into a path, so
// the last byte stays zero and a longer path is cut. The speed 1 and the type 2 come back as -s1
// and -c2 on the command line checked further down; the fields left at zero come back as -z0, -x0
// and so on.
ROADPLAY_INFO PlayInfo(const char* first, const char* second = "", const char* third = "") {
  ROADPLAY_INFO info{};
  strncpy(info.filePath[0], first, kPlayerPathSize - 1);
  strncpy(info.filePath[1], second, kPlayerPathSize - 1);
  strncpy(info.filePath[2], third, kPlayerPathSize - 1);
  info.playSpeed = 1;
  info.pipType = 2;
  return info;
}

class GuiRequestTest : public ::testing::Test {
 protected:
  // Opens the message queue before anything is posted and sets the program path before the thread
  // can run. The thread itself is not started here, because some tests need the posted requests to
  // stay in the queue.
  void SetUp() override {
    ASSERT_GT(SystemMessageInit(kPrivateKeyRoadUi, kIpcNameRoadUi), 0);
    SettingSetDebeg(0, "TZ84", "Gui-Config");
    SetLevel(3);
    SetCurrPath("/mnt/blackbox/bin/roadui");
    // Taken last, so that blocks allocated during the set-up do not count as leaks of the test.
    blocks_ = bbMemLiveBlocks();
  }

  void TearDown() override {
    // The thread is stopped before its queue is removed. This also runs after tests that never
    // started the thread or have already stopped it, so the stop has to cope with both.
    GuiRequestThreadStop();
    SystemMessageRemove();
    for (pid_t pid : peers_) {
      kill(pid, SIGKILL);
      // Reaps the killed process, so that no zombie with its name is left for the next test.
      waitpid(pid, nullptr, 0);
    }
  }

  // A failed ASSERT leaves just this helper; the test body goes on, already marked as failed.
  void StartThread() { ASSERT_EQ(GuiRequestThreadStart(), 1); }

  // The next message of that queue within the time-out.
  bool Next(int type, IPC_MESSAGE* m, int timeout_ms = 10000) {
    // Repeats a receive for that type until it yields a message or the time runs out. Messages of
    // other types stay where they are.
    return WaitFor([&] { return IPCMessageReceive(m, type, 1) > 0; }, timeout_ms);
  }
  // Takes the message out if there is one. The answer says something about the thread's work only
  // after Drain, since before that the thread may still be about to send.
  bool QueueEmpty(int type) {
    IPC_MESSAGE m;
    return IPCMessageReceive(&m, type, 1) <= 0;
  }

  // Posts a bare marker request behind what was posted (the reset request,
  // or the power-off request) and waits for its message: the thread has
  // handled everything before it.
  void Drain(int marker = GUI_MSG_ID_UI_RESET_REQUEST) {
    GuiCommand(marker);
    // Just the two bare requests can serve as marker: 201 is answered by 1002 and 202 by 1003. Any
    // other marker would be waited for as if it were the power-off request.
    int sends = marker == GUI_MSG_ID_UI_RESET_REQUEST ? IPC_MSG_ID_ROADCTL_RESET : IPC_MSG_ID_ROADCTL_POWER_OFF;
    // Reads the controller's queue until the marker's answer turns up, with a new time-out for
    // every message. Messages for the player or the recorder are not touched and have to be read
    // by the test.
    for (;;) {
      IPC_MESSAGE m;
      ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADCTL, &m)) << "the marker request was not sent";
      if (m.id == sends) return;
      // Keeps what came before the marker, in the order sent, so that a test can check it or see
      // that there was nothing.
      others_.push_back(m);
    }
  }

  // The messages of the controller's queue that came before the marker.
  std::vector<IPC_MESSAGE> others_;
  // Number of live blocks at the end of SetUp. Tests compare against it once the thread has
  // handled everything, which shows whether the payloads were freed.
  long blocks_ = 0;
  // Processes a test has started to play a running program; TearDown kills and reaps them.
  std::vector<pid_t> peers_;
  // Constructed with the fixture and so before SetUp runs. Its root is what the boardtest helpers
  // need to install programs and to read back their calls.
  guitest::GuiTestBoard board_;
};

// The whole line has to match, not a part of it, so prefix, name and parameters are all checked.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// ---- One row per request of the lists ----

struct RequestCase {
  int id;
  // Parameters for the poster. PostAt picks the poster by which of them are not zero, so a zero p1
  // goes out through GuiCommand.
  int p1;
  int p2;
  int type;  // of the message sent, kNone for none
  int sends;
  // The integers expected as the message's data; empty means a message without data.
  std::vector<int32_t> words;
  const char* line;  // after "[GUI] gui Ui msg : ", or nullptr for none
  int level;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.id; }

// A bare request that becomes a bare message to the controller. The level is the lowest one at
// which its line must appear.
RequestCase App(int id, int sends, const char* name, int level = 1) {
  return {id, 0, 0, IPC_MSG_TYPE_ROADCTL, sends, {}, name, level};
}
// A request that sends its message but logs no line. With level 0 it is posted once, at that
// level.
RequestCase Silent(int id, int sends) { return {id, 0, 0, IPC_MSG_TYPE_ROADCTL, sends, {}, nullptr, 0}; }
// The parameter is posted and also expected as the message's one data word.
RequestCase Word(int id, int p1, int sends, const char* line) {
  return {id, p1, 0, IPC_MSG_TYPE_ROADCTL, sends, {p1}, line, 1};
}
// Like App, but the message is expected in the player's queue, which PostAt reads separately.
RequestCase Play(int id, int sends, const char* name) { return {id, 0, 0, IPC_MSG_TYPE_ROADPLAY, sends, {}, name, 1}; }
RequestCase PlayWord(int id, int p1, int sends, const char* line) {
  return {id, p1, 0, IPC_MSG_TYPE_ROADPLAY, sends, {p1}, line, 1};
}
RequestCase Nothing(int id, const char* line) { return {id, 5, 0, kNone, 0, {}, line, -1}; }

// Word(331, 0x1a, ...) posts 26, expects message 1065 with the word 26, and a line that shows it
// in hex as 1a. Word(315, 0, ...) still expects one data word, a zero. The row for 250 is written
// out because no helper takes two parameters. The lines are compared letter for letter with what
// is printed, so a spelling here can change only together with the table it comes from.
const RequestCase kRequests[] = {
    App(201, 1002, "GUI_MSG_ID_UI_RESET_REQUEST"),
    App(202, 1003, "GUI_MSG_ID_UI_POWEROFF_REQUEST"),
    App(208, 1006, "GUI_MSG_ID_UI_SD_FORMAT_CANCEL"),
    App(225, 1123, "GUI_MSG_ID_UI_KEY_ENABLE"),
    App(242, 1199, "GUI_MSG_ID_UI_WIFI_ON_REQUEST", 0),
    App(243, 1200, "GUI_MSG_ID_UI_WIFI_OFF_REQUEST", 0),
    App(252, 1025, "GUI_MSG_ID_UI_PARK_SAVE_START"),
    App(254, 1016, "GUI_MSG_ID_UI_RECORD_START_REQUEST"),
    App(255, 1017, "GUI_MSG_ID_UI_RECORD_STOP_REQUEST"),
    App(257, 1018, "GUI_MSG_ID_UI_RECORD_DRIVE_START_REQUEST"),
    App(258, 1019, "GUI_MSG_ID_UI_GOTO_DRIVE_REQUEST"),
    App(260, 1020, "GUI_MSG_ID_UI_RECORD_DRIVE_STOP_REQUEST"),
    App(261, 1021, "GUI_MSG_ID_UI_RECORD_DRIVE_STOP_REQUEST_FOR_SETTING"),
    App(263, 1022, "GUI_MSG_ID_UI_RECORD_PARK_START_REQUEST"),
    App(264, 1023, "GUI_MSG_ID_UI_GOTO_PARK_REQUEST"),
    App(266, 1026, "GUI_MSG_ID_UI_RECORD_PARK_STOP_REQUEST"),
    App(267, 1027, "GUI_MSG_ID_UI_RECORD_PARK_STOP_REQUEST_FOR_SETTING"),
    App(272, 1078, "GUI_MSG_ID_UI_RECORD_PREVIEW_ON"),
    App(273, 1079, "GUI_MSG_ID_UI_RECORD_PREVIEW_OFF"),
    App(289, 1028, "GUI_MSG_ID_UI_EVENT_GSENSOR_START_REQUEST"),
    App(292, 1029, "GUI_MSG_ID_UI_EVENT_MOTION_START_REQUEST"),
    App(295, 1030, "GUI_MSG_ID_UI_EVENT_MANUAL_START_REQUEST"),
    App(298, 1031, "GUI_MSG_ID_UI_EVENT_SNAPSHOT_START_REQUEST"),
    App(308, 1040, "GUI_MSG_ID_UI_TIME_CHANGE"),
    App(311, 1046, "GUI_MSG_ID_UI_ENTER_SETTING"),
    App(313, 1076, "GUI_MSG_ID_UI_SETTING_INIT_REQUEST"),
    App(314, 1077, "GUI_MSG_ID_UI_SETTING_RESET_REQUEST"),
    App(318, 1052, "GUI_MSG_ID_UI_PLAY_DECODER_START", 3),
    App(319, 1053, "GUI_MSG_ID_UI_PLAY_DECODER_STOP", 3),
    App(323, 1057, "GUI_MSG_ID_UI_SPEAKER_TEST"),
    App(327, 1061, "GUI_MSG_ID_UI_LIVE_ON_TEST"),
    App(328, 1062, "GUI_MSG_ID_UI_LIVE_OFF_TEST"),
    App(333, 1067, "GUI_MSG_ID_UI_ACTION_SOUND"),
    App(336, 1070, "GUI_MSG_ID_UI_FRONT_LIVE_ON"),
    App(337, 1071, "GUI_MSG_ID_UI_FRONT_LIVE_OFF"),
    App(342, 1081, "GUI_MSG_ID_UI_AI_EVENT_TEST_NOTI_REQUEST"),
    App(344, 1083, "GUI_MSG_ID_UI_BAT_CUT_VOLT_UNLIMIT_NOTI"),
    App(345, 1009, "GUI_MSG_ID_UI_LCD_OFF_REQUEST"),
    App(346, 1010, "GUI_MSG_ID_UI_LCD_ON_REQUEST"),
    App(347, 1011, "GUI_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP_REQUEST"),
    App(349, 1013, "GUI_MSG_ID_UI_SCREENSAVER_OFF_REQUEST"),
    App(350, 1014, "GUI_MSG_ID_UI_SCREENSAVER_ON_REQUEST"),
    App(353, 1075, "GUI_MSG_ID_UI_LOADSETTING_REQEUST"),
    App(356, 1126, "GUI_MSG_ID_UI_SETUPHELPER_INIT"),
    App(375, 1045, "GUI_MSG_ID_UI_ENTER_PLAY"),
    App(377, 1049, "GUI_MSG_ID_UI_ENTER_MENU", 3),
    App(378, 1051, "GUI_MSG_ID_UI_EXIT_MENU", 3),
    App(409, 1203, "GUI_MSG_ID_UI_GPS_COLD_START", 0),
    Silent(400, 1144),
    Silent(402, 1146),
    Silent(403, 1147),
    Silent(404, 1148),
    Silent(405, 1149),
    Silent(406, 1130),
    Silent(412, 1131),
    Silent(413, 1132),
    Word(205, 1, 1004, "GUI_MSG_ID_UI_SD1_FORMAT_START"),
    Word(206, 2, 1005, "GUI_MSG_ID_UI_SD2_FORMAT_START_REQUEST"),
    Word(209, 3, 1007, "GUI_MSG_ID_UI_SD_FOLDER_EMPTY_REQUEST(3)"),
    Word(251, 7, 1024, "GUI_MSG_ID_UI_PARK_START_NOTI(7)"),
    Word(305, 7, 1037, "GUI_MSG_ID_UI_PIP_TYPE_CHANGE - 7"),
    Word(310, 7, 1042, "GUI_MSG_ID_UI_START_LIVE_CHANGE - 7"),
    Word(315, 0, 1047, "GUI_MSG_ID_UI_EXIT_SETTING(menuOn:0)"),
    Word(316, 1, 1048, "GUI_MSG_ID_UI_EXIT_SETTING_REQUEST_LIVE(menuOn:1)"),
    Word(317, 1, 1044, "GUI_MSG_ID_UI_EXIT_PLAY_REQUEST(menuOn:1)"),
    Word(320, 7, 1054, "GUI_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE - 7"),
    Word(324, 3, 1058, "GUI_MSG_ID_UI_SPEAKER_VOLUME_TEST(volume:3)"),
    Word(325, 4, 1059, "GUI_MSG_ID_UI_SPEAKER_VOLUME(volume:4)"),
    Word(326, 5, 1060, "GUI_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST(volume:5)"),
    Word(329, 2, 1063, "GUI_MSG_ID_UI_LIVE_BRIGHTNESS_TEST(brightness:2)"),
    Word(330, 3, 1064, "GUI_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST(brightness:3)"),
    Word(331, 0x1a, 1065, "GUI_MSG_ID_UI_LDWS_ANGLE_TEST(angle:1a)"),
    Word(332, 2, 1066, "GUI_MSG_ID_UI_LANGUAGE_SAVE(lang:2)"),
    Word(341, 0x11, 1080, "GUI_MSG_ID_UI_CLOCK_AUDIO_NOTI_REQUEST(clock:11)"),
    Word(343, 4, 1082, "GUI_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI_REQUEST(hour:4)"),
    Word(348, 1, 1012, "GUI_MSG_ID_UI_TEMP_LCD_OFF_NOTI_REQUEST(noti-type:1)"),
    Word(355, 1, 1125, "GUI_MSG_ID_UI_SETUPHELPER_REGISTER_REQUEST - 1"),
    Word(399, 1, 1143, "GUI_MSG_ID_UI_1CH_RECORD_CHECK_POPUP(1)"),
    Word(401, 0, 1145, "GUI_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP(0)"),
    {250, 3, 4, IPC_MSG_TYPE_ROADCTL, 1015, {3, 4}, "GUI_MSG_ID_UI_PARK_EVENT_NOTIFICATION", 1},
    Play(359, 3006, "GUI_MSG_ID_UI_PLAYER_PAUSE"),
    Play(360, 3007, "GUI_MSG_ID_UI_PLAYER_RESUME"),
    Play(361, 3008, "GUI_MSG_ID_UI_PLAYER_STOP"),
    Play(363, 3010, "GUI_MSG_ID_UI_PLAYER_FF_START"),
    Play(364, 3011, "GUI_MSG_ID_UI_PLAYER_FF_STOP"),
    Play(366, 3013, "GUI_MSG_ID_UI_PLAYER_REW_START"),
    Play(367, 3014, "GUI_MSG_vvvID_UI_PLAYER_REW_STOP"),
    PlayWord(362, 2, 3009, "GUI_MSG_ID_UI_PLAYER_FF(2)"),
    PlayWord(365, 4, 3012, "GUI_MSG_ID_UI_PLAYER_REW(4)"),
    PlayWord(368, 61, 3015, "GUI_MSG_ID_UI_PLAYER_SEEK(61)"),
    PlayWord(371, 3, 3018, "GUI_MSG_ID_UI_PLAYER_PIP_TYPE(3)"),
    Nothing(302, nullptr),
    Nothing(354, nullptr),
    Nothing(271, "Unknown msg - 271"),
    Nothing(220, "Unknown msg - 220"),
    Nothing(222, "Unknown msg - 222"),
};

class GuiRequestRowTest : public GuiRequestTest, public ::testing::WithParamInterface<RequestCase> {
 protected:
  // Row 201 is itself the usual marker. Drain would take that row's own 1002 for the marker's
  // answer, so this row uses 202 and waits for 1003; its 1002 then lands in others_.
  static int Marker(const RequestCase& c) {
    return c.id == GUI_MSG_ID_UI_RESET_REQUEST ? GUI_MSG_ID_UI_POWEROFF_REQUEST : GUI_MSG_ID_UI_RESET_REQUEST;
  }

  // Posts the request at that log level; what was printed while it was handled.
  std::vector<std::string> PostAt(const RequestCase& c, int level, IPC_MESSAGE* sent, bool* got) {
    // The level is set before posting, as the thread looks at it when it handles the request and
    // not when the test checks the output.
    SetLevel(level);
    CaptureStdout out;
    if (c.p2)
      Gui2ParamCommand(c.id, c.p1, c.p2);
    else if (c.p1)
      GuiParamCommand(c.id, c.p1);
    else
      GuiCommand(c.id);
    *got = false;
    // Drain reads just the controller's queue, so a message for the player has to be fetched here.
    if (c.type == IPC_MSG_TYPE_ROADPLAY) {
      *got = Next(c.type, sent);
    }
    // Also needed for player requests: a message that has arrived does not yet show that the
    // thread has finished with the request and its log line.
    Drain(Marker(c));
    // The first message ahead of the marker counts as the answer and is taken out. Whatever
    // remains in others_ is one message too many, which the test checks.
    if (c.type == IPC_MSG_TYPE_ROADCTL && !others_.empty()) {
      *got = true;
      *sent = others_.front();
      others_.erase(others_.begin());
    }
    return Lines(out.Take());
  }
};

// A row is posted twice where a lower level exists. Row 318 with level 3 runs at level 2, where
// the message must come without its line, and at level 3, where both must come.
TEST_P(GuiRequestRowTest, SendsItsMessageWithItsLineAndLevel) {
  const RequestCase& c = GetParam();
  StartThread();
  std::string line = c.line ? std::string("[GUI] gui Ui msg : ") + c.line : "";
  // Below its level the line is missing, the message the same.
  for (int level : {c.level - 1, c.level}) {
    // A row with level 0 has no lower level to try, so it runs once.
    if (level < 0) continue;
    IPC_MESSAGE sent{};
    bool got = false;
    std::vector<std::string> lines = PostAt(c, level, &sent, &got);
    if (c.type == kNone) {
      EXPECT_FALSE(got) << Describe(sent);
    } else {
      ASSERT_TRUE(got) << "nothing sent at level " << level;
      IPC_MESSAGE want = Expected(c.type, c.sends, c.words);
      EXPECT_TRUE(SameMessage(sent, want)) << Describe(sent) << " instead of " << Describe(want);
    }
    EXPECT_TRUE(others_.empty()) << "one message a request";
    int request_lines = 0;
    // Counts the lines of handled requests except the marker's own, which the thread prints as
    // well. This catches a second line for the same request, which HasLine alone would let pass.
    for (const std::string& l : lines)
      if (l.find("gui Ui msg : ") != std::string::npos && l.find(GuiMsgIdName(Marker(c))) == std::string::npos)
        ++request_lines;
    if (!c.line || level < c.level) {
      EXPECT_EQ(request_lines, 0) << "at level " << level;
    } else {
      EXPECT_TRUE(HasLine(lines, line)) << line << " at level " << level;
      EXPECT_EQ(request_lines, 1);
    }
  }
  // The expected player messages have been taken out by now, so anything found here is a surplus
  // one.
  EXPECT_TRUE(QueueEmpty(IPC_MSG_TYPE_ROADPLAY));
  EXPECT_TRUE(QueueEmpty(IPC_MSG_TYPE_ROADREC));
  EXPECT_EQ(bbMemLiveBlocks(), blocks_);
}

INSTANTIATE_TEST_SUITE_P(Requests, GuiRequestRowTest, ::testing::ValuesIn(kRequests),
                         [](const ::testing::TestParamInfo<RequestCase>& info) {
                           // The id is the test's name, and gtest wants names to be unique, so an
                           // id can appear in the table just once.
                           return std::to_string(info.param.id);
                         });

// ---- Requests that send a stored setting ----

struct SettingCase {
  int id;
  int sends;
  // Saved before the thread starts, so that the value is in place when the request is handled.
  std::vector<std::pair<int, int>> store;  // setting id, value
  int32_t word;
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.id; }

// Request 304 packs three settings into one word, a byte for each. With LDWS 1, STOP_GO 0 and FCWS
// 1 the word is 0x010001; with just STOP_GO set it is 0x000100, so STOP_GO has the middle byte.
const SettingCase kSettings[] = {
    {300, 1032, {{SYSENV_ID_VOICE_RECORD, 1}}, 1},
    {301, 1033, {{SYSENV_ID_VOICE_MENT, 0}}, 0},
    {303, 1035, {{SYSENV_ID_EFFECT_SOUND, 0}}, 0},
    {304, 1036, {{SYSENV_ID_ADAS_LDWS, 1}, {SYSENV_ID_ADAS_STOP_GO, 0}, {SYSENV_ID_ADAS_FCWS, 1}}, 0x010001},
    {304, 1036, {{SYSENV_ID_ADAS_LDWS, 0}, {SYSENV_ID_ADAS_STOP_GO, 1}, {SYSENV_ID_ADAS_FCWS, 0}}, 0x000100},
    {306, 1038, {{SYSENV_ID_PIP_POSITION, 2}}, 2},
    {307, 1039, {{SYSENV_ID_PLAY_LIST_TYPE, 1}}, 1},
    {309, 1041, {{SYSENV_ID_PARK_OFF, 1}}, 1},
};

class GuiSettingRequestTest : public GuiRequestTest, public ::testing::WithParamInterface<SettingCase> {};

// The posted parameter is 7, a value no row expects. If the request passed its parameter on
// instead of reading the stored setting, every row would fail.
TEST_P(GuiSettingRequestTest, SendsTheStoredValueNotItsParameter) {
  const SettingCase& c = GetParam();
  for (auto [setting, value] : c.store) ASSERT_EQ(SaveSettingValue(setting, value), 1);
  StartThread();
  SetLevel(1);
  CaptureStdout out;
  GuiParamCommand(c.id, 7);
  Drain();
  ASSERT_EQ(others_.size(), 1u);
  IPC_MESSAGE want = Expected(IPC_MSG_TYPE_ROADCTL, c.sends, {c.word});
  // Adds the first data word to the failure text, because Describe leaves the data out.
  EXPECT_TRUE(SameMessage(others_[0], want)) << Describe(others_[0]) << " word " << IpcGetInt(others_[0], 0);
  // The line shows the word in decimal, so 0x010001 is expected as 65537 and 0x000100 as 256.
  std::string line = std::string("[GUI] gui Ui msg : ") + GuiMsgIdName(c.id) + " - " + std::to_string(c.word);
  EXPECT_TRUE(HasLine(Lines(out.Take()), line)) << line;
}

INSTANTIATE_TEST_SUITE_P(Settings, GuiSettingRequestTest, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<SettingCase>& info) {
                           // Request 304 stands in the table twice, so the index is added to keep
                           // the names apart: 304_3 and 304_4.
                           return std::to_string(info.param.id) + "_" + std::to_string(info.index);
                         });

// ---- Payload requests ----

ROADPLAY_ZOOM Zoom() {
  // The ten fields all hold different values, so two fields swapped on the way would show in the
  // message or in the line.
  ROADPLAY_ZOOM z{};
  z.step = 1;
  z.pip = 2;
  z.x = 10;
  z.y = 20;
  z.sw = 240;
  z.sh = 160;
  z.dw = 480;
  z.dh = 320;
  // These two are sent with the record but do not appear in the logged line.
  z.lw = 99;
  z.lh = 98;
  return z;
}

TEST_F(GuiRequestTest, ZoomRequestsLogTheirFieldsAndSendTheRecord) {
  StartThread();
  SetLevel(1);
  struct {
    int id;
    int sends;
    const char* name;
  } cases[] = {{369, 3016, "GUI_MSG_ID_UI_PLAYER_ZOOM"}, {370, 3017, "GUI_MSG_ID_UI_PLAYER_ZOOM_EXIT"}};
  for (const auto& c : cases) {
    CaptureStdout out;
    GuiZoomCommand(c.id, Zoom());
    IPC_MESSAGE sent;
    ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADPLAY, &sent));
    // The message can arrive before the test sees the line; after the marker's answer the request
    // is completely handled and its output can be taken.
    Drain();
    EXPECT_TRUE(SameMessage(sent, ExpectedRecord(IPC_MSG_TYPE_ROADPLAY, c.sends, Zoom()))) << Describe(sent);
    std::string line = std::string("[GUI] gui Ui msg : ") + c.name +
                       "(step:1,pip:2,x:10,y:20,sw:240,sh:160,dw:480,dh:320)";
    EXPECT_TRUE(HasLine(Lines(out.Take()), line)) << line;
  }
  EXPECT_EQ(bbMemLiveBlocks(), blocks_);
}

TEST_F(GuiRequestTest, ThumbnailAndCaptureSendTheirRecords) {
  StartThread();
  SetLevel(1);
  CaptureStdout out;
  ROADPLAY_INFO info = PlayInfo("/mnt/mmc/Normal/t.avi");
  // Posted without a poster, so the payload is built here. It must come from bbMemAlloc, as the
  // thread frees it, and its length goes along as a parameter; memcpy returns the new block, which
  // is passed on directly.
  SystemMessageSend(GUI_MSG_TYPE_UI, GUI_MSG_ID_UI_PLAYER_THUMB, 0, sizeof(info), memcpy(bbMemAlloc(sizeof(info)), &info, sizeof(info)));
  IPC_MESSAGE sent;
  ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADPLAY, &sent));
  EXPECT_TRUE(SameMessage(sent, ExpectedRecord(IPC_MSG_TYPE_ROADPLAY, IPC_MSG_ID_ROADPLAY_THUMBNAIL, info)));
  // Zeroed first, because the bytes behind the path's end are compared too.
  ROADPLAY_CAPTURE capture{};
  strcpy(capture.path, "/mnt/mmc/MyFolder/shot.jpg");
  GuiPlayCaptureCommand(GUI_MSG_ID_UI_PLAYER_CAPTURE, capture);
  ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADPLAY, &sent));
  EXPECT_TRUE(SameMessage(sent, ExpectedRecord(IPC_MSG_TYPE_ROADPLAY, IPC_MSG_ID_ROADPLAY_CAPTURE, capture)));
  Drain();
  std::vector<std::string> lines = Lines(out.Take());
  EXPECT_TRUE(HasLine(lines, "[GUI] gui Ui msg : GUI_MSG_ID_UI_PLAYER_THUMB"));
  EXPECT_TRUE(HasLine(lines, "[GUI] gui Ui msg : GUI_MSG_ID_UI_PLAYER_CAPTURE(/mnt/mmc/MyFolder/shot.jpg)"));
  EXPECT_EQ(bbMemLiveBlocks(), blocks_);
}

// Missing, unmeasured or short payloads are skipped, and freed.
TEST_F(GuiRequestTest, PayloadRequestsWithoutTheirWholeRecordSendNothing) {
  StartThread();
  SetLevel(3);
  CaptureStdout out;
  // Here there is no payload at all, and nothing to free.
  for (int id : {369, 370, 373, 374, 358}) GuiCommand(id);
  struct {
    int id;
    int length;
  } shorts[] = {{369, 39}, {370, 0}, {373, 379}, {374, 100}, {358, 40}, {358, 0}};
  // The block is 400 bytes long and so larger than any length stated in the list. What is tested
  // is the stated length: 39 is one byte short of the 40 that the zoom record takes, and 0 stands
  // for a payload nobody measured.
  for (const auto& s : shorts) SystemMessageSend(GUI_MSG_TYPE_UI, s.id, 0, s.length, bbMemAlloc(400));
  Drain();
  EXPECT_TRUE(others_.empty());
  EXPECT_TRUE(QueueEmpty(IPC_MSG_TYPE_ROADPLAY));
  std::string text = out.Take();
  EXPECT_EQ(CountLines(text, "[GUI] gui Ui msg : GUI_MSG_ID_UI_PLAYER_ZOOM: payload of 39 bytes, 40 needed; skipped"),
            1);
  // One line for each of the six payloads that were too short. The requests posted without a
  // payload do not give this line; request 358 has its own, checked next.
  EXPECT_EQ(CountLines(text, "needed; skipped"), 6) << text;
  EXPECT_EQ(CountLines(text, "GUI_MSG_ID_UI_PLAYER_PLAY without its record; skipped"), 1) << text;
  EXPECT_TRUE(boardtest::Calls(board_.root()).empty()) << "no player started";
  EXPECT_EQ(bbMemLiveBlocks(), blocks_);
}

TEST_F(GuiRequestTest, FileRemovalGoesToTheRecorderOnlyWithItsRecord) {
  StartThread();
  SetLevel(0);
  CaptureStdout out;
  GuiCommand(GUI_MSG_ID_UI_PLAY_FILE_REMOVE);
  // The length is exactly that of the full record, so a check of the length alone would let this
  // request through; the missing payload has to be noticed by itself.
  Gui2ParamCommand(GUI_MSG_ID_UI_PLAY_FILE_REMOVE, 0, 136);  // a length without a payload
  REMOVE_FILE_INFO info{};
  info.type = 1;
  info.ch = 0;
  strcpy(info.path, "/mnt/mmc/Normal/a.avi");
  GuiFileRemoveCommand(GUI_MSG_ID_UI_PLAY_FILE_REMOVE, &info);
  Drain();
  IPC_MESSAGE sent;
  ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADREC, &sent));
  EXPECT_TRUE(SameMessage(sent, ExpectedRecord(IPC_MSG_TYPE_ROADREC, IPC_MSG_ID_ROADREC_ENCODING_FILE_REMOVE, info)));
  EXPECT_EQ(sent.size, 136);
  EXPECT_TRUE(QueueEmpty(IPC_MSG_TYPE_ROADREC)) << "one 4053";
  std::string text = out.Take();
  // One for the bare request and one for the length without a payload, both already at level 0.
  EXPECT_EQ(CountLines(text, "[GUI] gui Ui msg : GUI_MSG_ID_UI_PLAY_FILE_REMOVE err"), 2) << text;
  EXPECT_EQ(CountLines(text, "[GUI] gui Ui msg : GUI_MSG_ID_UI_PLAY_FILE_REMOVE:/mnt/mmc/Normal/a.avi"), 1) << text;
  EXPECT_EQ(bbMemLiveBlocks(), blocks_);
}

TEST_F(GuiRequestTest, APayloadOnAPathThatSendsNothingIsFreed) {
  StartThread();
  for (int id : {271, 302, 354, 201, 359, 250}) SystemMessageSend(GUI_MSG_TYPE_UI, id, 0, 16, bbMemAlloc(16));
  Drain();
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, IPC_MSG_TYPE_ROADPLAY, 1) > 0) {
  }
  EXPECT_EQ(bbMemLiveBlocks(), blocks_);
}

// ---- Senders, posters and the thread's own lines ----

TEST_F(GuiRequestTest, SendersBuildTheirMessages) {
  SetLevel(3);
  CaptureStdout out;
  // The thread is not started in this test: the senders are called directly and write straight to
  // the queues. The argument 5 returns as the message's data word.
  EXPECT_EQ(GuiTimerCallback(5), 1);
  GuiIPCCommand(2094);
  IPC_MESSAGE m;
  // Both messages went to the same queue, so they are read in the order sent, the timer's first.
  ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADUI, &m));
  EXPECT_TRUE(SameMessage(m, Expected(IPC_MSG_TYPE_ROADUI, IPC_MSG_ID_ROADUI_TIMER, {5}))) << Describe(m);
  ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADUI, &m));
  EXPECT_TRUE(SameMessage(m, Expected(IPC_MSG_TYPE_ROADUI, 2094, {})));
  GuiSendAliveMsg();
  GuiAppIPC2ParamCommand(1015, 8, 9);
  ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADCTL, &m));
  EXPECT_TRUE(SameMessage(m, Expected(IPC_MSG_TYPE_ROADCTL, IPC_MSG_ID_ROADCTL_GUI_ALIVE, {})));
  ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADCTL, &m));
  EXPECT_TRUE(SameMessage(m, Expected(IPC_MSG_TYPE_ROADCTL, 1015, {8, 9})));
  GuiPlayerIPCParamCommand(3015, 12);
  ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADPLAY, &m));
  EXPECT_TRUE(SameMessage(m, Expected(IPC_MSG_TYPE_ROADPLAY, 3015, {12})));
  std::vector<std::string> lines = Lines(out.Take());
  for (const char* line : {"[GUI] IPC_MSG_TYPE_ROADUI - IPC_MSG_ID_ROADUI_TIMER : 5", "[GUI] IPC_MSG_TYPE_ROADUI - 2094",
                           "[GUI] IPC_MSG_TYPE_ROADCTL - 1127", "[GUI] IPC_MSG_TYPE_ROADCTL param - 1015, 8, 9",
                           "[GUI] IPC_MSG_TYPE_ROADPLAY param - 3015, 12"})
    EXPECT_TRUE(HasLine(lines, line)) << line;
}

TEST_F(GuiRequestTest, PostersLogAndTheSystemCommandGoesToTheMainLoop) {
  SetLevel(3);
  CaptureStdout out;
  // Without the thread nobody takes the requests out, so the test can read them as the posters
  // left them.
  GuiCommand(201);
  GuiParamCommand(305, 7);
  Gui2ParamCommand(250, 3, 4);
  GuiPlayCommand(358, PlayInfo("/mnt/mmc/Normal/a.avi"));
  GuiSystemCommand(GUI_MSG_ID_SYSTEM_EXIT);
  SYSTEM_MESSAGE m{};
  // Asks for the system type and gets the exit command, although four requests of the other type
  // were posted before it.
  ASSERT_GT(SystemMessageReceive(&m, GUI_MSG_TYPE_SYSTEM, 1), 0);
  EXPECT_EQ(m.id, GUI_MSG_ID_SYSTEM_EXIT);
  EXPECT_EQ(m.payload, nullptr);
  std::vector<int> ids;
  while (SystemMessageReceive(&m, GUI_MSG_TYPE_UI, 1) > 0) {
    ids.push_back(m.id);
    if (m.id == 358) {
      // The second parameter carries the payload's length, here the 380 bytes of ROADPLAY_INFO.
      // The thread relies on it to tell a whole record from a short one.
      EXPECT_EQ(m.param2, 380);
    }
    // Whoever receives a message owns its payload. With no thread running that is the test, and
    // without this the block count at the end would not match.
    if (m.payload) bbMemFree(m.payload);
  }
  EXPECT_EQ(ids, (std::vector<int>{201, 305, 250, 358}));
  std::vector<std::string> lines = Lines(out.Take());
  for (const char* line : {"[GUI] GUI_MSG_TYPE_UI - 201", "[GUI] GUI_MSG_TYPE_UI param - 305, 7",
                           "[GUI] GUI_MSG_TYPE_UI param - 250, 3, 4", "[GUI] GUI_MSG_TYPE_UI play - 358",
                           "[GUI] GUI_MSG_TYPE_SYSTEM - 101"})
    EXPECT_TRUE(HasLine(lines, line)) << line;
  EXPECT_EQ(bbMemLiveBlocks(), blocks_);
}

TEST_F(GuiRequestTest, TheThreadClearsThePlayerStateAndLogsItsStartAndStop) {
  SetLevel(0);
  // Capturing begins before the thread starts, or its first line would be missed.
  CaptureStdout out;
  StartThread();
  Drain();
  // Stopped here and not just in TearDown, so that the closing line is printed before the output
  // is taken.
  GuiRequestThreadStop();
  EXPECT_EQ(guitest::MissingInOrder(Lines(out.Take()), {"[GUI] run Gui Ui Thread", "[GUI] stand-in GuiPlayerInit",
                                                        "[GUI] stop Gui Ui Thread"}),
            "");
}

// ---- The play request ----

TEST_F(GuiRequestTest, APlayRequestGoesToTheRunningPlayer) {
  peers_.push_back(boardtest::StartPeer(board_.root(), "roadplay"));
  ASSERT_GT(AppIsRunning("roadplay"), 0);
  StartThread();
  SetLevel(1);
  CaptureStdout out;
  // Back to back, before the thread takes the first: both arrive as posted.
  ROADPLAY_INFO first = PlayInfo("/mnt/mmc/Normal/a.avi", "/mnt/mmc/Normal/b.avi");
  // Fields beyond the paths are filled as well, so the comparison shows that the whole record
  // travels and not just the file names.
  first.playTime = 12345;
  first.zoom = Zoom();
  ROADPLAY_INFO second = PlayInfo("/mnt/mmc/Event/c.avi");
  GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, first);
  GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, second);
  IPC_MESSAGE sent;
  ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADPLAY, &sent));
  EXPECT_TRUE(SameMessage(sent, ExpectedRecord(IPC_MSG_TYPE_ROADPLAY, IPC_MSG_ID_ROADPLAY_PLAY, first)));
  EXPECT_EQ(sent.size, 380);
  ASSERT_TRUE(Next(IPC_MSG_TYPE_ROADPLAY, &sent));
  EXPECT_TRUE(SameMessage(sent, ExpectedRecord(IPC_MSG_TYPE_ROADPLAY, IPC_MSG_ID_ROADPLAY_PLAY, second)));
  Drain();
  EXPECT_EQ(CountLines(out.Take(), "[GUI] gui Ui msg : GUI_MSG_ID_UI_PLAYER_PLAY:380"), 2);
  // With a player running, the request goes out as a message and the program is not launched
  // again.
  EXPECT_TRUE(boardtest::Calls(board_.root()).empty()) << "no start";
  EXPECT_EQ(bbMemLiveBlocks(), blocks_);
}

struct StartCase {
  const char* name;
  const char* program_path;  // the GUI's own argv[0]
  ROADPLAY_INFO info;
  // The text expected after -f: the paths that are not empty, joined by commas. "first", "" and
  // "third" give "first,third".
  std::string list;
  const char* line_dir;  // the directory as the logged line shows it
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

StartCase Start(const char* name, const char* program, ROADPLAY_INFO info, std::string list, const char* dir) {
  return {name, program, info, std::move(list), dir};
}

class GuiPlayerStartTest : public GuiRequestTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(GuiPlayerStartTest, StartsThePlayerWithTheRequestOnItsCommandLine) {
  const StartCase& c = GetParam();
  // Replaces the path set in SetUp before the thread starts, since the player's directory is
  // derived from the GUI's own path.
  SetCurrPath(c.program_path);
  // The player is installed but not running, which is what makes the request start it.
  boardtest::InstallStandin(board_.root(), "roadplay");
  StartThread();
  SetLevel(0);
  CaptureStdout out;
  GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, c.info);
  // The command ends with "&", so the player runs in the background. Its call has to be waited
  // for; the marker's answer would not show that the program has run.
  ASSERT_TRUE(boardtest::WaitForCalls(board_.root(), "roadplay", 1)) << out.Peek();
  Drain();
  std::vector<sim::Call> calls = boardtest::Calls(board_.root(), "roadplay");
  ASSERT_EQ(calls.size(), 1u);
  // The 1 and the 2 are the speed and the type from PlayInfo; the zeros are the fields it leaves
  // untouched.
  std::vector<std::string> want{"/mnt/blackbox/bin/roadplay", "-f" + c.list, "-s1", "-z0", "-x0", "-y0",
                                "-w0", "-h0", "-d0", "-e0", "-c2"};
  EXPECT_EQ(calls[0].argv, want);
  std::string line = std::string("[GUI] ") + c.line_dir + "roadplay -f" + c.list +
                     " -s1 -z0 -x0 -y0 -w0 -h0 -d0 -e0 -c2 &";
  EXPECT_TRUE(HasLine(Lines(out.Take()), line)) << line;
  // The new player already has the request on its command line. A message on top of that would
  // make it play the same request twice.
  EXPECT_TRUE(QueueEmpty(IPC_MSG_TYPE_ROADPLAY)) << "no 3005";
  EXPECT_EQ(bbMemLiveBlocks(), blocks_);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, GuiPlayerStartTest,
    ::testing::Values(
        Start("OneFile", "/mnt/blackbox/bin/roadui", PlayInfo("/mnt/mmc/Normal/a.avi"), "/mnt/mmc/Normal/a.avi",
              "/mnt/blackbox/bin/"),
        Start("TwoFiles", "/mnt/blackbox/bin/roadui", PlayInfo("/mnt/mmc/Normal/a.avi", "/mnt/mmc/Normal/b.avi"),
              "/mnt/mmc/Normal/a.avi,/mnt/mmc/Normal/b.avi", "/mnt/blackbox/bin/"),
        Start("SecondEmptyThirdSet", "/mnt/blackbox/bin/roadui", PlayInfo("first", "", "third"), "first,third",
              "/mnt/blackbox/bin/"),
        // Started by its bare name: the directory ends with "/", the line
        // shows it doubled, the program is the same file.
        Start("BareProgramName", "roadui", PlayInfo("/mnt/mmc/Normal/a.avi"), "/mnt/mmc/Normal/a.avi",
              "/mnt/blackbox/bin//")),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Paths the comma list cannot carry start nothing; the next good request
// starts the player.
TEST_F(GuiRequestTest, PathsThatTheListCannotCarryAreRefused) {
  boardtest::InstallStandin(board_.root(), "roadplay");
  StartThread();
  SetLevel(0);
  CaptureStdout out;
  // In the list the comma separates files, so this one path would be read as two.
  GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, PlayInfo("/mnt/mmc/Normal/a,b.avi"));
  ROADPLAY_INFO unterminated = PlayInfo("/mnt/mmc/Normal/a.avi");
  // Fills all 64 bytes of the second path and leaves no room for a terminator. PlayInfo cannot
  // produce this, as it keeps the last byte zero.
  memset(unterminated.filePath[1], 'x', kPlayerPathSize);
  GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, unterminated);
  // An empty first path is refused, whereas an empty second one is merely left out of the list.
  GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, PlayInfo(""));
  // Shows that the thread goes on after refusals. It also gives the test something to wait for,
  // since the refused requests produce no call.
  GuiPlayCommand(GUI_MSG_ID_UI_PLAYER_PLAY, PlayInfo("/mnt/mmc/Normal/good.avi"));
  ASSERT_TRUE(boardtest::WaitForCalls(board_.root(), "roadplay", 1));
  Drain();
  std::vector<sim::Call> calls = boardtest::Calls(board_.root(), "roadplay");
  // Requests are handled in the order posted, so a single call with the good path means the three
  // before it started nothing.
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_GE(calls[0].argv.size(), 2u);
  EXPECT_EQ(calls[0].argv[1], "-f/mnt/mmc/Normal/good.avi");
  std::string text = out.Take();
  EXPECT_EQ(CountLines(text, "holds a \",\"; not played"), 1) << text;
  EXPECT_EQ(CountLines(text, "is not terminated within 64 bytes; not played"), 1) << text;
  EXPECT_EQ(CountLines(text, "no first path; not played"), 1) << text;
  EXPECT_EQ(bbMemLiveBlocks(), blocks_);
}

TEST(GuiMsgIds, NamesComeFromTheTable) {
  EXPECT_STREQ(GuiMsgIdName(311), "GUI_MSG_ID_UI_ENTER_SETTING");
  EXPECT_STREQ(GuiMsgIdName(417), "GUI_MSG_ID_UI_LCD_ON_OFF_TEST");
  // An id outside the table still gives a usable string and not a null pointer, which matters here
  // because tests build std::string from the result.
  EXPECT_STREQ(GuiMsgIdName(271), "GUI_MSG_ID_UNKNOWN");
  EXPECT_FALSE(GuiMsgIdKnown(302));
  EXPECT_TRUE(GuiMsgIdKnown(GUI_MSG_ID_UI_PLAYER_PLAY));
}

}  // namespace

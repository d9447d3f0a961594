// Drive and park start and stop requests, the restart after an error and the
// GUI's mode changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler_fixture.h"
#include "roadctl/app_record.h"

namespace {

using ctltest::HandlerTest;
using ctltest::Posted;

class RecordRequestsTest : public HandlerTest {
 protected:
  void SetUp() override {
    // This function hides the base class's SetUp, so it has to call it by name, and do so first:
    // the peer is started on the harness that the base sets up.
    HandlerTest::SetUp();
    // A running roadrec: a start sends its command without starting one.
    ASSERT_GT(h_.board().StartPeer("roadrec"), 0);
  }
};

// One row gives the request and the state it meets, then what must follow. The expected mute
// applies to accepted starts only, as a refused one leaves the record's value alone.
struct StartCase {
  int32_t request;
  int32_t param;  // start type
  int mode;
  int recordStatus;
  // What follows:
  int32_t command;  // 0: nothing sent
  int mute;
  std::vector<int> prompts;
  int newMode;
};

TEST_F(RecordRequestsTest, StartsFollowModeAndRecordingState) {
  // A start is refused when recording already runs in the mode asked for, and passes when it runs
  // in the other one. So 265 is sent from park while recording, with 4003 and mute 1, but refused
  // in drive with prompt 4. Start type 0 gives 4001 in both directions.
  const StartCase cases[] = {
      {263, 0, 0, 0, 4001, 0, {}, 0},
      {264, 1, 0, 0, 4003, 0, {}, 0},
      {265, 1, 1, 1, 4003, 1, {}, 0},  // park to drive while recording
      {263, 2, 1, 0, 4003, 0, {}, 0},
      {263, 1, 0, 1, 0, 0, {4}, 0},    // already recording in drive
      {265, 1, 0, 1, 0, 0, {4}, 0},
      {269, 1, 0, 1, 4004, 0, {}, 1},  // drive to park while recording
      {270, 0, 1, 0, 4001, 0, {}, 1},
      {271, 1, 0, 0, 4004, 1, {}, 1},
      {269, 1, 1, 1, 0, 0, {5}, 1},    // already recording in park
      {271, 1, 1, 1, 0, 0, {}, 1},     // silently
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + "(" + std::to_string(c.param) + ") in mode " +
                 std::to_string(c.mode) + ", recording " + std::to_string(c.recordStatus));
    h_.Info().recordMode = c.mode;
    h_.Info().recordStatus = c.recordStatus;
    // Event status, alarm and mute get non-zero markers, so the test can tell both outcomes apart:
    // an accepted start clears or replaces them, a refused one must leave 2, 1 and 9 in place.
    h_.Info().eventStatus = 2;
    h_.Info().adasAlarm = 1;
    h_.Record().returnMute = 9;
    Clear();
    Handle(c.request, c.param);
    const bool started = c.command != 0;
    EXPECT_EQ(RecorderIds(), started ? std::vector<int32_t>{c.command} : std::vector<int32_t>{});
    EXPECT_EQ(h_.Prompts(), c.prompts);
    EXPECT_EQ(h_.Info().recordMode, c.newMode);
    // The status turns to 1 with the request itself, before the recorder reports anything. A
    // second request for the same mode is therefore refused at once.
    EXPECT_EQ(h_.Info().recordStatus, started ? 1 : c.recordStatus);
    EXPECT_EQ(h_.Info().eventStatus, started ? 0 : 2);
    EXPECT_EQ(h_.Info().adasAlarm, started ? 0 : 1);
    EXPECT_EQ(h_.Record().returnMute, started ? c.mute : 9);
    const char* name = c.request <= 265 ? "DRIVE" : "PARK";
    EXPECT_TRUE(Logged("[APP] app Ui msg : APP_MSG_ID_UI_" + std::string(name) + "_START(param:" +
                       std::to_string(c.param) + ")\n"));
    if (!started) {
      EXPECT_TRUE(Logged(std::string("[APP] [ERROR] Already ") + (c.mode ? "park" : "drive") + " record is started. " +
                         (c.mode ? "park" : "drive") + " record start reqeust is cancel.\n"));
    }
  }
}

// 262: a plain start with a non-zero mute (no start prompts) and fresh status words.
TEST_F(RecordRequestsTest, ErrorRestartStartsWithoutPrompts) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    h_.Info().recordMode = mode;
    h_.Info().recordStatus = 0;
    h_.Info().eventStatus = 1;
    h_.Info().adasAlarm = 2;
    Clear();
    Handle(APP_MSG_ID_UI_RECORD_ERROR_RESTART);
    // Both modes use the same plain start command and keep their mode. The recorder learns of the
    // silent restart through returnMute in the record, not through a command of its own.
    EXPECT_EQ(RecorderIds(), std::vector<int32_t>{4001});
    EXPECT_EQ(h_.Record().returnMute, 16);
    EXPECT_EQ(h_.Info().recordStatus, 1);
    EXPECT_EQ(h_.Info().eventStatus, 0);
    EXPECT_EQ(h_.Info().adasAlarm, 0);
    EXPECT_EQ(h_.Info().recordMode, mode);
    EXPECT_TRUE(h_.Prompts().empty());
    EXPECT_TRUE(Logged("[APP] [ERROR] Recording will be restarted. Some problem is detected.\n"));
  }
}

struct StopCase {
  int32_t request;
  int mode;
  int recordStatus;
  int type;  // the stop type, -1 for no stop
  std::vector<int> prompts;
  const char* error;
};

TEST_F(RecordRequestsTest, StopsCarryTheirTypeAndStopPrompt) {
  // The requests come in pairs that stop alike and differ in prompt 6: 267 and 268 with type 2,
  // 275 and 276 with type 5. The refusal text follows the request and not the mode, so 268 speaks
  // of the drive record even in mode 1.
  const StopCase cases[] = {
      {267, 0, 1, 2, {6}, ""},
      {268, 0, 1, 2, {}, ""},  // entering the settings: no stop prompt
      {275, 1, 1, 5, {6}, ""},
      {276, 1, 1, 5, {}, ""},
      {267, 0, 0, -1, {}, "[ERROR] Already drive record is stopped. drive record stop reqeust is cancel.\n"},
      {268, 1, 0, -1, {}, "[ERROR] Already drive record is stopped."},
      {275, 1, 0, -1, {}, "[ERROR] Already record is stopped. park record stop reqeust is cancel.\n"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + " recording " + std::to_string(c.recordStatus));
    h_.Info().recordMode = c.mode;
    h_.Info().recordStatus = c.recordStatus;
    // Put back before each row, so that the -1 expected for a refused stop is not a leftover and a
    // type from the row before cannot pass as a new one.
    h_.State().StopRequestType = APP_STOP_NONE;
    Clear();
    Handle(c.request);
    EXPECT_EQ(h_.State().StopRequestType, c.type);
    // The command is the same for all stop types. The type stays behind in StopRequestType, where
    // the handling of the recorder's stop report finds it.
    EXPECT_EQ(RecorderIds(), c.type < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{4002});
    EXPECT_EQ(h_.Prompts(), c.prompts);
    EXPECT_EQ(h_.Info().recordStatus, 0);
    if (*c.error) {
      EXPECT_TRUE(Logged(std::string("[APP] ") + c.error));
    }
  }
}

// The GUI's requests go on as the request of the current mode.
TEST_F(RecordRequestsTest, GuiRequestsRepostByMode) {
  struct Case {
    int32_t request;
    int mode;
    int32_t posted;
  } cases[] = {
      {260, 0, 263}, {260, 1, 269}, {261, 0, 267}, {261, 1, 275},
      {266, 0, 236}, {266, 1, 236}, {272, 0, 237}, {272, 1, 237},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + " in mode " + std::to_string(c.mode));
    Recording(c.mode);
    Clear();
    Handle(c.request);
    // The handler posts and does nothing more: no command goes out, and mode and status stay as
    // they were. 260 and 261 depend on the mode, so 261 becomes 267 in drive and 275 in park,
    // while 266 and 272 give the same post in both.
    EXPECT_EQ(Posts(), (std::vector<Posted>{{c.posted, 0, 0, false}}));
    EXPECT_TRUE(RecorderIds().empty());
    EXPECT_EQ(h_.Info().recordMode, c.mode);
    EXPECT_EQ(h_.Info().recordStatus, 1);
  }
}

TEST_F(RecordRequestsTest, ParkNoticesOnlyLog) {
  Recording(1);
  Handle(APP_MSG_ID_UI_PARK_START_NOTI, 7);
  Handle(APP_MSG_ID_UI_PARK_SAVE_START);
  EXPECT_TRUE(Logged("[APP] app Ui msg : APP_MSG_ID_UI_PARK_START_NOTI(param:7)\n"));
  EXPECT_TRUE(Logged("[APP] app Ui msg : APP_MSG_ID_UI_PARK_SAVE_START\n"));
  EXPECT_TRUE(Posts().empty());
  EXPECT_TRUE(RecorderIds().empty());
  // An empty call list is the strong part of this test: no driver or service double was touched,
  // so the two notices have no effect beyond their log lines.
  EXPECT_TRUE(h_.Calls().All().empty());
}

}  // namespace

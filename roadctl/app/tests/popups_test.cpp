// The GUI's sounds and answers (402-414) and the sensor error reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler_fixture.h"
#include "roadctl/app.h"
#include "roadctl/app_timers.h"

namespace {

using ctltest::HandlerTest;
using ctltest::Posted;

class PopupsTest : public HandlerTest {
 protected:
  // The index 0 is a hit on the very first call, so the test must be for 0 or above and not for a
  // nonzero value.
  bool Called(const std::string& call) { return h_.Calls().Find(call) >= 0; }
};

TEST_F(PopupsTest, SoundsPlayTheirPrompts) {
  // One sound message: upgrade is the start mode, playing the prompt id that CAudio::GetPlayID
  // reports. Message 403 shows why it matters: with 61 already playing it neither deletes nor
  // starts anything, with -1 it does both.
  struct Case {
    int32_t id;
    int upgrade;
    int playing;
    std::vector<int> prompts;
    std::vector<std::string> deletes;
  } cases[] = {
      {402, 0, -1, {52}, {}},        {402, 1, -1, {259}, {}},
      {403, 0, -1, {61}, {"AppDeleteAllWav(61)"}}, {403, 0, 61, {}, {}},
      {404, 0, -1, {61, 96}, {}},    {405, 0, -1, {95}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " upgrade " + std::to_string(c.upgrade) + " playing " +
                 std::to_string(c.playing));
    // The upgrade mode changes the prompt of 402 from 52 to 259, so it has to be set before the
    // message is handled.
    AppSetStartModes(0, c.upgrade);
    Clear();
    // Drops the play id of the case before, so that the answer set next is the one in force.
    h_.Calls().ClearAnswers();
    h_.Calls().Answer("CAudio::GetPlayID", c.playing);
    Handle(c.id);
    EXPECT_EQ(h_.Prompts(), c.prompts);
    EXPECT_EQ(h_.Calls().Of("AppDeleteAllWav("), c.deletes);
  }
  AppSetStartModes(0, 0);
}

// The first report logs, plays prompt 33, sets LED mode 29, stops the recording and its timers.
// The second one in the same run just logs.
TEST_F(PopupsTest, FrontSensorErrorOncePerRun) {
  Recording(0);
  // The three timers are started so that their absence after the report shows the handler removed
  // them.
  for (int t : {9, 10, 11}) StartTimer(t, 60000);
  Clear();
  Handle(APP_MSG_ID_UI_FRONT_SENSOR_ERROR, 3);
  EXPECT_TRUE(Logged(" FRONT-SENSOR ERROR(3) \n"));
  EXPECT_EQ(h_.Prompts(), std::vector<int>{33});
  EXPECT_EQ(h_.LedModes(), std::vector<int>{29});
  EXPECT_EQ(h_.Info().recordStatus, 0);
  EXPECT_EQ(h_.Timers().count(9) + h_.Timers().count(10) + h_.Timers().count(11), 0u);
  // Recording is switched on again so that a second stop would be visible; the status must still
  // be 1 at the end.
  Recording(0);
  Clear();
  Handle(APP_MSG_ID_UI_FRONT_SENSOR_ERROR, 3);
  EXPECT_TRUE(Logged("already FRONT-SENSOR ERROR is occurred.\n"));
  EXPECT_TRUE(h_.Prompts().empty());
  EXPECT_TRUE(h_.LedModes().empty());
  EXPECT_EQ(h_.Info().recordStatus, 1);
}

// Unlike the front sensor's error, this one leaves the recording running, after the first report
// as well as after the second.
TEST_F(PopupsTest, RearSensorErrorOnlyLogs) {
  Recording(0);
  Handle(APP_MSG_ID_UI_REAR_SENSOR_ERROR, 4);
  EXPECT_TRUE(Logged(" REAR-SENSOR ERROR(4) \n"));
  Clear();
  Handle(APP_MSG_ID_UI_REAR_SENSOR_ERROR, 4);
  EXPECT_TRUE(Logged("already REAR-SENSOR ERROR is occurred.\n"));
  EXPECT_TRUE(h_.Prompts().empty());
  EXPECT_EQ(h_.Info().recordStatus, 1);
}

// Answers that close with a reset wait a second first.
struct ResetCase {
  // An answer message and its outcome: the subtype is the one handed to the power-off with command
  // 7, and cardFaulty tells whether the card's status must be set to 2 on the way.
  int32_t id;
  int32_t button;
  int subtype;
  bool cardFaulty;
};

// PopupsTest already brings the gtest base class, so just the parameter interface is added;
// TestWithParam would bring that base in a second time.
class AnswerResetTest : public PopupsTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(AnswerResetTest, WaitsAndResets) {
  const ResetCase& c = GetParam();
  h_.Post(c.id, c.button);
  // A result of 2 must be asserted first, because the command and subtype checked below belong to
  // a run that ended that way.
  ASSERT_EQ(h_.RunOne(), 2);
  EXPECT_EQ(h_.result().command, 7);
  EXPECT_EQ(h_.result().subtype, c.subtype);
  EXPECT_TRUE(Called("Pause(1000)"));
  // Comparing two truth values checks both directions: the call must be there for 410 and must be
  // absent for 408, 411 and 412.
  EXPECT_EQ(Called("CSDcard::SetSDStatus(0, 2)"), c.cardFaulty);
  EXPECT_TRUE(RecorderIds().empty());
}

// The message id becomes the name of the test, for example WaitsAndResets/408. gtest needs unique
// names, so an id can stand in this list just once.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerResetTest,
                         ::testing::Values(ResetCase{408, 0, 0, false}, ResetCase{410, 0, 0, true},
                                           ResetCase{411, 0, 11, false}, ResetCase{412, 0, 0, false}),
                         [](const ::testing::TestParamInfo<ResetCase>& i) { return std::to_string(i.param.id); });

TEST_F(PopupsTest, OneChannelAnswerStartsRecording) {
  ASSERT_GT(h_.board().StartPeer("roadrec"), 0);
  // The alarm and the event status start at nonzero values, so the zeros below prove that the
  // start of the recording resets them.
  h_.Info().adasAlarm = 2;
  h_.Info().eventStatus = 1;
  Handle(APP_MSG_ID_UI_1CH_RECORD_CHECK_POPUP, 1);
  EXPECT_EQ(h_.Info().recordStatus, 1);
  EXPECT_EQ(h_.Info().adasAlarm, 0);
  EXPECT_EQ(h_.Info().eventStatus, 0);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{4001});
}

TEST_F(PopupsTest, AnswersThatPost) {
  // The kind is logged in hexadecimal without a prefix and travels as the first value of message
  // 218.
  h_.State().firmwareImageKind = 0x1b;
  Handle(APP_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP);
  EXPECT_TRUE(Logged("<<< Firmware-Upgrade:1b >>>\n"));
  EXPECT_EQ(Posts(), (std::vector<Posted>{{218, 0x1b, 0, false}}));
  Handle(APP_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP, 1);
  // The list holds just the newest message although nothing was cleared in between, so reading the
  // posts also takes them.
  EXPECT_EQ(Posts(), (std::vector<Posted>{{209, 0, 0, false}}));
  Handle(APP_MSG_ID_UI_CALIBRATION_DONE_RECORD_START);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{260, 0, 0, false}}));
  Clear();
  Handle(APP_MSG_ID_UI_CALIBRATION_DONE);
  EXPECT_TRUE(Called("CSDcard::Notification()"));
  EXPECT_FALSE(h_.ended());
}

}  // namespace

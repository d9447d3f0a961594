// The event rules: which impact, motion and manual event may start in which
// state, what it sends to roadrec, which prompt it gives and what it counts
// for the park-event report; the snapshot; the ends of the events; the last
// recording of a heat power-off.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handler_fixture.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/record_config.h"
#include "roadctl/app_record.h"

namespace {

using ctltest::HandlerTest;
using ctltest::Posted;

// Event enables of the record, as bits.
enum : int {
  kImpact = 1,
  kMotion = 2,
  kManual = 4,
  kSnapshot = 8,
  kAll = 15,
};

constexpr int32_t kNone = 0;

class EventRulesTest : public HandlerTest {
 protected:
  void Enable(int bits) {
    SD_RATIO& r = h_.Record().sdRatio[0];
    r.evtEnable = (bits & kImpact) ? 1 : 0;
    r.parkEnable = (bits & kMotion) ? 1 : 0;
    r.userEnable = (bits & kManual) ? 1 : 0;
    r.ujpegEnable = (bits & kSnapshot) ? 1 : 0;
  }

  // The "[APP] " line that begins with text, or "" when none.
  std::string LineStarting(const std::string& text) {
    std::string log = h_.Log();
    size_t at = log.find("[APP] " + text);
    if (at == std::string::npos) return "";
    return log.substr(at + 6, log.find('\n', at) - at - 6);
  }
};

// ---- The rule table of the three event requests ----

struct Rule {
  const char* name;
  int32_t request;  // 283 impact, 289 motion, 277 manual
  int mode;
  int recordStatus;
  int eventStatus;
  int hot;
  int eventsDisabled;
  int enables;
  int timelapse;
  // What follows:
  int newEventStatus;
  int32_t command;  // to roadrec, kNone for none
  std::vector<int> prompts;
  int gsensorCount;  // the running park counters, both 0 before
  int motionCount;
  const char* line;  // the beginning of the rule's log line ("" for none)
};

TEST_F(EventRulesTest, EachRequestFollowsItsRules) {
  const Rule rules[] = {
      // Impact.
      {"impact in drive", 283, 0, 1, 0, 0, 0, kAll, 0, 1, 4025, {47}, 0, 0, ""},
      {"impact in park is counted", 283, 1, 1, 0, 0, 0, kAll, 0, 1, 4025, {47}, 1, 0,
       "[Park Event] GSENSOR:1, motion:0"},
      {"impact during motion", 283, 1, 1, 2, 0, 0, kAll, 0, 1, 4029, {47}, 1, 0,
       "[WARNING] Gsensor event is occurred During Motion event."},
      {"impact during impact", 283, 0, 1, 1, 0, 0, kAll, 0, 1, kNone, {}, 0, 0,
       "[ERROR] Already event(1) record is started. gsensor"},
      {"impact during manual", 283, 1, 1, 3, 0, 0, kAll, 0, 3, kNone, {}, 0, 0,
       "[ERROR] Already event(3) record is started. gsensor"},
      {"impact while stopped wins over every other refusal", 283, 0, 0, 1, 1, 1, 0, 0, 1, kNone, {}, 0, 0,
       "[ERROR] Already record is stopped. gsensor"},
      {"impact, running event before the option", 283, 0, 1, 3, 1, 1, 0, 0, 3, kNone, {}, 0, 0,
       "[ERROR] Already event(3)"},
      {"impact with events disabled", 283, 1, 1, 0, 1, 1, 0, 0, 0, kNone, {}, 0, 0,
       "[ERROR] Gsensor & Motion event is protected."},
      {"impact not enabled", 283, 0, 1, 0, 1, 0, kAll & ~kImpact, 0, 0, kNone, {}, 0, 0,
       "[ERROR] Event is disable. gsensor"},
      {"impact in a heat power-off", 283, 1, 1, 0, 1, 0, kAll, 0, 0, kNone, {}, 0, 0,
       "[ERROR] High temp power off. gsensor"},
      {"impact in time-lapse parking", 283, 1, 1, 0, 0, 0, kAll, 1, 1, 4025, {47}, 1, 0, "[Park Event] GSENSOR:1"},
      // Motion.
      {"motion in park", 289, 1, 1, 0, 0, 0, kAll, 0, 2, 4027, {47}, 0, 1, "[Park Event] gsensor:0, MOTION:1"},
      {"motion from the recorder's report id", 291, 1, 1, 0, 0, 0, kAll, 0, 2, 4027, {47}, 0, 1, "[Park Event]"},
      {"motion with events disabled", 290, 1, 1, 0, 0, 1, kAll, 0, 2, 4027, {47}, 0, 1, "[Park Event]"},
      {"motion during impact", 289, 1, 1, 1, 0, 0, kAll, 0, 1, kNone, {}, 0, 0,
       "[ERROR] Already event(1) record is started. motion"},
      {"motion during motion", 289, 1, 1, 2, 0, 0, kAll, 0, 2, kNone, {}, 0, 0, "[ERROR] Already event(2)"},
      {"motion during manual", 289, 1, 1, 3, 0, 0, kAll, 0, 3, kNone, {}, 0, 0, "[ERROR] Already event(3)"},
      {"motion while stopped wins", 289, 0, 0, 2, 1, 0, 0, 1, 2, kNone, {}, 0, 0,
       "[ERROR] Already record is stopped. motion"},
      {"motion in drive", 289, 0, 1, 0, 0, 0, kAll, 0, 0, kNone, {}, 0, 0, "[ERROR] Record mode is Drive."},
      {"motion in drive, before time-lapse and enables", 289, 0, 1, 0, 1, 0, 0, 1, 0, kNone, {}, 0, 0,
       "[ERROR] Record mode is Drive."},
      {"motion in time-lapse parking", 289, 1, 1, 0, 1, 0, 0, 1, 0, kNone, {}, 0, 0,
       "[ERROR] Motion event start error. Timelapse don't support motion(1)."},
      {"motion not enabled", 289, 1, 1, 0, 1, 0, kAll & ~kMotion, 0, 0, kNone, {}, 0, 0,
       "[ERROR] Park is disable."},
      {"motion in a heat power-off", 289, 1, 1, 0, 1, 0, kAll, 0, 0, kNone, {}, 0, 0,
       "[ERROR] High temp power off. motion"},
      // Manual.
      {"manual in drive", 277, 0, 1, 0, 0, 0, kAll, 0, 3, 4026, {57}, 0, 0, ""},
      {"manual during impact", 278, 0, 1, 1, 0, 0, kAll, 0, 3, 4030, {57}, 0, 0, ""},
      {"manual during motion", 277, 1, 1, 2, 0, 0, kAll, 0, 3, 4030, {57}, 0, 0, ""},
      {"manual in a heat power-off, with events disabled", 277, 1, 1, 0, 1, 1, kAll, 0, 3, 4026, {57}, 0, 0, ""},
      {"second manual", 277, 0, 1, 3, 0, 0, kAll, 0, 3, kNone, {59}, 0, 0,
       "[ERROR] Already manual event(3) record is started."},
      {"manual while stopped", 277, 1, 0, 3, 0, 0, 0, 0, 3, kNone, {51}, 0, 0,
       "[ERROR] Already record is stopped. manual"},
      {"manual not enabled", 277, 0, 1, 0, 0, 0, kAll & ~kManual, 0, 0, kNone, {}, 0, 0,
       "[ERROR] Manual is disable."},
  };
  for (const Rule& r : rules) {
    SCOPED_TRACE(r.name);
    h_.Info().recordMode = r.mode;
    h_.Info().recordStatus = r.recordStatus;
    h_.Info().eventStatus = r.eventStatus;
    h_.Info().hotPowerOff = static_cast<uint8_t>(r.hot);
    h_.State().options.eventsDisabled = r.eventsDisabled;
    h_.State().parkEventGsensor = 0;
    h_.State().parkEventMotion = 0;
    Enable(r.enables);
    h_.Record().timelapse.timelapsePark = static_cast<uint8_t>(r.timelapse);
    ROADCTL_INFO before = h_.Info();
    Clear();

    Handle(r.request);
    EXPECT_EQ(h_.Info().eventStatus, r.newEventStatus);
    EXPECT_EQ(RecorderIds(), r.command == kNone ? std::vector<int32_t>{} : std::vector<int32_t>{r.command});
    EXPECT_EQ(h_.Prompts(), r.prompts);
    EXPECT_EQ(h_.State().parkEventGsensor, r.gsensorCount);
    EXPECT_EQ(h_.State().parkEventMotion, r.motionCount);
    if (*r.line) {
      EXPECT_NE(LineStarting(r.line), "") << h_.Log();
    }
    EXPECT_TRUE(Posts().empty());
    if (r.command == kNone) {
      // A refusal changes nothing but the log (and the manual prompt).
      EXPECT_EQ(memcmp(&before, &h_.Info(), sizeof(before)), 0);
      EXPECT_TRUE(h_.LedModes().empty());
    }
  }
}

// The LED of each event start: impact 8, motion 12, manual 10.
TEST_F(EventRulesTest, AcceptedEventsSetTheirLed) {
  struct Case {
    int32_t request;
    int eventStatus;
    int led;
  } cases[] = {{283, 0, 8}, {283, 2, 8}, {289, 0, 12}, {277, 0, 10}, {277, 1, 10}};
  Enable(kAll);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Recording(1);
    h_.Info().eventStatus = c.eventStatus;
    Clear();
    Handle(c.request);
    EXPECT_EQ(h_.LedModes(), std::vector<int>{c.led});
  }
}

// A second manual request while prompt 59 plays leaves the prompt alone;
// otherwise its queued copies are removed before it is played again.
TEST_F(EventRulesTest, SecondManualRepeatsDuringManualOnlyWhenItIsNotPlaying) {
  Enable(kAll);
  Recording(0);
  h_.Info().eventStatus = 3;
  h_.Calls().Answer("CAudio::GetPlayID", 59);
  Handle(277);
  EXPECT_TRUE(h_.Prompts().empty());
  EXPECT_EQ(h_.Calls().Find("AppDeleteAllWav("), -1);

  h_.Calls().Answer("CAudio::GetPlayID", 47);
  Clear();
  Handle(278);
  int removed = h_.Calls().Find("AppDeleteAllWav(59)");
  int played = h_.Calls().Find("AppPlayWav(59, 0)");
  EXPECT_GE(removed, 0);
  EXPECT_GT(played, removed);
  EXPECT_TRUE(RecorderIds().empty());
}

// ---- Park counting ----

// In the first minute of parking an impact is recorded but not counted;
// motion is counted all the same. When the pause ends, impacts count.
TEST_F(EventRulesTest, ParkPauseSkipsImpactCountingOnly) {
  Enable(kAll);
  Recording(1);
  h_.State().parkEventPause = 1;
  Handle(283);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{4025});
  EXPECT_EQ(h_.State().parkEventGsensor, 0);
  EXPECT_TRUE(Logged("[APP] [Park Event] count skip. GSENSOR:0, motion:0\n"));
  Handle(285);
  Handle(289);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{4027});
  EXPECT_EQ(h_.State().parkEventMotion, 1);
  Handle(292);

  Expire(APP_TIMER_ID_PARK_EVENT_ENABLE);
  EXPECT_EQ(h_.State().parkEventPause, 0);
  Clear();
  Handle(283);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{4025});
  EXPECT_EQ(h_.State().parkEventGsensor, 1);
  EXPECT_TRUE(Logged("[APP] [Park Event] GSENSOR:1, motion:1\n"));
}

// ---- Event sounds ----

// The ring, start_manual and shutter prompts follow the event sound setting
// in both modes; the events start all the same.
TEST_F(EventRulesTest, EventSoundSettingGatesTheStartPrompts) {
  struct Case {
    int mode;
    int32_t request;
    int prompt;
  } cases[] = {{0, 283, 47}, {1, 283, 47}, {1, 289, 47}, {0, 277, 57}, {1, 277, 57}, {0, 280, 48}, {1, 281, 48}};
  Enable(kAll);
  for (int sound : {0, 1}) {
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_EVENT_SOUND, sound), 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(sound) + " " + std::to_string(c.request) + " in mode " + std::to_string(c.mode));
      Recording(c.mode);
      h_.Info().eventStatus = 0;
      h_.Info().snapshotStatus = 0;
      Clear();
      Handle(c.request);
      EXPECT_EQ(h_.Prompts(), sound ? std::vector<int>{c.prompt} : std::vector<int>{});
      EXPECT_TRUE(h_.Info().eventStatus != 0 || h_.Info().snapshotStatus == 4);
    }
  }
}

// ---- Snapshot ----

TEST_F(EventRulesTest, SnapshotSendsNothingAndPostsItsEnd) {
  Enable(kAll);
  Recording(0);
  Handle(280);
  EXPECT_EQ(h_.Info().snapshotStatus, 4);
  EXPECT_TRUE(RecorderIds().empty());
  EXPECT_EQ(Posts(), (std::vector<Posted>{{282, 0, 0, false}}));
  // A second one while the first runs is refused.
  Handle(281);
  EXPECT_TRUE(Logged("[APP] [ERROR] Already snapshot event record is started."));
  EXPECT_TRUE(Posts().empty());
  Handle(282);
  EXPECT_EQ(h_.Info().snapshotStatus, 0);
  EXPECT_FALSE(Logged("Already snapshot event record is stopped."));
  Handle(282);
  EXPECT_TRUE(
      Logged("[APP] [ERROR] Already snapshot event record is stopped. snapshot event record stop is cancel.\n"));
  EXPECT_EQ(h_.Info().snapshotStatus, 0);
}

TEST_F(EventRulesTest, SnapshotRefusals) {
  struct Case {
    int recordStatus;
    int snapshotStatus;
    int enables;
    const char* line;
  } cases[] = {
      {0, 4, 0, "[ERROR] Already record is stopped. snapshot event record reqeust is cancel.\n"},
      {1, 4, 0, "[ERROR] Already snapshot event record is started. snapshot event record reqeust is cancel.\n"},
      {1, 0, kAll & ~kSnapshot, "[ERROR] Snapshot is disable. snapshot is cancel.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    h_.Info().recordStatus = c.recordStatus;
    h_.Info().snapshotStatus = c.snapshotStatus;
    Enable(c.enables);
    Clear();
    Handle(280);
    EXPECT_TRUE(Logged(std::string("[APP] ") + c.line));
    EXPECT_EQ(h_.Info().snapshotStatus, c.snapshotStatus);
    EXPECT_TRUE(h_.Prompts().empty());
    EXPECT_TRUE(h_.Queued().empty());
  }
}

// ---- Ends ----

struct EndCase {
  int32_t end;
  int mode;
  int eventStatus;
  std::vector<int> prompts;
  std::vector<int> leds;
  const char* error;  // "" for none
};

TEST_F(EventRulesTest, EndsClearTheEventAndRestoreTheLed) {
  const EndCase cases[] = {
      {279, 0, 3, {58}, {5}, ""},
      {279, 1, 3, {58}, {6}, ""},
      {279, 1, 0, {}, {}, "[ERROR] Already event record is stopped. manual event record stop is cancel.\n"},
      {285, 0, 1, {}, {5}, ""},
      {285, 1, 1, {}, {6}, ""},
      {285, 1, 0, {}, {}, "[ERROR] Already event record is stopped. gsensor event record stop is cancel.\n"},
      {292, 1, 2, {}, {6}, ""},
      {292, 1, 0, {}, {}, "[ERROR] Already event record is stopped. motion event record stop is cancel.\n"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.end) + " with " + std::to_string(c.eventStatus));
    Recording(c.mode);
    h_.Info().eventStatus = c.eventStatus;
    Clear();
    Handle(c.end);
    EXPECT_EQ(h_.Info().eventStatus, 0);
    EXPECT_EQ(h_.Prompts(), c.prompts);
    EXPECT_EQ(h_.LedModes(), c.leds);
    EXPECT_TRUE(RecorderIds().empty());
    EXPECT_EQ(h_.State().StopRequestType, APP_STOP_NONE);
    if (*c.error) {
      EXPECT_TRUE(Logged(std::string("[APP] ") + c.error));
    } else {
      EXPECT_FALSE(Logged("[ERROR]"));
    }
  }
}

// ---- Heat power-off ----

// The end of the event that a heat power-off waited for starts its last
// recording: a motion event (park type motion) or the end of the time-lapse
// file. An impact end goes on even when no event is marked; so does a manual
// end (which the unit otherwise left stalled).
TEST_F(EventRulesTest, EventEndInHeatPowerOffStartsTheLastRecording) {
  struct Case {
    int32_t end;
    int eventStatus;
    int parkType;
    int newEventStatus;
    std::vector<int32_t> commands;
    std::vector<int> prompts;
    const char* line;
  } cases[] = {
      {285, 1, 0, 2, {4043, 4027}, {20}, ">>>>> gsensor end. start motion(APP_MSG_ID_UI_TEMP_POWER_OFF:230) <<<<<\n"},
      {285, 0, 0, 2, {4043, 4027}, {20}, ">>>>> gsensor end. start motion("},
      {285, 1, 1, 0, {4043, 4016}, {},
       ">>>>> gsensor end. wait for finishing timelapse(APP_MSG_ID_UI_TEMP_POWER_OFF:230) <<<<<\n"},
      {279, 3, 0, 2, {4043, 4027}, {58, 20}, ">>>>> manual end. start motion("},
      {279, 3, 1, 0, {4043, 4016}, {58}, ">>>>> manual end. wait for finishing timelapse("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.end) + " park type " + std::to_string(c.parkType));
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_TYPE, c.parkType), 1);
    Recording(1);
    h_.Info().eventStatus = c.eventStatus;
    h_.Info().hotPowerOff = 1;
    h_.Record().offReason = 0;
    Clear();
    Handle(c.end);
    EXPECT_EQ(h_.Info().eventStatus, c.newEventStatus);
    EXPECT_EQ(RecorderIds(), c.commands);
    EXPECT_EQ(h_.Prompts(), c.prompts);
    EXPECT_TRUE(Logged(std::string("[APP] ") + c.line)) << h_.Log();
    EXPECT_EQ(h_.Record().offReason, 5);
    EXPECT_GE(h_.Calls().Find("CLcd::TurnOff()"), 0);
    EXPECT_EQ(h_.State().StopRequestType, APP_STOP_NONE);
  }
}

// The end of the last motion recording stops with the heat type, even when
// no event is marked; the stop's follow-up is the heat power-off.
TEST_F(EventRulesTest, MotionEndInHeatPowerOffStopsForThePowerOff) {
  for (int eventStatus : {2, 0}) {
    SCOPED_TRACE(eventStatus);
    Recording(1);
    h_.Info().eventStatus = eventStatus;
    h_.Info().hotPowerOff = 1;
    h_.State().StopRequestType = APP_STOP_NONE;
    Clear();
    Handle(292);
    EXPECT_EQ(RecorderIds(), std::vector<int32_t>{4002});
    EXPECT_EQ(h_.State().StopRequestType, APP_STOP_HIGH_TEMP);
    EXPECT_EQ(h_.Info().recordStatus, 0);
    POWER_OFF out{0, 0};
    EXPECT_EQ(AppRecordStopDone(&out), 1);
    EXPECT_EQ(out.command, POWER_OFF_CMD_HIGH_TEMP);
  }
}

// A heat power-off that began during a manual event: the manual end leads
// on to the last motion recording, whose end stops for the power-off. A
// manual end after the stop does not start another recording.
TEST_F(EventRulesTest, HeatPowerOffDuringManualEventRunsToItsEnd) {
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_TYPE, 0), 1);
  Enable(kAll);
  Recording(1);
  Handle(277);
  h_.Info().hotPowerOff = 1;  // as the heat handler leaves it while a manual event runs
  Clear();
  Handle(279);
  EXPECT_EQ(RecorderIds(), (std::vector<int32_t>{4043, 4027}));
  EXPECT_EQ(h_.Info().eventStatus, 2);
  Handle(283);  // no new event now
  Handle(289);
  EXPECT_TRUE(RecorderIds().empty());
  Handle(292);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{4002});
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_HIGH_TEMP);
  Clear();
  Handle(279);
  EXPECT_TRUE(RecorderIds().empty());
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_HIGH_TEMP);
}

}  // namespace

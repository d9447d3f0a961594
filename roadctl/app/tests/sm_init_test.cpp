// AppInit and the start of AppThread: the state they set up, the calls they
// make, the loop's pause, and a whole run on a thread of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app_harness.h"
#include "common/process.h"
#include "roadctl/app.h"

namespace {

using ctltest::AppHarness;
using ctltest::FindLine;
using ctltest::Lines;
using Calls = std::vector<std::string>;

// The tests reach three depths on the same harness: Prepare() alone for the memory it sets up,
// StartThread() after it for history and timers, and StartInitThread() for the complete loop on
// another thread. In the threaded tests a power-off or reset message ends the loop, and
// WaitInitEnd() must succeed before the final results are compared. Scribble() fills the shared
// state with other values beforehand, so a field that the set-up misses shows as a mismatch.
const char kInfoLine[] = "[APP] >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> ROADCTL_INFO size is OK(356/800).";
// Both lines are matched whole, so a change to the printed sizes, 356 and 772 against 800, has to
// be made here as well.
const char kRecordLine[] = "[APP] >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>> ROADREC_INFO size is OK(772/800).";

// Everything AppInit sets, filled with other values first.
void Scribble(AppHarness& h) {
  // A field of 0x5A bytes equals none of the start values expected below, such as 0, -1 or 25, so
  // a field that was not set can't pass by luck.
  memset(&h.Info(), 0x5A, sizeof(ROADCTL_INFO));
  memset(&h.Record(), 0x5A, sizeof(ROADREC_INFO));
  // The cast to void* keeps the compiler from warning about a raw fill of a class type. It holds
  // as long as the struct has no member with a constructor of its own.
  memset(static_cast<void*>(&h.State()), 0x5A, sizeof(AppPrivateState));  // plain values only
}

TEST(SmInit, SnapshotRecordAndLog) {
  AppHarness h;
  Scribble(h);
  h.Prepare();
  const ROADCTL_INFO& info = h.Info();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&info);
  // Model at 0 and version at 32, zero-filled; the rest zero but sdStatus.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 5), std::string("TZ84\0", 5));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 32), 5), std::string("0.20\0", 5));
  // Starting from zero bytes lets the memcmp cover padding and fields not named here. The four
  // copied characters get their terminating zero from the memset.
  ROADCTL_INFO want;
  memset(&want, 0, sizeof(want));
  memcpy(want.model, "TZ84", 4);
  memcpy(want.version, "0.20", 4);
  want.sdStatus = -1;
  EXPECT_EQ(memcmp(&info, &want, sizeof(want)), 0);
  EXPECT_EQ(info.powerStatus, 0);
  EXPECT_EQ(info.menuOn, 0);
  EXPECT_EQ(info.tempOn, 0);
  EXPECT_EQ(info.lcdOn, 0);

  ROADREC_INFO record;
  memset(&record, 0, sizeof(record));
  record.recordStatus = -1;
  EXPECT_EQ(memcmp(&h.Record(), &record, sizeof(record)), 0);

  std::vector<std::string> lines = Lines(h.Log());
  int a = FindLine(lines, kInfoLine);
  int b = FindLine(lines, kRecordLine);
  // A missing line gives a negative index, so this check is needed too: with a at -1, the order
  // check below would pass on the record line alone.
  EXPECT_GE(a, 0) << h.Log();
  EXPECT_GT(b, a);
}

TEST(SmInit, PrivateStateStartsAtItsInitialValues) {
  AppHarness h;
  Scribble(h);
  h.State().parkTimeoutValue = 123000;  // has no initial value: kept
  h.Prepare();
  const AppPrivateState& s = h.State();
  // Widening to int64_t lets fields of different integer types share one table, and the name tells
  // which row failed.
  struct Row {
    const char* name;
    int64_t value;
    int64_t initial;
  } rows[] = {
      {"StopRequestType", s.StopRequestType, -1},
      {"start error code", s.startErrorCode, -1},
      {"encoder error code", s.encoderErrorCode, -1},
      {"error-announce count", s.errorAnnounceCount, 0},
      {"park-event pause", s.parkEventPause, 0},
      {"park G-sensor count", s.parkEventGsensor, 0},
      {"park motion count", s.parkEventMotion, 0},
      {"GPS time synced", s.gpsTimeSynced, 0},
      {"GPS fix announced", s.gpsFixAnnounced, 0},
      {"Wi-Fi session", s.wifiSession, 0},
      {"firmware image kind", s.firmwareImageKind, 0},
      {"pending boot-log event", s.pendingBootLogEvent, -1},
      {"drive-time step", s.driveTimeStep, 0},
      {"drive start", s.driveStartSec, 0},
      {"last announced hour", s.lastAnnouncedHour, 25},
      {"quick power-off", s.quickPowerOff, 0},
      {"park time-out active", s.parkTimeoutActive, 0},
      {"park time-out value", s.parkTimeoutValue, 123000},
      {"set-up helper angle saved", s.setupHelperAngleSaved, 0},
      {"first start done", s.firstStartDone, 0},
      {"ACC-in start", s.accInStart, 0},
      {"rear-out restart", s.rearOutRestart, 0},
      {"front sensor error", s.frontSensorError, 0},
      {"rear sensor error", s.rearSensorError, 0},
      {"motion protect", s.motionProtect, 0},
      {"G-sensor protect", s.gsensorProtect, 0},
      {"volume option", s.volumeOption, -1},
      {"brightness option", s.brightnessOption, -1},
  };
  for (const Row& r : rows) EXPECT_EQ(r.value, r.initial) << r.name;
  // The options and the power-on time are structs that don't fit a Row, so each is compared byte
  // by byte with a zeroed copy.
  AppOptionValues zero;
  memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(memcmp(&s.options, &zero, sizeof(zero)), 0) << "option values";
  struct tm none {};
  EXPECT_EQ(memcmp(&s.power_on_record_start_time, &none, sizeof(none)), 0) << "power-on time";
}

TEST(SmInit, PrepareCallsTransferQueueThenStopsTheDrivers) {
  AppHarness h;
  h.Prepare();
  // The list is compared whole, so an extra recorded call fails just like a missing one. No timer
  // may run yet; they come with StartThread().
  EXPECT_EQ(h.Calls().All(), (Calls{"AppWifiTransferQueueInit()", "DeviceDrvStopWithRecord()"}));
  EXPECT_TRUE(h.Timers().empty());
}

TEST(SmInit, ThreadStartInitialisesHistoryThenStartsThreeTimers) {
  AppHarness h;
  h.Prepare();
  // Planted after Prepare(), so the 0 checked below must come from the start of the thread.
  h.State().firmwareImageKind = 3;
  h.Calls().Clear();
  h.ClearLog();
  h.StartThread();
  EXPECT_EQ(h.Calls().All(), (Calls{"history_init(1, 4, 180, 0, 1)", "StartTimer(28, 1000)",
                                    "StartTimer(21, 14400000)", "StartTimer(32, 5000)"}));
  EXPECT_EQ(h.State().firmwareImageKind, 0);
  EXPECT_EQ(h.Log(), "[APP] run App Ui Thread\n");
  // The map sorts by id, while the call list above keeps the start order 28, 21, 32. The period
  // 14400000 is four hours in milliseconds.
  EXPECT_EQ(h.Timers(), (std::map<int, int>{{21, 14400000}, {28, 1000}, {32, 5000}}));
}

// Probes of the loop: each records the message it got.
AppUiAction Probe(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  // param1 carries the index of the post in the test below, which tells the two messages with id
  // 205 apart.
  ctltest::RecordCall(0, "handled(%d, %d)", m.id, m.param1);
  return APP_UI_CONTINUE;
}

TEST(SmInit, QueuedPostsRunBackToBackInOrder) {
  AppHarness h;
  const int32_t ids[] = {APP_MSG_ID_UI_SD_STATUS, APP_MSG_ID_UI_LCD_ON, APP_MSG_ID_UI_SD_STATUS,
                         APP_MSG_ID_UI_KEY_UP, APP_MSG_ID_UI_GPS_CONNECT};
  for (int32_t id : ids) h.ReplaceHandler(id, Probe);
  // These posts and the power-off are queued before the thread exists, so the loop finds a message
  // waiting each time and has no cause to pause.
  for (int i = 0; i < 5; ++i) h.Post(ids[i], i);
  h.Post(APP_MSG_ID_SYSTEM_POWER_OFF);
  h.StartInitThread();
  ASSERT_TRUE(h.WaitInitEnd());
  std::vector<std::string> handled = h.Calls().Of("handled(");
  EXPECT_EQ(handled, (Calls{"handled(205, 0)", "handled(253, 1)", "handled(205, 2)", "handled(222, 3)",
                            "handled(240, 4)"}));
  EXPECT_TRUE(h.Calls().Of("Pause(").empty()) << "a pause between queued messages";
}

TEST(SmInit, EmptyQueuePausesTenMilliseconds) {
  AppHarness h;
  h.StartInitThread();
  // Two pauses show that the loop comes round again after the first one and doesn't end on an
  // empty queue.
  ASSERT_TRUE(ctltest::WaitFor([&] { return h.Calls().Of("Pause(").size() >= 2; }));
  h.Post(APP_MSG_ID_SYSTEM_POWER_OFF);
  ASSERT_TRUE(h.WaitInitEnd());
  for (const std::string& call : h.Calls().Of("Pause(")) EXPECT_EQ(call, "Pause(10)");
  EXPECT_EQ(h.result().command, 0);
}

// The whole AppInit on its own thread, as the main loop runs it: a table of
// ids and timer expiries, then the end of the run.
TEST(SmInit, WholeRunOnItsOwnThread) {
  AppHarness h;
  h.SetLogLevel(4);
  h.Info().sdIndex = 7;  // cleared by AppInit
  // The format that timer 12 asks for only logs here.
  h.ReplaceHandler(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, [](const SYSTEM_MESSAGE& m, POWER_OFF*) {
    AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
    return APP_UI_CONTINUE;
  });
  // Queued before the run starts, so the order is the queue's alone.
  h.Post(APP_MSG_ID_UI_LCD_ON);
  // An id without a name is logged as unknown, and the run goes on.
  h.Post(1300);
  // This message must leave no log line even at level 4, which the search for ACTION_SOUND checks
  // at the end.
  h.Post(APP_MSG_ID_UI_ACTION_SOUND);
  h.Expire(APP_TIMER_ID_FCWS_END);
  h.Expire(APP_TIMER_ID_INFO_UPDATE);
  h.Expire(APP_TIMER_ID_UNUSED_7);
  // The expiries of timers 4 and 12 post follow-up messages. These land behind everything queued
  // here, so their log lines come after those of all four timers.
  h.Expire(APP_TIMER_ID_FORMAT_WAIT);
  h.StartInitThread();
  // The posts of the timer rows come last; then the end.
  ASSERT_TRUE(ctltest::WaitFor(
      [&] { return h.Log().find("app Ui msg : APP_MSG_ID_UI_SD_FORMAT_BY_GUI") != std::string::npos; }))
      << h.Log();
  // Posted once the follow-up format message has been logged. Queued with the others, it would
  // stand ahead of the follow-ups and end the run before they were handled.
  h.Post(APP_MSG_ID_SYSTEM_RESET);
  ASSERT_TRUE(h.WaitInitEnd());

  EXPECT_EQ(h.result().command, 0);
  EXPECT_EQ(h.result().subtype, 0);
  EXPECT_EQ(h.Prompts(), std::vector<int>{2});
  std::vector<std::string> lines = Lines(h.Log());
  // Each search starts after the last hit, which checks the order but allows other lines in
  // between. After a miss the position stays, so one missing line doesn't fail the rest.
  int i = 0;
  for (const char* line : {"[APP] run App Ui Thread", "[APP] app Ui msg : APP_MSG_ID_UI_LCD_ON",
                           "[APP] app Ui msg : Unknown msg - 1300", "[APP] app Ui msg : APP_MSG_ID_UI_TIMER - 4",
                           "[APP] app Ui msg : APP_MSG_ID_UI_TIMER - 28",
                           "[APP] app Ui msg : APP_MSG_ID_UI_TIMER - 7",
                           "[APP] app TIMER event : Not used TIMER event - 7",
                           "[APP] app Ui msg : APP_MSG_ID_UI_TIMER - 12",
                           "[APP]  Need Format Wait timer is expired. start SD0 Format. ",
                           "[APP] app Ui msg : APP_MSG_ID_UI_FCWS_END",
                           "[APP] app Ui msg : APP_MSG_ID_UI_SD_FORMAT_BY_GUI",
                           "[APP] app Ui msg : APP_MSG_ID_SYSTEM_RESET", "[APP] stop App Ui Thread"}) {
    int at = FindLine(lines, line, i);
    EXPECT_GE(at, 0) << line << "\n" << h.Log();
    if (at >= 0) i = at + 1;
  }
  EXPECT_EQ(h.Log().find("ACTION_SOUND"), std::string::npos);
  // The hooks, and the end of AppInit in its order.
  EXPECT_GE(h.Calls().Find("AppInfoUpdate()"), 0);
  Calls all = h.Calls().All();
  // A shorter list would put end() - 3 before its beginning, so the test stops here in that case.
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ((Calls{all.end() - 3, all.end()}),
            (Calls{"AppPlaySettingOut(1)", "KillAllTimer()", "AppWifiTransferQueueDeInit()"}));
  EXPECT_TRUE(h.Timers().empty());
}

// After AppInit no timer of the run fires any more.
AppUiAction StartFastTimers(const SYSTEM_MESSAGE&, POWER_OFF*) {
  // Started from inside a handler, so that the timers begin while the loop is already running.
  StartTimer(APP_TIMER_ID_RESERVED_22, 2);
  StartTimer(APP_TIMER_ID_AUTO_LCD, 3);
  return APP_UI_CONTINUE;
}

TEST(SmInit, NoExpiryArrivesAfterTheRun) {
  AppHarness h;
  // With the hold lifted, expiries reach the queue by themselves instead of waiting for Fire().
  TimerTestHold(0);
  h.ReplaceHandler(APP_MSG_ID_UI_LCD_ON, StartFastTimers);
  h.Post(APP_MSG_ID_UI_LCD_ON);
  h.StartInitThread();
  // Either sign will do: an expiry already logged, or the second StartTimer() call recorded.
  ASSERT_TRUE(ctltest::WaitFor([&] { return h.Log().find("APP_MSG_ID_UI_TIMER") != std::string::npos ||
                                            h.Calls().Find("StartTimer(33, 3)") >= 0; }));
  usleep(30 * 1000);  // a few expiries of the two timers
  h.Post(APP_MSG_ID_SYSTEM_POWER_OFF);
  ASSERT_TRUE(h.WaitInitEnd());
  for (int id = 0; id < kAppTimerCount; ++id) EXPECT_EQ(IsTimerStart(id), 0) << id;
  // What was queued before the end stays; nothing comes after it.
  SYSTEM_MESSAGE m;
  while (SystemMessageReceive(&m, APP_MSG_TYPE_UI, 1) > 0) bbMemFree(m.payload);
  // More than fifteen periods of the slower timer (50 / 3), so a timer that outlived the run would
  // have posted by now.
  usleep(50 * 1000);
  EXPECT_TRUE(h.Queued().empty());
}

}  // namespace

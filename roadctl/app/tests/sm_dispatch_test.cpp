// The dispatch of app messages: the ends of the run, unknown and ignored ids,
// the rows without a handler yet, shared rows, registration, payloads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_harness.h"
#include "roadctl/app_record.h"
#include "roadctl/app.h"
#include "roadctl/app_prompts.h"

namespace {

using ctltest::AppHarness;
using ctltest::FindLine;
using ctltest::Lines;

// Posts messages to the app's dispatch loop and checks what each one leaves behind in the log, the
// recorded calls, the queue and the result. RunOne handles one message and gives 1 when the loop
// goes on or 2 when the message ended it; Run works through what is queued. Small handlers defined
// here are swapped into table rows to show which ids reach them and with what data. The SmIds and
// SmRegistry tests need no loop and work directly on the id tables and the registration functions.
class SmDispatch : public ::testing::Test {
 protected:
  // Both logs are emptied after Start, because tests here compare the whole log or expect no call
  // at all.
  void SetUp() override {
    h_.Start();
    h_.Calls().Clear();
    h_.ClearLog();
  }
  AppHarness h_;
};

TEST_F(SmDispatch, ResetPlaysPromptTwoAndEndsWithZero) {
  // The line written by AppPlayWavFiles is looked up below, so the log level is raised first.
  h_.SetLogLevel(3);
  h_.Post(APP_MSG_ID_SYSTEM_RESET);
  h_.Post(APP_MSG_ID_UI_LCD_ON);  // never reached
  EXPECT_EQ(h_.RunOne(), 2);
  EXPECT_EQ(h_.result().command, 0);
  EXPECT_EQ(h_.result().subtype, 0);
  EXPECT_EQ(h_.Prompts(), std::vector<int>{2});
  // The name first, then the prompt, then the end.
  std::vector<std::string> lines = Lines(h_.Log());
  int name = FindLine(lines, "[APP] app Ui msg : APP_MSG_ID_SYSTEM_RESET");
  int prompt = FindLine(lines, "[APP] AppPlayWavFiles - id:2, -1, -1, volume:50, priority:0");
  int stop = FindLine(lines, "[APP] stop App Ui Thread");
  // Only the first index needs a check for presence: once name is 0 or more, the two greater-than
  // checks also prove that the later lines were found.
  EXPECT_GE(name, 0) << h_.Log();
  EXPECT_GT(prompt, name);
  EXPECT_GT(stop, prompt);
  // The LCD message is still queued, so the loop stopped reading as soon as the reset was handled.
  EXPECT_EQ(h_.Queued().size(), 1u);
}

TEST_F(SmDispatch, PowerOffEndsWithoutPrompt) {
  h_.Post(APP_MSG_ID_SYSTEM_POWER_OFF);
  EXPECT_EQ(h_.RunOne(), 2);
  EXPECT_EQ(h_.result().command, 0);
  EXPECT_EQ(h_.result().subtype, 0);
  EXPECT_TRUE(h_.Prompts().empty());
  // The whole log is compared, so a line from a prompt or any other step in between would fail.
  EXPECT_EQ(h_.Log(), "[APP] app Ui msg : APP_MSG_ID_SYSTEM_POWER_OFF\n[APP] stop App Ui Thread\n");
}

TEST_F(SmDispatch, UnknownIdsAreLoggedAndTheLoopGoesOn) {
  // A mix of 358 and 397, which have a kind of their own, with gaps between known ids, zero, a
  // negative id and ids past the end. All of them log the same unknown line with their number.
  for (int32_t id : {358, 397, 1300, 100, 103, 219, 317, 449, 454, 1004, 1006, 0, -5, 4001}) {
    SCOPED_TRACE(id);
    h_.ClearLog();
    h_.Post(id, 1, 2);
    EXPECT_EQ(h_.RunOne(), 1);
    EXPECT_EQ(h_.Log(), "[APP] app Ui msg : Unknown msg - " + std::to_string(id) + "\n");
  }
  // Calls are not cleared inside the loop, so this one check covers all the ids.
  EXPECT_TRUE(h_.Calls().All().empty());
  EXPECT_FALSE(h_.ended());
}

TEST_F(SmDispatch, IgnoredIdsLeaveNoLine) {
  // The level is raised so that silence means these ids log nothing even then. The log is not
  // cleared between ids, so the check at the end covers them all.
  h_.SetLogLevel(4);
  for (int32_t id : {318, 351, 391, 400, 401, 416}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(AppMsgIdKind(id), AppMsgKind::kIgnored);
    h_.Post(id);
    EXPECT_EQ(h_.RunOne(), 1);
  }
  EXPECT_EQ(h_.Log(), "");
  EXPECT_TRUE(h_.Calls().All().empty());
}

// Every row whose handler is not built yet logs its name and does nothing.
TEST_F(SmDispatch, RowsWithoutHandlerLogTheirName) {
  // Counts the rows really tried. Without the check at the end, the test would pass without
  // testing anything once each row had a handler.
  int rows = 0;
  for (int i = 0; i < AppMsgIdCount(); ++i) {
    int32_t id = AppMsgIds()[i];
    // Passes over ids that the loop deals with itself and rows that already have a handler.
    if (AppMsgIdKind(id) != AppMsgKind::kHandler || AppUiHandlerOf(id)) continue;
    SCOPED_TRACE(id);
    ++rows;
    h_.ClearLog();
    h_.Post(id, 5, 6);
    EXPECT_EQ(h_.RunOne(), 1);
    EXPECT_EQ(h_.Log(), std::string("[APP] app Ui msg : ") + AppMsgIdName(id) + "\n");
  }
  EXPECT_GT(rows, 0);
  EXPECT_TRUE(h_.Calls().All().empty());
  EXPECT_TRUE(h_.Queued().empty());
}

TEST(SmIds, TableNamesAndKinds) {
  EXPECT_EQ(AppMsgIdCount(), 238);
  EXPECT_STREQ(AppMsgIdName(101), "APP_MSG_ID_SYSTEM_RESET");
  EXPECT_STREQ(AppMsgIdName(1005), "APP_MSG_ID_UI_KEY_ENABLE");
  // Two constants can share one name: the _2 in the constant is not part of the logged text.
  EXPECT_STREQ(AppMsgIdName(APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT_2), "APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT");
  EXPECT_STREQ(AppMsgIdName(358), "APP_MSG_ID_UNKNOWN");
  EXPECT_STREQ(AppMsgIdName(1300), "APP_MSG_ID_UNKNOWN");
  EXPECT_EQ(AppMsgIdKind(101), AppMsgKind::kFrame);
  EXPECT_EQ(AppMsgIdKind(102), AppMsgKind::kFrame);
  EXPECT_EQ(AppMsgIdKind(223), AppMsgKind::kFrame);
  // 358 and 1300 both get the unknown name, but their kinds differ, so the name alone does not
  // tell them apart.
  EXPECT_EQ(AppMsgIdKind(358), AppMsgKind::kNoHandler);
  EXPECT_EQ(AppMsgIdKind(397), AppMsgKind::kNoHandler);
  EXPECT_EQ(AppMsgIdKind(1300), AppMsgKind::kUnknown);
  EXPECT_EQ(AppMsgIdKind(205), AppMsgKind::kHandler);
  // Plain numbers on the right catch a constant that slipped when another was inserted before it.
  EXPECT_EQ(APP_MSG_ID_UI_BATTERY_DC_OUT, 238);
  EXPECT_EQ(APP_MSG_ID_358, 358);
  EXPECT_EQ(APP_TIMER_ID_USAGE, 32);
  EXPECT_STREQ(AppTimerIdName(9), "APP_TIMER_ID_STOP_TIMEOUT");
  EXPECT_STREQ(AppTimerIdName(34), "APP_TIMER_ID_UNKNOWN");
}

TEST(SmIds, PromptIdsAndFileNames) {
  EXPECT_EQ(APP_WAV_START_DRIVE, 4);
  EXPECT_EQ(APP_WAV_RTC_CHECK, 62);
  EXPECT_EQ(APP_WAV_UPGRADE_UPGRADE, 261);
  EXPECT_STREQ(AppPromptFileName(APP_WAV_START_DRIVE), "start_drive");
  // Prompt ids and file names are not one to one; the _2 constant plays the file called touch.
  EXPECT_STREQ(AppPromptFileName(APP_WAV_TOUCH_2), "touch");
  EXPECT_STREQ(AppPromptFileName(APP_WAV_SPEEDCAM_ON), "on");
  EXPECT_STREQ(AppPromptFileName(APP_WAV_CAM_METERS_SPEED_130), "speed_130");
  EXPECT_STREQ(AppPromptFileName(APP_WAV_OFF_AUTOPARK), "off_autopark");
  // The ids just below and just above the valid range give an empty string, not null, so a caller
  // can use the result as text.
  EXPECT_STREQ(AppPromptFileName(-1), "");
  EXPECT_STREQ(AppPromptFileName(kAppPromptCount), "");
}

// Ids that share a name form one row with one handler.
AppUiAction Probe(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  // Writes the id and first parameter to the log that Calls() reads, for example probe(263, 2630),
  // so both the order and the values can be compared.
  ctltest::RecordCall(0, "probe(%d, %d)", m.id, m.param1);
  return APP_UI_CONTINUE;
}

TEST_F(SmDispatch, SharedRowsReachOneHandler) {
  const std::vector<std::vector<int32_t>> rows = {
      {263, 264, 265}, {267, 268}, {269, 270, 271}, {275, 276}, {277, 278}, {280, 281},
      {283, 284},      {289, 290, 291}, {334, 335}, {361, 363, 364}, {383, 384}, {386, 387}};
  for (const std::vector<int32_t>& row : rows) {
    SCOPED_TRACE(row.front());
    // The handler is put in through the row's last id and later restored through its first. That
    // works only if the ids of a row share one slot.
    AppUiHandler old = AppUiReplaceHandler(row.back(), Probe);
    h_.Calls().Clear();
    std::vector<std::string> want;
    for (int32_t id : row) {
      EXPECT_EQ(AppMsgRowOf(id), row.front());
      EXPECT_STREQ(AppMsgIdName(id), AppMsgIdName(row.front()));
      // Each id carries its own parameter, which shows that the handler receives the id as posted
      // and not the first id of its row.
      h_.Post(id, id * 10);
      want.push_back("probe(" + std::to_string(id) + ", " + std::to_string(id * 10) + ")");
    }
    h_.Run();
    EXPECT_EQ(h_.Calls().All(), want);
    // The table outlives this loop pass, so the old handler is put back before the next row is
    // tried.
    AppUiReplaceHandler(row.front(), old);
    EXPECT_EQ(AppUiHandlerOf(row.back()), old);
  }
  // The neighbours of a row and the ids without a row are not in it.
  h_.ReplaceHandler(263, Probe);
  h_.ReplaceHandler(361, Probe);
  // 262 and 266 lie on either side of the row 263 to 265, and 362 falls in the gap of the row 361,
  // 363, 364.
  EXPECT_NE(AppUiHandlerOf(262), Probe);
  EXPECT_NE(AppUiHandlerOf(266), Probe);
  EXPECT_NE(AppUiHandlerOf(362), Probe);
  EXPECT_EQ(AppMsgRowOf(358), -1);
  EXPECT_EQ(AppMsgRowOf(351), -1);
  EXPECT_EQ(AppMsgRowOf(101), -1);
  // An id without a row has nothing to replace: the call gives null, and the message posted next
  // reaches no handler.
  EXPECT_EQ(AppUiReplaceHandler(358, Probe), nullptr);
  h_.Calls().Clear();
  h_.Post(358);
  h_.RunOne();
  EXPECT_TRUE(h_.Calls().All().empty());
}

// The count is a running total, so this has to come before the next test, which causes refusals on
// purpose.
TEST(SmRegistry, TheLinkedHandlersRegisteredCleanly) { EXPECT_EQ(AppUiRegistrationErrors(), 0); }

// Does the same as a plain continue; what matters is that its address differs from Probe, so it
// counts as a second handler.
AppUiAction Other(const SYSTEM_MESSAGE&, POWER_OFF*) { return APP_UI_CONTINUE; }
AppUiAction TimerProbe(int32_t, POWER_OFF*) { return APP_UI_CONTINUE; }
AppUiAction OtherTimerProbe(int32_t, POWER_OFF*) { return APP_UI_CONTINUE; }

TEST(SmRegistry, RefusesWhatIsNoHandlerRowAndSecondHandlers) {
  ctltest::StdoutCapture out;
  // Refusals are measured as the difference from this value, since earlier ones stay in the total.
  int errors = AppUiRegistrationErrors();
  for (int32_t id : {101, 102, 223, 318, 351, 358, 397, 1300, 0}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(AppUiRegister(id, Probe, "Probe"), 0);
  }
  // Row 205 does take handlers, so the refusal here is due to the null pointer.
  EXPECT_EQ(AppUiRegister(205, nullptr, "none"), 0);
  // A row still without a handler takes one, once; the same handler again is harmless.
  int32_t free_row = -1;
  // The free row is searched for and not fixed, because which rows are free depends on the
  // handlers linked into the test.
  for (int i = 0; i < AppMsgIdCount() && free_row < 0; ++i)
    if (AppMsgIdKind(AppMsgIds()[i]) == AppMsgKind::kHandler && !AppUiHandlerOf(AppMsgIds()[i]))
      free_row = AppMsgIds()[i];
  ASSERT_GT(free_row, 0);
  EXPECT_EQ(AppUiRegister(free_row, Probe, "Probe"), 1);
  EXPECT_EQ(AppUiRegister(free_row, Probe, "Probe"), 1);
  EXPECT_EQ(AppUiRegister(free_row, Other, "Other"), 0);
  EXPECT_EQ(AppUiHandlerOf(free_row), Probe);
  // Timers: only the rows left to other parts.
  for (int32_t id : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 17, 20, 22, 23, 28, 32, 33, 34}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(AppTimerRegister(id, TimerProbe, "TimerProbe"), 0);
  }
  // Stays -1 when all these timers already have a handler; the timer checks are then skipped and
  // one refusal fewer is expected.
  int32_t free_timer = -1;
  for (int32_t id : {8, 9, 10, 11, 14, 15, 16, 18, 19, 21, 24, 25, 26, 27, 29, 30, 31})
    if (!AppTimerHandlerOf(id)) free_timer = id;
  if (free_timer >= 0) {
    EXPECT_EQ(AppTimerRegister(free_timer, TimerProbe, "TimerProbe"), 1);
    EXPECT_EQ(AppTimerRegister(free_timer, OtherTimerProbe, "OtherTimerProbe"), 0);
    EXPECT_EQ(AppTimerHandlerOf(free_timer), TimerProbe);
  }
  std::string log = out.Take();
  // Nine message ids, the null handler, Other on a taken row and 19 timer ids make 30, or 31 with
  // the second timer handler. Registering Probe twice adds none.
  int refused = 9 + 1 + 1 + 19 + (free_timer >= 0 ? 1 : 0);
  EXPECT_EQ(AppUiRegistrationErrors() - errors, refused);
  EXPECT_EQ(ctltest::CountLines(log, "refused"), refused) << log;
}

// A handler that needs a payload, and the common reset exit.
AppUiAction NeedsPayload(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  // AppUiHasPayload writes the invalid-data line itself, so a handler just returns when it says
  // no.
  if (!AppUiHasPayload(m)) return APP_UI_CONTINUE;
  char copy[8];
  size_t n = AppUiCopyPayload(m, copy, sizeof(copy));
  ctltest::RecordCall(0, "payload(%zu, %s)", n, copy);
  if (strcmp(copy, "reset") == 0) return AppUiResetExit(result);
  return APP_UI_CONTINUE;
}

TEST_F(SmDispatch, MissingPayloadIsInvalidData) {
  h_.ReplaceHandler(APP_MSG_ID_UI_SD_STATUS, NeedsPayload);
  // The 16 in the second parameter does not count as a payload when no data was posted with it.
  h_.Post(APP_MSG_ID_UI_SD_STATUS, 0, 16);
  EXPECT_EQ(h_.RunOne(), 1);
  EXPECT_EQ(h_.Log(), "[APP] app Ui msg : APP_MSG_ID_UI_SD_STATUS - data is invalid.\n");
  EXPECT_TRUE(h_.Calls().All().empty());
}

TEST_F(SmDispatch, PayloadCopyIsBoundedByItsLength) {
  h_.ReplaceHandler(APP_MSG_ID_UI_SD_STATUS, NeedsPayload);
  h_.PostData(APP_MSG_ID_UI_SD_STATUS, "abc", 4);      // shorter: the rest zero
  h_.PostData(APP_MSG_ID_UI_SD_STATUS, "abcdefg", 8);  // exact
  char wide[32] = "0123456789abcdefghijkl";
  // Ends the text within the first 8 of the 32 bytes, because the handler prints and compares its
  // copy as a string. The cut copy therefore reads 0123456 with a length of 8.
  wide[7] = '\0';
  h_.PostData(APP_MSG_ID_UI_SD_STATUS, wide, sizeof(wide));  // longer: cut to the buffer
  h_.Run();
  EXPECT_EQ(h_.Calls().All(), (std::vector<std::string>{"payload(4, abc)", "payload(8, abcdefg)",
                                                        "payload(8, 0123456)"}));
}

TEST_F(SmDispatch, CommonResetExitEndsWithSeven) {
  h_.ReplaceHandler(APP_MSG_ID_UI_SD_STATUS, NeedsPayload);
  // Length 6 includes the end of the string, so the copy equals reset and the handler leaves
  // through AppUiResetExit. That gives command 7, where the system reset message gives 0.
  h_.PostData(APP_MSG_ID_UI_SD_STATUS, "reset", 6);
  EXPECT_EQ(h_.RunOne(), 2);
  EXPECT_EQ(h_.result().command, 7);
  EXPECT_EQ(h_.result().subtype, 0);
  EXPECT_TRUE(h_.ended());
}

// Every payload is freed once, by the loop, whatever the id.
AppUiAction CopyOnly(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  // Copying leaves the payload with the loop. A handler that freed it would make the loop free it
  // a second time.
  char copy[64];
  AppUiCopyPayload(m, copy, sizeof(copy));
  return APP_UI_CONTINUE;
}

TEST_F(SmDispatch, EveryPayloadIsFreedOnce) {
  std::vector<int32_t> ids;
  for (int i = 0; i < AppMsgIdCount(); ++i) {
    int32_t id = AppMsgIds()[i];
    // These two would end the run before the rest of the queue was handled; the reset is tried on
    // its own at the end.
    if (id != APP_MSG_ID_SYSTEM_RESET && id != APP_MSG_ID_SYSTEM_POWER_OFF) ids.push_back(id);
  }
  for (int32_t id : {358, 397, 1300, 0, -1, 99999}) ids.push_back(id);
  // The format that timer 12 asks for fails, and the park time-out of timer
  // 13 finds a power-off stop pending, so the run goes on; so does the supply
  // out, whose power-off stop (recording) is refused while that one is pending.
  h_.Calls().Answer("CSDcard::Format", 0);
  h_.State().StopRequestType = APP_STOP_KEY_OFF;
  h_.Info().recordStatus = 1;
  for (bool probes : {false, true}) {
    SCOPED_TRACE(probes ? "copying handlers" : "handlers as linked");
    if (probes)
      for (int32_t id : ids)
        if (AppMsgIdKind(id) == AppMsgKind::kHandler) h_.ReplaceHandler(id, CopyOnly);
    // Taken anew in each pass, after the handlers are swapped, so the comparison covers just the
    // messages of this pass.
    long start = h_.LiveBlocks();
    for (int32_t id : ids) {
      if (id == APP_MSG_ID_UI_TIMER) continue;  // below, with its timer ids
      // In the first pass, ids with a linked handler are left out here; the second pass posts them
      // too, once CopyOnly has taken over.
      if (probes || !AppUiHandlerOf(id)) {
        // Three shapes for each id: no payload, one of 8 bytes and one of length 0. The last
        // checks that an empty payload is released as well.
        h_.Post(id, 1, 0);
        h_.PostData(id, "payload", 8, 1);
        h_.PostData(id, "", 0, 1);
      }
    }
    for (int32_t timer : {0, 2, 4, 7, 12, 13, 17, 20, 23, 28, 34, -3}) {
      h_.PostData(APP_MSG_ID_UI_TIMER, "x", 2, timer);
      h_.Post(APP_MSG_ID_UI_TIMER, timer);
    }
    // Proves that the posts really allocated something; otherwise equal counts after the run would
    // mean nothing.
    EXPECT_GT(h_.LiveBlocks(), start);
    h_.Run();
    EXPECT_FALSE(h_.ended());
    EXPECT_TRUE(h_.Queued().empty());
    EXPECT_EQ(h_.LiveBlocks(), start);
  }
  // The ends of the run free theirs too.
  long start = h_.LiveBlocks();
  h_.PostData(APP_MSG_ID_SYSTEM_RESET, "x", 2);
  EXPECT_EQ(h_.LiveBlocks(), start + 1);
  EXPECT_EQ(h_.RunOne(), 2);
  EXPECT_EQ(h_.LiveBlocks(), start);
}

}  // namespace

// 223: the expiry of an "App" timer, by the timer table.
#include <cstdio>

#include "roadctl/app.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_send.h"
#include "app_ui_internal.h"

namespace {

// Printed above and below the text by Banner, which adds the line break itself, so neither frame
// string carries one.
constexpr char kStarLine[] = "***************************************************************";  // 63
constexpr char kPlusLine[] = "++++++++++++++++++++++++";  // 24

// What an expiry does, kept apart from the timer id so that many ids can share one behaviour.
// kNotUsed has to stay first: its value is 0, so an entry missing from the end of kRows would be
// zero-filled and treated as not used.
enum class Row {
  kNotUsed,   // never started: logged
  kNothing,   // expiry does nothing
  kStopSelf,  // stops itself
  kStopPost,  // stops itself and posts an app message
  kFormatWait,
  kParkTimeout,
  kAutoReset,
  kParkEventEnd,
  kInfoUpdate,
  kUsage,
  kHook,  // left to a handler of another part
};

// post is read in the kStopPost case and nowhere else in AppUiTimer; the other rows hold 0 there.
struct TimerRow {
  Row row;
  int32_t post;  // kStopPost: the message
};

// Indexed directly by timer id, so the order of the entries is the mapping and one entry put in
// the middle shifts each later timer to the wrong behaviour. Example: id 5 selects kStopPost with
// APP_MSG_ID_UI_LDWS_END.
constexpr TimerRow kRows[kAppTimerCount] = {
    {Row::kNotUsed, 0},                                   // 0
    {Row::kNotUsed, 0},                                   // 1
    {Row::kStopSelf, 0},                                  // 2
    {Row::kNotUsed, 0},                                   // 3
    {Row::kStopPost, APP_MSG_ID_UI_FCWS_END},             // 4
    {Row::kStopPost, APP_MSG_ID_UI_LDWS_END},             // 5
    {Row::kStopPost, APP_MSG_ID_UI_STOP_GO_END},          // 6
    {Row::kNotUsed, 0},                                   // 7
    {Row::kHook, 0},                                      // 8 card-error announcement
    {Row::kHook, 0},                                      // 9 stop time-out
    {Row::kHook, 0},                                      // 10 start time-out
    {Row::kHook, 0},                                      // 11 heartbeat lost
    {Row::kFormatWait, 0},                                // 12
    {Row::kParkTimeout, 0},                               // 13
    {Row::kHook, 0},                                      // 14 auto start/stop
    {Row::kHook, 0},                                      // 15 auto restart
    {Row::kHook, 0},                                      // 16 auto channel
    {Row::kAutoReset, 0},                                 // 17
    {Row::kHook, 0},                                      // 18 auto event
    {Row::kHook, 0},                                      // 19 auto park
    {Row::kNothing, 0},                                   // 20
    {Row::kHook, 0},                                      // 21 time adjust
    {Row::kNothing, 0},                                   // 22
    {Row::kParkEventEnd, 0},                              // 23
    {Row::kHook, 0},                                      // 24 auto LDWS
    {Row::kHook, 0},                                      // 25 auto Stop&Go
    {Row::kHook, 0},                                      // 26 random event
    {Row::kHook, 0},                                      // 27 auto touch
    {Row::kInfoUpdate, 0},                                // 28
    {Row::kHook, 0},                                      // 29 transfer retry
    {Row::kHook, 0},                                      // 30 GPS sensitivity
    {Row::kHook, 0},                                      // 31 Wi-Fi on time-out
    {Row::kUsage, 0},                                     // 32
    {Row::kNothing, 0},                                   // 33
};

// The text goes through "%s", so a percent sign in it is printed as it stands. It has to bring its
// own line break, as all callers here do.
void Banner(const char* line, const char* text) {
  AppDebug(0, "%s\n", line);
  AppDebug(0, "%s", text);
  AppDebug(0, "%s\n", line);
}

}  // namespace

// The range is tested before the index is used. AppTimerRegister and AppTimerReplaceHandler both
// ask here first, so the handler table is filled for kHook rows only.
bool AppTimerIsHookRow(int32_t id) { return id >= 0 && id < kAppTimerCount && kRows[id].row == Row::kHook; }

// Runs one expiry; param1 holds the timer id. The return value is APP_UI_CONTINUE except for a
// kHook row with a handler, where the handler's own action is passed on and the handler may fill
// result.
AppUiAction AppUiTimer(const SYSTEM_MESSAGE& message, POWER_OFF* result) {
  const long id = message.param1;
  AppDebug(4, "app Ui msg : APP_MSG_ID_UI_TIMER - %ld\n", id);
  // The two range tests must come first, as the third one indexes kRows with the id.
  if (id < 0 || id >= kAppTimerCount || kRows[id].row == Row::kNotUsed) {
    AppDebug(-1, "app TIMER event : Not used TIMER event - %ld\n", id);
    return APP_UI_CONTINUE;
  }
  // Narrowed only after the range check, so no id can change its value in the cast.
  const int32_t timer = static_cast<int32_t>(id);
  const TimerRow& row = kRows[timer];
  switch (row.row) {
    case Row::kNotUsed:
    case Row::kNothing:
      break;
    case Row::kStopSelf:
      KillTimer(timer);
      break;
    case Row::kStopPost:
      // Stopped before the message goes out, so a timer that repeats cannot send it a second time.
      KillTimer(timer);
      AppUiCommand(row.post);
      break;
    case Row::kFormatWait: {
      KillTimer(timer);
      // The card is read at expiry, not when the timer was started; the log line and the message
      // parameter use the same copy. The text needs at most 65 characters even with the widest
      // int, so 96 is enough.
      int32_t card = GetBlackBoxAppInfo()->sdIndex;
      char text[96];
      snprintf(text, sizeof(text), " Need Format Wait timer is expired. start SD%d Format. \n", card);
      Banner(kStarLine, text);
      AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, card);
      break;
    }
    case Row::kParkTimeout:
      KillTimer(timer);
      Banner(kStarLine, " Park Timeout \n");
      AppUiCommand(APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT);
      break;
    case Row::kAutoReset:
      KillTimer(timer);
      AppDebug(0, " Auto Reset:Send DC-OUT \n");
      AppUiCommand(APP_MSG_ID_UI_BATTERY_DC_OUT);
      break;
    case Row::kParkEventEnd: {
      KillTimer(timer);
      AppPrivateState& state = AppGetPrivateState();
      // state is a reference to the shared record, so the pause ends here. It is cleared before
      // the text is built, and the line therefore shows 0.
      state.parkEventPause = 0;
      char text[48];
      snprintf(text, sizeof(text), " Park Event Enable(%d) \n", state.parkEventPause);
      Banner(kPlusLine, text);
      break;
    }
    // Neither this row nor kUsage stops its timer here, unlike the rows above.
    case Row::kInfoUpdate:
      AppInfoUpdate();
      break;
    case Row::kUsage:
      AppDisplayUsage(0);
      break;
    case Row::kHook:
      // Looked up at each expiry, so a handler swapped in by AppTimerReplaceHandler counts from
      // the next one. The timer is not stopped here: that is left to the handler. Without a
      // handler the expiry is only logged.
      if (AppTimerHandler handler = AppTimerHandlerOf(timer)) return handler(timer, result);
      AppDebug(0, "app TIMER event : %s - %ld\n", AppTimerIdName(timer), id);
      break;
  }
  return APP_UI_CONTINUE;
}

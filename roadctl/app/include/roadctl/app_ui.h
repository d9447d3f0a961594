// The controller's state machine: AppInit and AppThread on the main thread,
// the dispatch table of the app messages and the "App" timers, and what every
// handler uses.
//
// A handler lives in its own part's source file and is plugged in there with
// one line (a static registration, run before main):
//
//   AppUiAction AppUiDriveStart(const SYSTEM_MESSAGE& m, POWER_OFF* result);
//   APP_UI_HANDLER(APP_MSG_ID_UI_DRIVE_START, AppUiDriveStart);   // 263, 264 and 265
//
//   AppUiAction AppTimerStopTimeout(int32_t timerId, POWER_OFF* result);
//   APP_TIMER_HANDLER(APP_TIMER_ID_STOP_TIMEOUT, AppTimerStopTimeout);
//
// Registering an id registers its whole row: every id that shares its log name
// gets the same handler (the handler tells them apart by message.id). Until a
// row has a handler, its messages log "app Ui msg : <name>" and do nothing.
//
// Rules for handlers: log the "app Ui msg : " line first; run on the main
// thread only; never free message.payload (the loop frees it after the
// handler returns, whatever the handler did): copy what is needed. To end the
// run fill *result and return APP_UI_RETURN.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libcomponent/libcomponent.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/app_state.h"
#include "roadctl/app_timers.h"

// ---- The state machine ----

// Sets up the state, runs AppThread on the calling thread and tears down after
// it. result gets AppThread's result. 1.
int AppInit(POWER_OFF* result);
// Takes the app messages one at a time until a handler fills result. 1.
int AppThread(POWER_OFF* result);

// The steps of the two, for tests that run one message at a time:
// AppInit = AppInitPrepare, AppThread, AppInitFinish;
// AppThread = AppThreadStart, then AppThreadRunOne until it returns 2, with a
// pause of 10 ms (AppSeam::Pause) after each 0.
void AppInitPrepare();
void AppThreadStart();
// One message: 0 when the queue was empty, 1 handled, 2 handled and the run
// ends (result filled).
int AppThreadRunOne(POWER_OFF* result);
void AppInitFinish();

// The pause of the loop on an empty queue (ms).
constexpr int kAppUiIdlePauseMs = 10;

// ---- The dispatch table ----

enum AppUiAction : int {
  APP_UI_CONTINUE = 0,  // the loop goes on
  APP_UI_RETURN = 1,    // the run ends with *result
};
using AppUiHandler = AppUiAction (*)(const SYSTEM_MESSAGE& message, POWER_OFF* result);
using AppTimerHandler = AppUiAction (*)(int32_t timerId, POWER_OFF* result);

// Plugs a handler into the row of id (see the top). 1, or 0 when refused
// (logged): an id that is no handler row, a row that has another handler.
int AppUiRegister(int32_t id, AppUiHandler handler, const char* name);
// Plugs the expiry handler of a timer whose row is left to a handler (8, 9,
// 10, 11, 14-16, 18, 19, 21, 24-27, 29-31). 1, or 0 when refused (logged).
int AppTimerRegister(int32_t id, AppTimerHandler handler, const char* name);

struct AppUiRegistration {
  AppUiRegistration(int32_t id, AppUiHandler handler, const char* name) { AppUiRegister(id, handler, name); }
};
struct AppTimerRegistration {
  AppTimerRegistration(int32_t id, AppTimerHandler handler, const char* name) {
    AppTimerRegister(id, handler, name);
  }
};
#define BB_APP_JOIN2(a, b) a##b
#define BB_APP_JOIN(a, b) BB_APP_JOIN2(a, b)
#define APP_UI_HANDLER(id, handler) \
  static const AppUiRegistration BB_APP_JOIN(g_app_ui_registration_, __LINE__)((id), (handler), #handler)
#define APP_TIMER_HANDLER(id, handler) \
  static const AppTimerRegistration BB_APP_JOIN(g_app_timer_registration_, __LINE__)((id), (handler), #handler)

// The handler plugged into the row of id, or null (not built, or no row).
AppUiHandler AppUiHandlerOf(int32_t id);
AppTimerHandler AppTimerHandlerOf(int32_t id);
// The registrations refused so far (a test checks there are none).
int AppUiRegistrationErrors();
// Tests: put another handler into the row of id (null: the not-built line);
// the previous one is returned so the test can put it back.
AppUiHandler AppUiReplaceHandler(int32_t id, AppUiHandler handler);
AppTimerHandler AppTimerReplaceHandler(int32_t id, AppTimerHandler handler);

// ---- What the handlers share ----

// A handler that needs a payload: 1 when there is one; otherwise logs
// "app Ui msg : <name> - data is invalid.\n" and gives 0 (the handler then
// does nothing).
int AppUiHasPayload(const SYSTEM_MESSAGE& message);
// Copies the payload into out: at most size bytes and never more than the
// length in param2; the rest of out is zeroed. The bytes copied.
size_t AppUiCopyPayload(const SYSTEM_MESSAGE& message, void* out, size_t size);
// The common reset exit: result {7, 0}.
AppUiAction AppUiResetExit(POWER_OFF* result);

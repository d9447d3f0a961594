// The park recording time-out (timer 13): armed for a park session from the
// option file's override or the cut-off time setting, stopped in drive.
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_service_trace.h"
#include "roadctl/app_services.h"
#include "roadctl/app_timers.h"

namespace {

constexpr char kEqualLine[] = "========================================";

void Banner(const char* text) { AppDebug(0, "%s\n%s%s\n", kEqualLine, text, kEqualLine); }

void Start(int value) {
  StartTimer(APP_TIMER_ID_PARK_TIMEOUT, value);
  AppDebug(0, "[Park Record] - Start Park Time Out. Value - %d\n", value);
}

}  // namespace

// Only mode 1 arms the time-out. Every other mode kills the timer and clears the active flag, so
// the next park start reads its value afresh.
void AppStartParkTimeout(int mode) {
  AppServiceTrace("AppStartParkTimeout(%d)", mode);
  AppPrivateState& state = AppGetPrivateState();
  if (mode != 1) {
    KillTimer(APP_TIMER_ID_PARK_TIMEOUT);
    state.parkTimeoutActive = 0;
    Banner("[Drive Record] - Park Time Out Disable.\n");
    return;
  }
  // A second park start within one session leaves the running timer alone; re-arming it here would
  // begin the wait again at each recording restart.
  if (state.parkTimeoutActive) {
    AppDebug(0, "[Park Record] - Continue Park Time Out. Value - %d\n", static_cast<int>(state.parkTimeoutValue));
    return;
  }
  // An override above 0 wins over the setting; 0 or a negative number falls through to
  // GetParkOffTimeValue().
  const int override = state.options.parkTimeoutMs;
  if (override > 0) {
    AppDebug(0, "[Park Record] - Timeout value is set:%d\n", override);
    state.parkTimeoutValue = override;
    state.parkTimeoutActive = 1;
    Start(override);
    return;
  }
  const int value = GetParkOffTimeValue();
  state.parkTimeoutActive = 1;  // also for 0: the session keeps the time-out off
  state.parkTimeoutValue = value;
  if (value == 0) {
    KillTimer(APP_TIMER_ID_PARK_TIMEOUT);
    AppDebug(0, "[Park Record] - Park Time Out Disable. Setting value is disble.\n");
    return;
  }
  Start(value);
}

void AppEndParkTimeout() {
  AppServiceTrace("AppEndParkTimeout()");
  KillTimer(APP_TIMER_ID_PARK_TIMEOUT);
  AppGetPrivateState().parkTimeoutActive = 0;
  Banner("[Record Stop] - Park Time Out Disable.\n");
}

// Compares the setting with the value it had before. If oldValue is 600 and the setting still
// reads 600, the timer runs on; if it now reads 1200, the wait restarts in full.
void AppCheckParkTimeoutReset(int mode, int oldValue) {
  AppServiceTrace("AppCheckParkTimeoutReset(%d, %d)", mode, oldValue);
  if (mode != 1) {
    AppEndParkTimeout();
    return;
  }
  AppPrivateState& state = AppGetPrivateState();
  if (GetParkOffTimeValue() == oldValue) {
    AppDebug(0, "[Park Record] - Continue Park Time Out. Value - %d\n", static_cast<int>(state.parkTimeoutValue));
    return;
  }
  // Must be cleared first, or AppStartParkTimeout(1) would take its continue branch and keep the
  // old value.
  state.parkTimeoutActive = 0;
  AppStartParkTimeout(1);
}

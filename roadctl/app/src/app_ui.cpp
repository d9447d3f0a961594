// The state machine's frame: AppInit, the loop of AppThread and the dispatch
// of the app messages.
#include "roadctl/app_ui.h"

#include <cstdio>
#include <cstring>

#include "common/ipc_message.h"
#include "common/process.h"
#include "libhistory/libhistory.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_seam.h"
#include "drivers/manager/device_drv.h"
#include "app_ui_internal.h"

namespace {

constexpr const char kSizeLine[] = ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>";  // 31

// {1, 4, 180, 0, 1}: the history library's own settings.
constexpr HISTORY_CONFIG kHistoryConfig = {{1, 4, 180, 0, 1}};

// 101 and 102: the run ends without the power-off step.
AppUiAction EndRun(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  // Only the system reset plays its sound; any other message that ends the run here goes straight
  // to the result.
  if (m.id == APP_MSG_ID_SYSTEM_RESET) Seam().AppPlayWav(APP_WAV_SYSTEM_RESET, 0);
  AppDebug(0, "stop App Ui Thread\n");
  *result = POWER_OFF{POWER_OFF_CMD_END, 0};
  return APP_UI_RETURN;
}

// The kind of the message id decides: the timer and the run-ending messages are handled in this
// frame, and others go to their registered handler. The returned action tells the loop whether to
// go on.
AppUiAction Dispatch(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  switch (AppMsgIdKind(m.id)) {
    case AppMsgKind::kFrame:
      if (m.id == APP_MSG_ID_UI_TIMER) return AppUiTimer(m, result);
      return EndRun(m, result);
    case AppMsgKind::kHandler:
      if (AppUiHandler handler = AppUiHandlerOf(m.id)) return handler(m, result);
      // An id that is meant to have a handler but has none registered is only logged, and the loop
      // goes on.
      AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
      return APP_UI_CONTINUE;
    case AppMsgKind::kIgnored:
      return APP_UI_CONTINUE;
    case AppMsgKind::kNoHandler:
    case AppMsgKind::kUnknown:
      break;
  }
  AppDebug(-1, "app Ui msg : Unknown msg - %ld\n", static_cast<long>(m.id));
  return APP_UI_CONTINUE;
}

}  // namespace

void AppInitPrepare() {
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  memset(info, 0, sizeof(*info));
  snprintf(info->version, sizeof(info->version), "%d.%d%d", 0, 2, 0);
  // The structure was zeroed above, so copying at most size - 1 characters leaves the terminator
  // in place.
  strncpy(info->model, GetModelName(), sizeof(info->model) - 1);
  AppDebug(0, "%s ROADCTL_INFO size is OK(%d/%d).\n", kSizeLine, static_cast<int>(sizeof(ROADCTL_INFO)),
           IPC_MESSAGE_DATA_SIZE);
  {
    // The record information is shared, so it is cleared and marked under its mutex, and nobody
    // who takes the lock sees it half done.
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    ROADREC_INFO* record = AppGetRecordInfo();
    memset(record, 0, sizeof(*record));
    record->recordStatus = -1;
  }
  AppDebug(0, "%s ROADREC_INFO size is OK(%d/%d).\n", kSizeLine, static_cast<int>(sizeof(ROADREC_INFO)),
           IPC_MESSAGE_DATA_SIZE);
  // Has to come after the memset, which would put it back to 0.
  info->sdStatus = -1;
  info->powerStatus = 0;
  AppPrivateState& state = AppGetPrivateState();
  int32_t parkTimeoutValue = state.parkTimeoutValue;  // has no initial value of its own
  // Puts the private state back to its initial values, among them once-a-run marks such as
  // setupHelperAngleSaved. The park timeout is the exception and is carried over.
  state = AppPrivateState{};
  state.parkTimeoutValue = parkTimeoutValue;
  AppWifiTransferQueueInit();
  DeviceDrvStopWithRecord();
  info->menuOn = 0;
  info->tempOn = 0;
  info->lcdOn = 0;
}

void AppThreadStart() {
  history_init(&kHistoryConfig);
  AppGetPrivateState().firmwareImageKind = 0;
  AppDebug(0, "run App Ui Thread\n");
  StartTimer(APP_TIMER_ID_INFO_UPDATE, kAppTimerInfoUpdateMs);
  StartTimer(APP_TIMER_ID_TIME_ADJUST, kAppTimerTimeAdjustMs);
  StartTimer(APP_TIMER_ID_USAGE, kAppTimerUsageMs);
}

int AppThreadRunOne(POWER_OFF* result) {
  SYSTEM_MESSAGE m;
  // With no message, or on a failed receive, 0 is returned and result is left untouched.
  if (SystemMessageReceive(&m, APP_MSG_TYPE_UI, 1) <= 0) return 0;
  AppUiAction action = Dispatch(m, result);
  // The payload is the loop's: handlers copy what they need.
  bbMemFree(m.payload);
  // 2 ends the loop in AppThread and 1 means that a message was dealt with.
  return action == APP_UI_RETURN ? 2 : 1;
}

int AppThread(POWER_OFF* result) {
  POWER_OFF local{0, 0};
  // Handlers write through this pointer, so a caller that passes null gets a local one instead.
  POWER_OFF* out = result ? result : &local;
  AppThreadStart();
  for (;;) {
    int r = AppThreadRunOne(out);
    if (r == 2) return 1;
    // The pause comes only when no message was received, so waiting messages are taken one after
    // another without delay.
    if (r == 0) Seam().Pause(kAppUiIdlePauseMs);
  }
}

void AppInitFinish() {
  AppPlaySettingOut(1);
  // Stops the timers that AppThreadStart began, before the transfer queue set up in AppInitPrepare
  // is taken down.
  KillAllTimer();
  AppWifiTransferQueueDeInit();
}

int AppInit(POWER_OFF* result) {
  AppInitPrepare();
  // Returns only after a message has ended the run, so the finishing steps follow the last
  // handler.
  AppThread(result);
  AppInitFinish();
  return 1;
}

int AppUiHasPayload(const SYSTEM_MESSAGE& message) {
  if (message.payload) return 1;
  AppDebug(-1, "app Ui msg : %s - data is invalid.\n", AppMsgIdName(message.id));
  return 0;
}

size_t AppUiCopyPayload(const SYSTEM_MESSAGE& message, void* out, size_t size) {
  size_t n = 0;
  // param2 is the payload's length in bytes, and the smaller of it and size is copied. With size
  // 16, a param2 of 12 copies 12 bytes and zeroes 4, while 40 copies 16. A null payload or a
  // length of 0 or less zeroes the whole output and returns 0.
  if (message.payload && message.param2 > 0) n = static_cast<size_t>(message.param2) < size ? message.param2 : size;
  if (n) memcpy(out, message.payload, n);
  if (n < size) memset(static_cast<char*>(out) + n, 0, size - n);
  return n;
}

// A handler returns this action to end the loop; AppThread's caller then finds the reset command
// in the result.
AppUiAction AppUiResetExit(POWER_OFF* result) {
  *result = POWER_OFF{POWER_OFF_CMD_RESET, 0};
  return APP_UI_RETURN;
}

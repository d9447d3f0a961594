// Stand-in of the recorder's start report, replaced by [recorder-reports]
// with its handler: on the row of APP_MSG_ID_UI_ENCODING_STARTED (361, 363,
// 364) it only switches the drivers for recording (the G-sensor's mode and
// enable, the LEDs, the GPS power, the rear cameras), as the report's handler
// does once built.
#include "drivers/manager/device_drv.h"
#include "roadctl/app.h"
#include "roadctl/app_state.h"
#include "roadctl/app_ui.h"

namespace {

AppUiAction AppUiEncodingStartedStandIn(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  int recordMode = GetBlackBoxAppInfo()->recordMode;
  DeviceDrvStartWithRecord(recordMode != 0, recordMode == 0 ? 1 : 0);
  return APP_UI_CONTINUE;
}

}  // namespace

APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_STARTED, AppUiEncodingStartedStandIn);

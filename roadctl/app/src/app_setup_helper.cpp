// The set-up helper's last angle, kept in "/mnt/mmc/.CONFIG/shangle.txt" (16
// bytes: the angle as decimal text, zero-padded) at most once a run.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board/board_file.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/manager/device_drv.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_service_trace.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_services.h"
#include "app_card_files.h"

namespace {

constexpr char kAngleFile[] = "/mnt/mmc/.CONFIG/shangle.txt";
constexpr size_t kAngleSize = 16;
constexpr int kAngleError = -1;

}  // namespace

void AppSaveSetupHelperLastAngle() {
  AppServiceTrace("AppSaveSetupHelperLastAngle()");
  AppPrivateState& state = AppGetPrivateState();
  if (state.setupHelperAngleSaved) {
    AppDebug(0, "[SetupHelper] already saved. angle save skip\n");
    return;
  }
  // Any value but 0 leaves without setting the saved mark, so a later call in the same run can
  // still save.
  if (GetSetuphelperValue() != 0) return;
  const ROADCTL_INFO& info = *GetBlackBoxAppInfo();
  int angle = info.setupHelperLastAngle;
  // A fresh angle is taken only in drive mode and with a sensor driver. In park mode the last
  // angle from the snapshot is written.
  if (info.recordMode == 0 && gsensorDrv) {
    int now = gsensorDrv->GetSetupHelpDriveAngle();
    // -1 stands for a failed reading, so the previous angle is kept and still gets written.
    if (now == kAngleError) {
      AppDebug(0, "[SetupHelper] angle error:%d, keep prev angle:%d\n", now, angle);
    } else {
      AppDebug(0, "[SetupHelper] angle ok. change angle %d => %d\n", angle, now);
      angle = now;
    }
  }
  state.setupHelperAngleSaved = 1;  // also when the write fails: one try a run
  if (BoardAccess(kAngleFile, F_OK) <= 0) AppCardFileCreate(kAngleFile, kAngleSize, "[SetupHelper]");
  // Zeroed first because all 16 bytes go to the file: an angle of -12 gives 3 characters and 13
  // zero bytes. The longest int takes 11 characters and the terminator, so it fits.
  char text[kAngleSize] = {};
  snprintf(text, sizeof(text), "%d", angle);
  int e = AppCardFileWrite(kAngleFile, text, sizeof(text));
  if (e != 0) {
    AppDebug(-1, "[SetupHelper] Open Error. error:%d(%s)\n", e, strerror(e));
    return;
  }
  AppDebug(0, "[SetupHelper] %d(%s)\n", angle, text);
}

int AppInitSetupHelper() {
  if (gsensorDrv) gsensorDrv->InitSetupHelp();
  return 0;
}

// Stand-ins of the firmware set-up, the settings application, the diagnostic
// logs, the park-event and set-up-helper files and the speed-camera database
// installation.
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_stub.h"

int FWInit() { return 1; }

int AppSettingBackupLoad() { return SettingBackupLoad(); }

int AppDrvSettingInit() { return 1; }

void AppLogOptionClose(int stopTimers, int keepConsole) {
  AppStubCall(0, "AppLogOptionClose(%d, %d)", stopTimers, keepConsole);
}

// No marker files are read yet: every start adds its boot-log row.
int AppLogOptionCheck() { return AppStubCall(0, "AppLogOptionCheck()"); }

int AppSpeedCamDBFileCheck() { return AppStubCall(1, "AppSpeedCamDBFileCheck()"); }
int AppCyclopsDBFileCheck() { return AppStubCall(1, "AppCyclopsDBFileCheck()"); }

void AppParkEventSave() {}

void AppSaveSetupHelperLastAngle() {}

// Stand-ins of the firmware set-up, the settings application, the diagnostic
// logs and the park-event and set-up-helper files.
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app_parts.h"

int FWInit() { return 1; }

int AppSettingBackupLoad() { return SettingBackupLoad(); }

int AppDrvSettingInit() { return 1; }

void AppLogOptionClose(int, int) {}

void AppParkEventSave() {}

void AppSaveSetupHelperLastAngle() {}

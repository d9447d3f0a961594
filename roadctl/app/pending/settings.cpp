// Stand-ins of the settings application, replaced by [settings-apply]: the
// backup load, the drivers' settings, a new setting applied, the user's
// network settings cleared and the set-up helper's angle saved.
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_services.h"
#include "roadctl/app_stub.h"

int AppSettingBackupLoad() { return SettingBackupLoad(); }

int AppDrvSettingInit() { return 1; }

int AppNewSettingApply(int start) { return AppStubCall(0, "AppNewSettingApply(%d)", start); }

int AppClearUserNetConfig() { return AppStubCall(0, "AppClearUserNetConfig()"); }

void AppSaveSetupHelperLastAngle() {}

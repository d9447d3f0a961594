// Stand-ins of the settings application, replaced by [settings-apply]: the
// backup load, the drivers' settings, a new setting applied, the user's
// network settings cleared and the set-up helper's angle saved.
#include "drivers/manager/device_drv.h"
#include "drivers/mic/mic.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_services.h"
#include "roadctl/app_stub.h"

int AppSettingBackupLoad() { return SettingBackupLoad(); }

// Until the settings are applied: the microphone, unmuted at its start,
// follows the voice-recording setting, since the record information block
// takes its mute.
int AppDrvSettingInit() {
  if (micDrv && GetSettingValue(SYSENV_ID_VOICE_RECORD) == 0) micDrv->Mute();
  return 1;
}

int AppNewSettingApply(int start) { return AppStubCall(0, "AppNewSettingApply(%d)", start); }

int AppClearUserNetConfig() { return AppStubCall(0, "AppClearUserNetConfig()"); }


// Stand-ins of the services that the card and key handlers call: the quick
// power-off, park time-out and power-on time of the power services, the
// settings application, the marker files and factory mode, the firmware
// upgrade and the ADAS debug value.
#include "roadctl/app_services.h"
#include "roadctl/app_stub.h"

// A scripted 1 is a power-off that happened: *out as the service fills it.
int AppSystemQuickPowerOff(int noti, int record, int type, POWER_OFF* out) {
  int r = AppStubCall(0, "AppSystemQuickPowerOff(%d, %d, %d)", noti, record, type);
  if (r == 1 && out) *out = POWER_OFF{4, 0};
  return r;
}

void AppStartParkTimeout(int mode) { AppStubCall(0, "AppStartParkTimeout(%d)", mode); }

void AppPowerOnTime() { AppStubCall(0, "AppPowerOnTime()"); }

int AppNewSettingApply(int start) { return AppStubCall(0, "AppNewSettingApply(%d)", start); }

int AppClearUserNetConfig() { return AppStubCall(0, "AppClearUserNetConfig()"); }

int AppStartOptionCheck() { return AppStubCall(1, "AppStartOptionCheck()"); }

int AppEnterFactoryMode() { return AppStubCall(1, "AppEnterFactoryMode()"); }

int FWUpgradeFileCheck() { return AppStubCall(0, "FWUpgradeFileCheck()"); }

int FWUpgradeStart(int kind) { return AppStubCall(0, "FWUpgradeStart(%d)", kind); }

int AppAdasDebugCheck() { return AppStubCall(0, "AppAdasDebugCheck()"); }

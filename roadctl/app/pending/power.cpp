// Stand-ins of the power services, replaced by [vehicle-power] and
// [park-status]: the quick power-off, the park time-out and power-on time, the
// play/settings exit, the status refresh and the park session.
#include "roadctl/app_parts.h"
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

void AppPlaySettingOut(int delay) { AppStubCall(0, "AppPlaySettingOut(%d)", delay); }

void AppInfoUpdate() { AppStubCall(0, "AppInfoUpdate()"); }

int AppParkEventLoad(int keep) { return AppStubCall(0, "AppParkEventLoad(%d)", keep); }

void AppParkEventUpdate() { AppStubCall(0, "AppParkEventUpdate()"); }

int AppGetParkDuration() { return AppStubCall(0, "AppGetParkDuration()"); }

void AppParkEventSave() {}

int AppParkEventNotiWithoutGUI() { return AppStubCall(0, "AppParkEventNotiWithoutGUI()"); }

// Stand-ins of the firmware set-up and upgrade, replaced by [upgrade-camdb].
#include "roadctl/app_parts.h"
#include "roadctl/app_services.h"
#include "roadctl/app_stub.h"

int FWInit() { return 1; }

int FWUpgradeFileCheck() { return AppStubCall(0, "FWUpgradeFileCheck()"); }

int FWUpgradeStart(int kind) { return AppStubCall(0, "FWUpgradeStart(%d)", kind); }

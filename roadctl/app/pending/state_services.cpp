// Stand-ins of the services that the state machine's frame calls: the
// file-transfer queue of the Wi-Fi control, and the play/settings exit and
// the status refresh of the power and status services.
#include "roadctl/app_parts.h"
#include "roadctl/app_stub.h"

int AppWifiTransferQueueInit() { return AppStubCall(1, "AppWifiTransferQueueInit()"); }

int AppWifiTransferQueueDeInit() { return AppStubCall(1, "AppWifiTransferQueueDeInit()"); }

void AppPlaySettingOut(int delay) { AppStubCall(0, "AppPlaySettingOut(%d)", delay); }

void AppInfoUpdate() { AppStubCall(0, "AppInfoUpdate()"); }

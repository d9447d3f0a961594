// Stand-ins of the services that the state machine's frame and the recording
// control call: the file-transfer queue of the Wi-Fi control (always empty),
// and the play/settings exit, the status refresh and the park session of the
// power and status services.
#include "roadctl/app_parts.h"
#include "roadctl/app_stub.h"
#include "roadctl/app_wifi.h"

int AppWifiTransferQueueInit() { return AppStubCall(1, "AppWifiTransferQueueInit()"); }

int AppWifiTransferQueueDeInit() { return AppStubCall(1, "AppWifiTransferQueueDeInit()"); }

int AppWifiTransferQueuePop(WIFI_TRANSFER_QUEUE_ITEM*) { return AppStubCall(0, "AppWifiTransferQueuePop()"); }

void AppPlaySettingOut(int delay) { AppStubCall(0, "AppPlaySettingOut(%d)", delay); }

void AppInfoUpdate() { AppStubCall(0, "AppInfoUpdate()"); }

int AppParkEventLoad(int keep) { return AppStubCall(0, "AppParkEventLoad(%d)", keep); }

void AppParkEventUpdate() { AppStubCall(0, "AppParkEventUpdate()"); }

int AppGetParkDuration() { return AppStubCall(0, "AppGetParkDuration()"); }

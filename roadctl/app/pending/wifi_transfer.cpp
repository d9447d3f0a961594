// Stand-in of the Wi-Fi file-transfer queue, replaced by [wifi-transfer]:
// always empty.
#include "roadctl/app_stub.h"
#include "roadctl/app_wifi.h"

int AppWifiTransferQueueInit() { return AppStubCall(1, "AppWifiTransferQueueInit()"); }

int AppWifiTransferQueueDeInit() { return AppStubCall(1, "AppWifiTransferQueueDeInit()"); }

int AppWifiTransferQueuePop(WIFI_TRANSFER_QUEUE_ITEM*) { return AppStubCall(0, "AppWifiTransferQueuePop()"); }

// Stand-in of the Wi-Fi file-transfer queue and the Wi-Fi switch, replaced
// by [wifi-transfer]: always empty, nothing is sent or switched.
#include "roadctl/app_stub.h"
#include "roadctl/app_wifi.h"

int AppWifiTransferQueueInit() { return AppStubCall(1, "AppWifiTransferQueueInit()"); }

int AppWifiTransferQueueDeInit() { return AppStubCall(1, "AppWifiTransferQueueDeInit()"); }

int AppWifiTransferQueuePop(WIFI_TRANSFER_QUEUE_ITEM*) { return AppStubCall(0, "AppWifiTransferQueuePop()"); }

int AppWifiTransferQueuePush(const WIFI_TRANSFER_QUEUE_ITEM* item) {
  if (!item) return AppStubCall(0, "AppWifiTransferQueuePush(null)");
  return AppStubCall(0, "AppWifiTransferQueuePush(%s, %d, %d)", item->path, item->status, item->fileType);
}

int AppWifiTransferQueueSend() { return AppStubCall(0, "AppWifiTransferQueueSend()"); }

int AppWIFIOnOff(int on, int audio, int gui) { return AppStubCall(0, "AppWIFIOnOff(%d, %d, %d)", on, audio, gui); }

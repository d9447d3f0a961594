// The controller's Wi-Fi services as the rest of the controller calls them.
#pragma once

#include <cstddef>
#include <cstdint>

// The hardware address of a network interface: the first line of its
// "/sys/class/net/<interface>/address" (a board path), without the line end,
// into out (cleared to size bytes first). A file that cannot be read leaves
// out as it was. Only an interface name of 1 to 15 characters from
// [A-Za-z0-9._-] (and neither "." nor "..") is looked up: any other name
// gives an empty out. 1 when read, else 0.
int AppWifiGetMacAddress(char* out, size_t size, const char* interface);

// True for a name that may name a network interface (the rule above).
bool AppWifiIsInterfaceName(const char* name);

// One file of the transfer queue (130 bytes, copied by value).
struct WIFI_TRANSFER_QUEUE_ITEM {
  char path[128];  // full path, NUL-terminated
  uint8_t status;  // 0 new, 1 sending, 2 failed
  uint8_t fileType;
};
static_assert(sizeof(WIFI_TRANSFER_QUEUE_ITEM) == 130, "WIFI_TRANSFER_QUEUE_ITEM is 130 bytes");

// Copies the head of the transfer queue into *out without removing it: the
// number of queued files (0 when empty, *out untouched).
int AppWifiTransferQueuePop(WIFI_TRANSFER_QUEUE_ITEM* out);
// Appends a copy of *item: the new number of queued files.
int AppWifiTransferQueuePush(const WIFI_TRANSFER_QUEUE_ITEM* item);
// Hands the head of the queue to the transfer: 1 when a file was handed over.
int AppWifiTransferQueueSend();
// Wi-Fi on (on 1) or off (0), with the prompt when audio is 1; gui is only
// logged. 1 when switched, 0 when skipped.
int AppWIFIOnOff(int on, int audio, int gui);

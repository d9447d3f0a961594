// The controller's Wi-Fi services as the rest of the controller calls them.
#pragma once

#include <cstddef>

// The hardware address of a network interface: the first line of its
// "/sys/class/net/<interface>/address" (a board path), without the line end,
// into out (cleared to size bytes first). A file that cannot be read leaves
// out as it was. Only an interface name of 1 to 15 characters from
// [A-Za-z0-9._-] (and neither "." nor "..") is looked up: any other name
// gives an empty out. 1 when read, else 0.
int AppWifiGetMacAddress(char* out, size_t size, const char* interface);

// True for a name that may name a network interface (the rule above).
bool AppWifiIsInterfaceName(const char* name);

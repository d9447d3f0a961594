// The recording double of CWifi for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/wifi/wifi.h"

CWifi::CWifi(int id, const char* name) : CDriver(id, name, "BB_DEBUG_WIFI") {}

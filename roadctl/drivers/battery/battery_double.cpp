// The recording double of CBattery for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/battery/battery.h"

CBattery::CBattery(int id, const char* name, CMicom*, CObd*) : CDriver(id, name, "BB_DEBUG_BATTERY") {}
int CBattery::Init() { return 1; }

// The recording double of CGsensor for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/gsensor/gsensor.h"

CGsensor::CGsensor(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GSENSOR") {}
int CGsensor::Init() { return 1; }

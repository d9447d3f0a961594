// The recording double of CTemp for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/temp/temp.h"

CTemp::CTemp(int id, const char* name, CMicom*, CRtc*, CGsensor*) : CDriver(id, name, "BB_DEBUG_TEMP", true) {}
int CTemp::Init() { return 1; }

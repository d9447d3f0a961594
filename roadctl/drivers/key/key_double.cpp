// The recording double of CKey for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/key/key.h"

CKey::CKey(int id, const char* name, CMicom*, int, const INPUT_KEY*) : CDriver(id, name, "BB_DEBUG_KEY") {}
CKey::~CKey() { Destroy(); }
int CKey::Init() { return 1; }
int CKey::Enable() { return CDriver::Enable(); }

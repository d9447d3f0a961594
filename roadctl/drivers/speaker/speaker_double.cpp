// The recording double of CSpeaker for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/speaker/speaker.h"

CSpeaker::CSpeaker(int id, const char* name) : CDriver(id, name, "BB_DEBUG_SPEAKER") {}

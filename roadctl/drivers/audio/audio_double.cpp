// The recording double of CAudio for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/audio/audio.h"

#include "call_log.h"

using ctltest::RecordCall;

CAudio::CAudio(int id, CSpeaker*, const char* name) : CDriver(id, name, "BB_DEBUG_AUDIO") {}
CAudio::~CAudio() { Destroy(); }
int CAudio::Init() { return 1; }
int CAudio::GetPlayID() { return RecordCall(-1, "CAudio::GetPlayID()"); }

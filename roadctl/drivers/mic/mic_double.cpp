// The recording double of CMic for the state-machine tests: its shape, and
// each operation the controller calls recorded in the call log.
#include "drivers/mic/mic.h"

#include "call_log.h"

using ctltest::RecordCall;

CMic::CMic(int id, const char* name) : CDriver(id, name, "BB_DEBUG_MIC") {}
int CMic::Init() { return 1; }
void CMic::SetVolume(int volume) { RecordCall(0, "CMic::SetVolume(%d)", volume); }
void CMic::Unmute() { RecordCall(0, "CMic::Unmute()"); }
void CMic::Mute() { RecordCall(0, "CMic::Mute()"); }
int CMic::GetVolume() { return RecordCall(100, "CMic::GetVolume()"); }
int CMic::GetMute() { return RecordCall(0, "CMic::GetMute()"); }

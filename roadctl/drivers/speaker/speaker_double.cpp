// The recording double of CSpeaker for the state-machine tests: its shape,
// and each operation the controller calls recorded in the call log.
#include "drivers/speaker/speaker.h"

#include "call_log.h"

using ctltest::RecordCall;

CSpeaker::CSpeaker(int id, const char* name) : CDriver(id, name, "BB_DEBUG_SPEAKER") {}
int CSpeaker::Init() { return 1; }
void CSpeaker::SetVolume(int volume) { RecordCall(0, "CSpeaker::SetVolume(%d)", volume); }
int CSpeaker::Unmute() { return RecordCall(1, "CSpeaker::Unmute()"); }
int CSpeaker::Mute() { return RecordCall(1, "CSpeaker::Mute()"); }
int CSpeaker::GetVolume() { return RecordCall(50, "CSpeaker::GetVolume()"); }
int CSpeaker::GetMute() { return RecordCall(0, "CSpeaker::GetMute()"); }

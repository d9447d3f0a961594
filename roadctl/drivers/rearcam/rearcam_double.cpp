// The recording double of CRearCam for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/rearcam/rearcam.h"

#include "call_log.h"

using ctltest::RecordCall;

CRearCam::CRearCam(int id, const char* name) : CDriver(id, name, "BB_DEBUG_REARCAM") {}
CRearCam::~CRearCam() { Destroy(); }
int CRearCam::Init() { return 1; }
int CRearCam::Exit() { return CDriver::Exit(); }
int CRearCam::Enable() { return RecordCall(1, "CRearCam::Enable()"); }
int CRearCam::Disable() { return RecordCall(1, "CRearCam::Disable()"); }
int CRearCam::Power(bool on) { return RecordCall(1, "CRearCam::Power(%d)", on ? 1 : 0); }
int CRearCam::GetRearStatusRaw(int input) { return RecordCall(0, "CRearCam::GetRearStatusRaw(%d)", input); }
int CRearCam::GetDetectRearResolution(int input) {
  return RecordCall(-1, "CRearCam::GetDetectRearResolution(%d)", input);
}

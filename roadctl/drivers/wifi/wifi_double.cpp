// The recording double of CWifi for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/wifi/wifi.h"

#include "call_log.h"

using ctltest::RecordCall;

CWifi::CWifi(int id, const char* name) : CDriver(id, name, "BB_DEBUG_WIFI") {}
CWifi::~CWifi() { Destroy(); }
int CWifi::Init() { return 1; }
int CWifi::Exit() { return CDriver::Exit(); }
int CWifi::Power(bool on) { return RecordCall(1, "CWifi::Power(%s)", on ? "true" : "false"); }
int CWifi::FakePower(bool on) { return RecordCall(1, "CWifi::FakePower(%s)", on ? "true" : "false"); }
int CWifi::IsPower() { return RecordCall(0, "CWifi::IsPower()"); }

// The recording double of CLog for the state-machine tests: its shape
// without a thread or files, and each operation recorded in the call log.
#include "drivers/log/log.h"

#include "call_log.h"

using ctltest::RecordCall;

// Stands in for CLog under the state-machine tests: the log operations hand RecordCall a fixed
// answer and a text of the call, with most of its arguments, so a test can check what was asked of
// the log. Nothing is opened or written, the battery and temperature drivers are ignored, and
// construction, Init, Exit and Enable leave no record of their own. Enable goes through the base
// class.
CLog::CLog(int id, const char* name, CBattery*, CTemp*) : CDriver(id, name, "BB_DEBUG_LOG") {}
CLog::~CLog() { Destroy(); }
int CLog::Init() { return 1; }
int CLog::Exit() { return 1; }
int CLog::Enable() { return CDriver::Enable(); }
int CLog::GpsEnable() { return RecordCall(1, "CLog::GpsEnable()"); }
int CLog::VoltageEnable() { return RecordCall(1, "CLog::VoltageEnable()"); }
int CLog::TemperatureEnable() { return RecordCall(1, "CLog::TemperatureEnable()"); }
int CLog::GSensorEnable() { return RecordCall(1, "CLog::GSensorEnable()"); }
int CLog::OBDEnable() { return RecordCall(1, "CLog::OBDEnable()"); }
int CLog::GpsLogPush(const char*, int length) { return RecordCall(1, "CLog::GpsLogPush(%d bytes)", length); }
int CLog::GSensorLogPush(float x, float y, float z) {
  return RecordCall(1, "CLog::GSensorLogPush(%.2f, %.2f, %.2f)", x, y, z);
}
int CLog::OBDLogPush(const char*) { return RecordCall(1, "CLog::OBDLogPush()"); }
int CLog::LogClose() { return RecordCall(1, "CLog::LogClose()"); }
int CLog::GSensorDisable() { return RecordCall(1, "CLog::GSensorDisable()"); }
int CLog::IsLogEnable() { return RecordCall(0, "CLog::IsLogEnable()"); }
int CLog::LogProtect(int on) { return RecordCall(1, "CLog::LogProtect(%d)", on); }
// The counts are zeroed only for countRows above 0: BootEnable(0, 0, &b, &o) leaves b and o as the
// caller set them. Either pointer may be null.
int CLog::BootEnable(int countRows, int ignored, int* bootCountOut, int* offCountOut) {
  if (countRows > 0 && bootCountOut) *bootCountOut = 0;
  if (countRows > 0 && offCountOut) *offCountOut = 0;
  return RecordCall(1, "CLog::BootEnable(%d, %d)", countRows, ignored);
}
int CLog::BootLogReady() { return RecordCall(0, "CLog::BootLogReady()"); }
int CLog::BootLogPush(int last, int type, int a) {
  return RecordCall(1, "CLog::BootLogPush(%d, %d, %d)", last, type, a);
}
int CLog::BootCount() { return RecordCall(0, "CLog::BootCount()"); }

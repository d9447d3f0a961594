// The recording double of CLog for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/log/log.h"

#include "call_log.h"

using ctltest::RecordCall;

CLog::CLog(int id, const char* name, CBattery*, CTemp*) : CDriver(id, name, "BB_DEBUG_LOG") {}
int CLog::Init() { return 1; }
int CLog::BootLogPush(int last, int type, int a) {
  return RecordCall(1, "CLog::BootLogPush(%d, %d, %d)", last, type, a);
}
int CLog::LogProtect(int on) { return RecordCall(1, "CLog::LogProtect(%d)", on); }
int CLog::BootLogReady() { return RecordCall(0, "CLog::BootLogReady()"); }
int CLog::GSensorLogPush(float x, float y, float z) {
  return RecordCall(1, "CLog::GSensorLogPush(%.2f, %.2f, %.2f)", x, y, z);
}
int CLog::GpsLogPush(const char*, int length) { return RecordCall(1, "CLog::GpsLogPush(%d bytes)", length); }

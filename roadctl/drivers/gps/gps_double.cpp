// The recording double of CGps for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/gps/gps.h"

#include <cstring>
#include <mutex>
#include <string>

#include "call_log.h"
#include "driver_doubles.h"

using ctltest::RecordCall;

namespace {

std::mutex g_lock;
std::string g_cyclops_version;

}  // namespace

CGps::CGps(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GPS") {}
int CGps::Init() { return 1; }
int CGps::SetSpeedCamEnable(int on) { return RecordCall(1, "CGps::SetSpeedCamEnable(%d)", on); }
int CGps::SetCyclopsEnable(int on) { return RecordCall(1, "CGps::SetCyclopsEnable(%d)", on); }
int CGps::CyclopsDBVersion(char* out) {
  if (out) {
    std::lock_guard<std::mutex> lock(g_lock);
    memset(out, 0, kCyclopsVersionSize);
    memcpy(out, g_cyclops_version.data(), strnlen(g_cyclops_version.c_str(), kCyclopsVersionSize));
  }
  return RecordCall(1, "CGps::CyclopsDBVersion()");
}

namespace ctltest {

void SetCyclopsVersionText(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_cyclops_version = text;
}

}  // namespace ctltest

int CGps::SetLogDrv(CLog* log) {
  logDriver = log;
  return RecordCall(1, "CGps::SetLogDrv(%s)", log ? "log" : "null");
}
int CGps::SetGSensorDrv(CGsensor* gsensor) {
  gsensorDriver = gsensor;
  return RecordCall(1, "CGps::SetGSensorDrv(%s)", gsensor ? "gsensor" : "null");
}

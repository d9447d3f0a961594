// The recording double of CGps for the state-machine tests: its shape
// without a thread or a port, and each operation of the device side recorded
// in the call log (the data side and the connection events are the
// driver's own code).
#include "drivers/gps/gps.h"

#include <cstring>
#include <mutex>
#include <string>

#include "call_log.h"
#include "driver_doubles.h"

using ctltest::RecordCall;

namespace {

// Hands most device-side calls to RecordCall and returns what it gives back, so a test can check
// which operations ran and with what arguments. Some setters also store their argument in the
// driver's own fields, which other driver code can read. Init, Exit, Pass and GetGPSPowerMode
// leave no record. g_lock guards the version text that SetCyclopsVersionText sets and
// CyclopsDBVersion copies out.
std::mutex g_lock;
std::string g_cyclops_version;

}  // namespace

const uint8_t kUbxCfgNmea[28] = {};
const uint8_t kUbxCfgRst[12] = {};

CGps::CGps(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GPS") {}
// Destroy runs while the object is still a CGps, so a virtual call inside it would still reach
// this class's overrides.
CGps::~CGps() { Destroy(); }
int CGps::Init() { return 1; }
int CGps::Exit() { return 1; }
void CGps::Pass() {}
int CGps::CyclopsDBVersion(char* out) {
  if (out) {
    std::lock_guard<std::mutex> lock(g_lock);
    memset(out, 0, kCyclopsVersionSize);
    // The copy ends at the first NUL or at kCyclopsVersionSize; the memset has already zeroed what
    // a shorter text leaves.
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
  // The log gets a word in place of the address, which could differ between runs.
  return RecordCall(1, "CGps::SetLogDrv(%s)", log ? "log" : "null");
}
int CGps::SetGSensorDrv(CGsensor* gsensor) {
  gsensorDriver = gsensor;
  return RecordCall(1, "CGps::SetGSensorDrv(%s)", gsensor ? "gsensor" : "null");
}
int CGps::PowerControl(int init, int power) { return RecordCall(1, "CGps::PowerControl(%d, %d)", init, power); }
int CGps::Power(int on, int mode, int option) {
  // With alwaysOn at 1, Power(0, 0, 0) still leaves powerOn set.
  powerOn = on > 0 || alwaysOn > 0;
  return RecordCall(1, "CGps::Power(%d, %d, %d)", on, mode, option);
}
int CGps::SetGPSAlwaysPowerOn(int flag) {
  alwaysOn = flag;
  return RecordCall(1, "CGps::SetGPSAlwaysPowerOn(%d)", flag);
}
int CGps::GetGPSPowerMode(int* parkOnOut) {
  if (parkOnOut) *parkOnOut = parkOn;
  return parkMode;
}
void CGps::GPSTimeSyncClear() {
  // With this at 0, GpsConnectionEvents posts the time again at the next dated 3D fix.
  timeSynced = 0;
  RecordCall(1, "CGps::GPSTimeSyncClear()");
}
void CGps::GpsActivateEnable(int a) {
  // activatePosted is left alone, so arming again does not repeat a moving event already posted.
  activateArmed = a > 0 ? 1 : 0;
  RecordCall(1, "CGps::GpsActivateEnable(%d)", a);
}
void CGps::SetColdStart() { RecordCall(1, "CGps::SetColdStart()"); }
int CGps::OpenGpsSimulationLog() { return RecordCall(1, "CGps::OpenGpsSimulationLog()"); }
int CGps::CloseGpsSimulationLog() { return RecordCall(1, "CGps::CloseGpsSimulationLog()"); }
int CGps::SetSpeedCamEnable(int on) {
  speedCamEnable = on;
  return RecordCall(1, "CGps::SetSpeedCamEnable(%d)", on);
}
int CGps::SetCyclopsEnable(int on) {
  cyclopsEnable = on;
  return RecordCall(1, "CGps::SetCyclopsEnable(%d)", on);
}
int CGps::SetCyclopsSetting(int run, int distance, int volume, int speed) {
  return RecordCall(1, "CGps::SetCyclopsSetting(%d, %d, %d, %d)", run, distance, volume, speed);
}
int CGps::SetSpeedCamSetting(int run, int distance, int volume) {
  return RecordCall(1, "CGps::SetSpeedCamSetting(%d, %d, %d)", run, distance, volume);
}
int CGps::SpeedCamDBVersion(char* out) {
  if (out) memset(out, 0, kSpeedCamVersionSize);
  return RecordCall(1, "CGps::SpeedCamDBVersion()");
}

// The recording double of CGsensor for the state-machine tests: its shape
// without a thread or chip, and each declared operation recorded in the call
// log (the getters give a board at rest, a BMA253 at 25 C).
#include "drivers/gsensor/gsensor.h"

#include "call_log.h"

using ctltest::RecordCall;

// Answers the CGsensor interface with fixed values and writes the calls to the call log, so a test
// can compare what the state machine asked for and in which order. Construction, Init, Exit and
// Pass leave no entry, so the log holds just the operations called on the driver. The answers
// agree with each other: a BMA253 is fitted, so the BMA250E calls report 0.
CGsensor::CGsensor(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GSENSOR") {}
CGsensor::~CGsensor() { Destroy(); }
int CGsensor::Init() { return 1; }
int CGsensor::Exit() { return CDriver::Exit(); }
void CGsensor::Pass() {}
int CGsensor::SetRecordMode(int mode) { return RecordCall(1, "CGsensor::SetRecordMode(%d)", mode); }
// Logged as a word and not as an address, so the expected text is the same in each run.
int CGsensor::SetLogDrv(CLog* log) { return RecordCall(1, "CGsensor::SetLogDrv(%s)", log ? "log" : "null"); }
int CGsensor::SetLog(int flag) { return RecordCall(1, "CGsensor::SetLog(%d)", flag); }
int CGsensor::Stop() { return RecordCall(1, "CGsensor::Stop()"); }
int CGsensor::GetGValueFloat(float* x, float* y, float* z) {
  if (x) *x = 0;
  if (y) *y = 0;
  // Gravity alone, -1 g on z; GetGValueInt gives the same as -100.
  if (z) *z = -1;
  return RecordCall(1, "CGsensor::GetGValueFloat()");
}
int CGsensor::GetGValueInt(int* x, int* y, int* z) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (z) *z = -100;
  return RecordCall(1, "CGsensor::GetGValueInt()");
}
int CGsensor::BMA250ETemperature(int* out) {
  if (out) *out = 0;
  return RecordCall(0, "CGsensor::BMA250ETemperature()");
}
int CGsensor::BMA253Temperature(int* out) {
  if (out) *out = 25;
  return RecordCall(1, "CGsensor::BMA253Temperature()");
}
int CGsensor::BMA250E_Temp(int8_t* raw) {
  if (raw) *raw = 0;
  return RecordCall(0, "CGsensor::BMA250E_Temp()");
}
int CGsensor::BMA253_Temp(int8_t* raw) {
  // Matches the 25 C of BMA253Temperature by the driver's formula: 4 x 0.5 + 23.
  if (raw) *raw = 4;
  return RecordCall(1, "CGsensor::BMA253_Temp()");
}
int CGsensor::BMA250EIsReady() { return RecordCall(0, "CGsensor::BMA250EIsReady()"); }
int CGsensor::BMA253IsReady() { return RecordCall(1, "CGsensor::BMA253IsReady()"); }
void CGsensor::CalcuDirection(const ACC*, int n) { RecordCall(0, "CGsensor::CalcuDirection(%d)", n); }
int CGsensor::GetDirection() { return RecordCall(1, "CGsensor::GetDirection()"); }
// The angle the driver holds after a sample in drive mode.
int CGsensor::GetSetupHelpAngleDegree() { return RecordCall(90, "CGsensor::GetSetupHelpAngleDegree()"); }
int CGsensor::SetSetupHelpGPSSpeed(int speed) { return RecordCall(1, "CGsensor::SetSetupHelpGPSSpeed(%d)", speed); }
int CGsensor::SetSetupHelpCarType(int type) { return RecordCall(1, "CGsensor::SetSetupHelpCarType(%d)", type); }
int CGsensor::GetSetupHelpDriveAngle() { return RecordCall(0, "CGsensor::GetSetupHelpDriveAngle()"); }
int CGsensor::InitSetupHelp() { return RecordCall(0, "CGsensor::InitSetupHelp()"); }

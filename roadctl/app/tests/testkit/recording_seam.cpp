/*
 * Takes the place of the controller's seam during a test and keeps an ordered text log of the
 * calls made through it. An override that logs does so before it acts, then either passes the call
 * to the default seam and returns its result, or answers from the public script fields or with a
 * fixed value. HasLogDriver, HasLedDriver, HasWifiDriver and IsDisplayOn leave no log entry, so a
 * test that compares the full call list must not expect them.
 */
#include "recording_seam.h"

#include <cstdarg>
#include <cstdio>

namespace ctltest {

namespace {

// Forwarding goes to the default, not to the installed seam: that is this object, and the call
// would come back here without end.
AppSeam& Real() { return AppSeamDefault(); }

}  // namespace

// Keep one alive at a time: destroying either of two puts the default back, even while the other
// still exists.
RecordingSeam::RecordingSeam() { AppSeamInstall(this); }
RecordingSeam::~RecordingSeam() { AppSeamInstall(nullptr); }

// Takes printf arguments, so a std::string must go in through c_str(). Strings appear without
// quotes, as in IPCMessageInit(1, abc).
void RecordingSeam::Record(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  log_.Add(CallText(format, ap));
  va_end(ap);
}

int RecordingSeam::SettingSetDebeg(int mode, const char* model, const char* tag) {
  Record("SettingSetDebeg(%d, %s, %s)", mode, model, tag);
  return Real().SettingSetDebeg(mode, model, tag);
}
int RecordingSeam::IPCMessageInit(int mode, const char* name) {
  Record("IPCMessageInit(%d, %s)", mode, name);
  return Real().IPCMessageInit(mode, name);
}
int RecordingSeam::SystemMessageInit(int key, const char* name) {
  Record("SystemMessageInit(%d, %s)", key, name);
  return Real().SystemMessageInit(key, name);
}
// The callback is forwarded but not logged, so a test can match only the name and count.
int RecordingSeam::TimerInit(const char* name, int count, TimerCallback callback) {
  Record("TimerInit(%s, %d)", name, count);
  return Real().TimerInit(name, count, callback);
}
int RecordingSeam::TimerDestroy() {
  Record("TimerDestroy()");
  return Real().TimerDestroy();
}
int RecordingSeam::SystemMessageRemove() {
  Record("SystemMessageRemove()");
  return Real().SystemMessageRemove();
}
int RecordingSeam::IPCMessageRemove() {
  Record("IPCMessageRemove()");
  return Real().IPCMessageRemove();
}
// With realSignals false the answer is 1 and the test process keeps its own signal handling.
int RecordingSeam::CatchSignal(int signal) {
  Record("CatchSignal(%d)", signal);
  return realSignals ? Real().CatchSignal(signal) : 1;
}
int RecordingSeam::IgnoreSignal(int signal) {
  Record("IgnoreSignal(%d)", signal);
  return realSignals ? Real().IgnoreSignal(signal) : 1;
}
// With forwardStart false nothing is run; 4242 is a fixed answer, not a process to signal or wait
// for.
int RecordingSeam::StartProgram(const BoardCommand& command) {
  Record("StartProgram(%s)", command.Text().c_str());
  return forwardStart ? Real().StartProgram(command) : 4242;
}
// Returns at once, so code that pauses through the seam does not slow the test.
void RecordingSeam::Pause(int ms) { Record("Pause(%d)", ms); }

// The default's AppInit is not called. Set powerOff before the code under test gets here, as its
// value is copied out at the call.
POWER_OFF RecordingSeam::AppInit() {
  Record("AppInit()");
  return powerOff;
}

int RecordingSeam::DeviceDrvPowerOn() {
  Record("DeviceDrvPowerOn()");
  return Real().DeviceDrvPowerOn();
}
int RecordingSeam::DeviceDrvInit() {
  Record("DeviceDrvInit()");
  return Real().DeviceDrvInit();
}
int RecordingSeam::DeviceDrvWatchdogPowerOffSet() {
  Record("DeviceDrvWatchdogPowerOffSet()");
  return Real().DeviceDrvWatchdogPowerOffSet();
}
int RecordingSeam::DeviceDrvMicomWaitEnd() {
  Record("DeviceDrvMicomWaitEnd()");
  return Real().DeviceDrvMicomWaitEnd();
}
int RecordingSeam::DeviceDrvWatchdogOff() {
  Record("DeviceDrvWatchdogOff()");
  return Real().DeviceDrvWatchdogOff();
}
int RecordingSeam::DeviceDrvRunExtWDG() {
  Record("DeviceDrvRunExtWDG()");
  return Real().DeviceDrvRunExtWDG();
}
int RecordingSeam::DeviceDrvSensorOff() {
  Record("DeviceDrvSensorOff()");
  return Real().DeviceDrvSensorOff();
}
int RecordingSeam::DeviceDrvPowerOff() {
  Record("DeviceDrvPowerOff()");
  return Real().DeviceDrvPowerOff();
}
int RecordingSeam::DeviceDrvSystemReboot(int unused) {
  Record("DeviceDrvSystemReboot(%d)", unused);
  return Real().DeviceDrvSystemReboot(unused);
}
void RecordingSeam::DeviceDrvDestroy() {
  Record("DeviceDrvDestroy()");
  Real().DeviceDrvDestroy();
}
void RecordingSeam::DeviceDrvMicomDestroy() {
  Record("DeviceDrvMicomDestroy()");
  Real().DeviceDrvMicomDestroy();
}
// Answers from accStatus, but unlike the Has queries it is logged.
int RecordingSeam::DeviceDrvAccStatus() {
  Record("DeviceDrvAccStatus()");
  return accStatus;
}

bool RecordingSeam::HasLogDriver() { return logDriver; }
// The result follows logDriver: a push without the driver gives 0 yet still appears in the log.
int RecordingSeam::BootLogPush(int last, int type, int value) {
  Record("BootLogPush(%d, %d, %d)", last, type, value);
  return logDriver ? 1 : 0;
}
bool RecordingSeam::HasLedDriver() { return ledDriver; }
int RecordingSeam::LedStatusMode(int mode) {
  Record("LedStatusMode(%d)", mode);
  return 1;
}
int RecordingSeam::WifiLedOff() {
  Record("WifiLedOff()");
  return 1;
}
bool RecordingSeam::HasWifiDriver() { return wifiDriver; }
int RecordingSeam::WifiPowerOff() {
  Record("WifiPowerOff()");
  return 1;
}
bool RecordingSeam::IsDisplayOn() { return displayOn; }
// Changes the scripted flag too, so a later IsDisplayOn agrees with the last switch.
int RecordingSeam::DisplayOn() {
  Record("DisplayOn()");
  displayOn = true;
  return 1;
}
int RecordingSeam::DisplayOff() {
  Record("DisplayOff()");
  displayOn = false;
  return 1;
}

// This and the next three play nothing and report 1 at once, so the waits among them cannot time
// out.
int RecordingSeam::AppPlayWav(int id, int priority) {
  Record("AppPlayWav(%d, %d)", id, priority);
  return 1;
}
int RecordingSeam::AppDeleteAllWav(int id) {
  Record("AppDeleteAllWav(%d)", id);
  return 1;
}
int RecordingSeam::AppPlayStopWait(int mute) {
  Record("AppPlayStopWait(%d)", mute);
  return 1;
}
int RecordingSeam::AppPowerOffPlayStopWait(int mute) {
  Record("AppPowerOffPlayStopWait(%d)", mute);
  return 1;
}

int RecordingSeam::FWInit() {
  Record("FWInit()");
  return Real().FWInit();
}
int RecordingSeam::AppSettingBackupLoad() {
  Record("AppSettingBackupLoad()");
  return Real().AppSettingBackupLoad();
}
int RecordingSeam::AppDrvSettingInit() {
  Record("AppDrvSettingInit()");
  return Real().AppDrvSettingInit();
}
int RecordingSeam::AppAdasDebugInit() {
  Record("AppAdasDebugInit()");
  return Real().AppAdasDebugInit();
}
int RecordingSeam::AppAdasCreateMem() {
  Record("AppAdasCreateMem()");
  return Real().AppAdasCreateMem();
}
int RecordingSeam::AppAdasPreInit() {
  Record("AppAdasPreInit()");
  return Real().AppAdasPreInit();
}
int RecordingSeam::AppAdasCreateThread() {
  Record("AppAdasCreateThread()");
  return Real().AppAdasCreateThread();
}
int RecordingSeam::AppAdasDestroyThread() {
  Record("AppAdasDestroyThread()");
  return Real().AppAdasDestroyThread();
}
int RecordingSeam::AppAdasDeInit() {
  Record("AppAdasDeInit()");
  return Real().AppAdasDeInit();
}
int RecordingSeam::AppRecordDeinit() {
  Record("AppRecordDeinit()");
  return Real().AppRecordDeinit();
}
// This and the next two are only logged; the default's versions do not run.
void RecordingSeam::AppLogOptionClose(int stopTimers, int keepConsole) {
  Record("AppLogOptionClose(%d, %d)", stopTimers, keepConsole);
}
void RecordingSeam::AppParkEventSave() { Record("AppParkEventSave()"); }
void RecordingSeam::AppSaveSetupHelperLastAngle() { Record("AppSaveSetupHelperLastAngle()"); }

}  // namespace ctltest

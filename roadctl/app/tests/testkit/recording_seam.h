// A recording fake of the controller's seam: every call is written down as
// "Name(arg, ...)" in order; the platform calls, the driver manager stand-ins
// and the controller parts are forwarded to the default, the drivers and the
// prompts answer as scripted.
#pragma once

#include <string>
#include <vector>

#include "call_log.h"
#include "roadctl/app_seam.h"

namespace ctltest {

class RecordingSeam : public AppSeam {
 public:
  // Installs itself; the destructor puts the default back.
  RecordingSeam();
  ~RecordingSeam() override;

  std::vector<std::string> Calls() const { return log_.All(); }
  // The calls whose text begins with prefix, in order.
  std::vector<std::string> CallsOf(const std::string& prefix) const { return log_.Of(prefix); }
  // The position of the first call from `from` on that begins with prefix, or -1.
  int Find(const std::string& prefix, int from = 0) const { return log_.Find(prefix, from); }
  void Clear() { log_.Clear(); }

  // ---- Scripted answers ----
  POWER_OFF powerOff{0, 0};  // what the state machine returns
  bool logDriver = false;
  bool ledDriver = false;
  bool wifiDriver = false;
  bool displayOn = true;
  int accStatus = 0;
  bool realSignals = false;  // CatchSignal and IgnoreSignal install for real
  bool forwardStart = true;  // StartProgram runs the program through the runner

  int SettingSetDebeg(int mode, const char* model, const char* tag) override;
  int IPCMessageInit(int mode, const char* name) override;
  int SystemMessageInit(int key, const char* name) override;
  int TimerInit(const char* name, int count, TimerCallback callback) override;
  int TimerDestroy() override;
  int SystemMessageRemove() override;
  int IPCMessageRemove() override;
  int CatchSignal(int signal) override;
  int IgnoreSignal(int signal) override;
  int StartProgram(const BoardCommand& command) override;
  void Pause(int ms) override;

  POWER_OFF AppInit() override;

  int DeviceDrvPowerOn() override;
  int DeviceDrvInit() override;
  int DeviceDrvWatchdogPowerOffSet() override;
  int DeviceDrvMicomWaitEnd() override;
  int DeviceDrvWatchdogOff() override;
  int DeviceDrvRunExtWDG() override;
  int DeviceDrvSensorOff() override;
  int DeviceDrvPowerOff() override;
  int DeviceDrvSystemReboot(int unused) override;
  void DeviceDrvDestroy() override;
  void DeviceDrvMicomDestroy() override;
  int DeviceDrvAccStatus() override;

  bool HasLogDriver() override;
  int BootLogPush(int last, int type, int value) override;
  bool HasLedDriver() override;
  int LedStatusMode(int mode) override;
  int WifiLedOff() override;
  bool HasWifiDriver() override;
  int WifiPowerOff() override;
  bool IsDisplayOn() override;
  int DisplayOn() override;
  int DisplayOff() override;

  int AppPlayWav(int id, int priority) override;
  int AppDeleteAllWav(int id) override;
  int AppPlayStopWait(int mute) override;
  int AppPowerOffPlayStopWait(int mute) override;

  int FWInit() override;
  int AppSettingBackupLoad() override;
  int AppDrvSettingInit() override;
  int AppAdasDebugInit() override;
  int AppAdasCreateMem() override;
  int AppAdasPreInit() override;
  int AppAdasCreateThread() override;
  int AppAdasDestroyThread() override;
  int AppAdasDeInit() override;
  int AppRecordDeinit() override;
  void AppLogOptionClose(int stopTimers, int keepConsole) override;
  void AppParkEventSave() override;
  void AppSaveSetupHelperLastAngle() override;

 private:
  void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));

  CallLog log_;  // its own, apart from the harness's Calls()
};

}  // namespace ctltest

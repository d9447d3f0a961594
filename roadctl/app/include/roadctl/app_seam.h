// The controller's one interface to what lies outside its process frame: the
// platform calls whose order matters, the state machine, the driver manager
// and the drivers' services, the prompts, and the controller parts that are
// built later. The default calls the real thing (or, where that part does not
// exist yet, does what the unit does without it); tests install a recording
// fake that may forward to the default.
#pragma once

#include "board/board_command.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app_state.h"

class AppSeam {
 public:
  virtual ~AppSeam() = default;

  // ---- Platform ----
  virtual int SettingSetDebeg(int mode, const char* model, const char* tag);
  virtual int IPCMessageInit(int mode, const char* name);
  virtual int SystemMessageInit(int key, const char* name);
  virtual int TimerInit(const char* name, int count, TimerCallback callback);
  virtual int TimerDestroy();
  virtual int SystemMessageRemove();
  virtual int IPCMessageRemove();
  // The fatal-signal handler for one signal, and its removal (signal ignored).
  virtual int CatchSignal(int signal);
  virtual int IgnoreSignal(int signal);
  // Starts a program in the background: its pid, or -1.
  virtual int StartProgram(const BoardCommand& command);
  virtual void Pause(int ms);
  // Removes one entry (host path) of a folder removal: 0, or -1 with errno set.
  virtual int RemoveEntry(const char* path, bool folder);

  // ---- State machine ----
  virtual POWER_OFF AppInit();

  // ---- Driver manager ----
  virtual int DeviceDrvPowerOn();
  virtual int DeviceDrvInit();
  virtual int DeviceDrvWatchdogPowerOffSet();
  virtual int DeviceDrvMicomWaitEnd();
  virtual int DeviceDrvWatchdogOff();
  virtual int DeviceDrvRunExtWDG();
  virtual int DeviceDrvSensorOff();
  virtual int DeviceDrvPowerOff();
  virtual int DeviceDrvSystemReboot(int unused);
  virtual void DeviceDrvDestroy();
  virtual void DeviceDrvMicomDestroy();
  virtual int DeviceDrvAccStatus();

  // ---- Drivers' services (nothing happens while the driver is missing) ----
  virtual bool HasLogDriver();
  virtual int BootLogPush(int last, int type, int value);
  virtual bool HasLedDriver();
  virtual int LedStatusMode(int mode);
  virtual int WifiLedOff();
  virtual bool HasWifiDriver();
  virtual int WifiPowerOff();
  virtual bool IsDisplayOn();
  virtual int DisplayOn();
  virtual int DisplayOff();

  // ---- Prompts ----
  virtual int AppPlayWav(int id, int priority);
  virtual int AppPlayWavVolume(int id, int volume, int priority);
  virtual int AppDeleteAllWav(int id);
  virtual int AppPlayStopWait(int mute);
  virtual int AppPowerOffPlayStopWait(int mute);

  // ---- Controller parts outside the process frame ----
  virtual int FWInit();
  virtual int AppSettingBackupLoad();
  virtual int AppDrvSettingInit();
  virtual int AppAdasDebugInit();
  virtual int AppAdasCreateMem();
  virtual int AppAdasPreInit();
  virtual int AppAdasCreateThread();
  virtual int AppAdasDestroyThread();
  virtual int AppAdasDeInit();
  virtual int AppRecordDeinit();
  virtual void AppLogOptionClose(int stopTimers, int keepConsole);
  virtual void AppParkEventSave();
  virtual void AppSaveSetupHelperLastAngle();
};

// The seam in use (the default unless a test installed another).
AppSeam& Seam();
// The default seam.
AppSeam& AppSeamDefault();
// Installs a seam; null puts the default back. The caller keeps ownership.
void AppSeamInstall(AppSeam* seam);

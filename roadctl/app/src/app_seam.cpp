/*
 * Gives the controller one replaceable point of access to the platform, the drivers and its own
 * larger parts. Callers go through Seam(), which returns the installed AppSeam or, when none is
 * installed, the built-in one. The built-in methods mostly forward to the global function of the
 * same name, and the driver services return a neutral value while their driver is absent. The
 * pointer to the installed object is the only state that changes here, and it is atomic, so
 * threads can read it while it is being replaced.
 */
#include "roadctl/app_seam.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "drivers/lcd/lcd.h"
#include "drivers/led/led.h"
#include "drivers/log/log.h"
#include "drivers/wifi/wifi.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_record.h"
#include "roadctl/app_ui.h"
#include "drivers/manager/device_drv.h"
#include "app_internal.h"

namespace {

// The fallback object, present for the whole run, so Seam() has something to return without any
// installation.
AppSeam g_default;
std::atomic<AppSeam*> g_seam{nullptr};

}  // namespace

// Returns the built-in object even while another one is installed, which lets a replacement hand
// calls on to it.
AppSeam& AppSeamDefault() { return g_default; }

AppSeam& Seam() {
  // The acquire load pairs with the release store in AppSeamInstall: a thread that sees the new
  // pointer also sees the object as it was set up before the installation.
  AppSeam* s = g_seam.load(std::memory_order_acquire);
  return s ? *s : g_default;
}

// Only the pointer is kept, so the object must outlive its use by all threads. A null pointer
// brings back the built-in object.
void AppSeamInstall(AppSeam* seam) { g_seam.store(seam, std::memory_order_release); }

// ---- Platform ----
int AppSeam::SettingSetDebeg(int mode, const char* model, const char* tag) {
  // The leading :: selects the global function. Without it the method would call itself without
  // end; the same holds for the other methods that share a name with their target.
  return ::SettingSetDebeg(mode, model, tag);
}
int AppSeam::IPCMessageInit(int mode, const char* name) { return ::IPCMessageInit(mode, name); }
int AppSeam::SystemMessageInit(int key, const char* name) { return ::SystemMessageInit(key, name); }
int AppSeam::TimerInit(const char* name, int count, TimerCallback callback) {
  return ::TimerInit(name, count, callback);
}
int AppSeam::TimerDestroy() { return ::TimerDestroy(); }
int AppSeam::SystemMessageRemove() { return ::SystemMessageRemove(); }
int AppSeam::IPCMessageRemove() { return ::IPCMessageRemove(); }
int AppSeam::CatchSignal(int signal) { return AppSignalCatch(signal); }
int AppSeam::IgnoreSignal(int signal) { return AppSignalIgnore(signal); }
int AppSeam::StartProgram(const BoardCommand& command) { return command.Start(); }
void AppSeam::Pause(int ms) {
  // Splits milliseconds into seconds and nanoseconds: 1500 gives 1 s and 500000000 ns.
  struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep writes the remaining time back into ts, so a wait interrupted by a signal continues
  // with the rest instead of starting over. Any other error ends the pause.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// rmdir removes a folder only when it is empty, so its contents must go first. Both calls return 0
// on success and -1 with errno set on failure.
int AppSeam::RemoveEntry(const char* path, bool folder) { return folder ? rmdir(path) : unlink(path); }

// ---- State machine ----
POWER_OFF AppSeam::AppInit() {
  // Turns the output parameter of the global function into a return value, with both fields
  // starting at 0.
  POWER_OFF result{0, 0};
  ::AppInit(&result);
  return result;
}

// ---- Driver manager ----
int AppSeam::DeviceDrvPowerOn() { return ::DeviceDrvPowerOn(); }
int AppSeam::DeviceDrvInit() {
  // The drivers get what they need of the controller here; their prompts go
  // through the seam in use.
  auto playWavVolume = [](int id, int volume, int priority) { return Seam().AppPlayWavVolume(id, volume, priority); };
  // The model name is fetched now, while the other links are functions for the drivers to call.
  // The prompt link looks up Seam() on every call, so it follows a replacement installed after
  // this point.
  return ::DeviceDrvInit(
      DeviceDrvLinks{GetModelName(), AppIsEventEnable, GetWavPathText, AppIsRearCamConnect, playWavVolume});
}
int AppSeam::DeviceDrvWatchdogPowerOffSet() { return ::DeviceDrvWatchdogPowerOffSet(); }
int AppSeam::DeviceDrvMicomWaitEnd() { return ::DeviceDrvMicomWaitEnd(); }
int AppSeam::DeviceDrvWatchdogOff() { return ::DeviceDrvWatchdogOff(); }
int AppSeam::DeviceDrvRunExtWDG() { return ::DeviceDrvRunExtWDG(); }
int AppSeam::DeviceDrvSensorOff() { return ::DeviceDrvSensorOff(); }
int AppSeam::DeviceDrvPowerOff() { return ::DeviceDrvPowerOff(); }
int AppSeam::DeviceDrvSystemReboot(int unused) { return ::DeviceDrvSystemReboot(unused); }
void AppSeam::DeviceDrvDestroy() { ::DeviceDrvDestroy(); }
void AppSeam::DeviceDrvMicomDestroy() { ::DeviceDrvMicomDestroy(); }
int AppSeam::DeviceDrvAccStatus() { return ::DeviceDrvAccStatus(); }

// ---- Drivers' services ----
// The calls on the drivers; while a driver does not exist nothing happens.
// Those whose driver operation is not declared yet do nothing at all.
bool AppSeam::HasLogDriver() { return logDrv != nullptr; }
// The 0 returned without a driver cannot be told from a 0 returned by the driver; HasLogDriver
// settles which it was.
int AppSeam::BootLogPush(int last, int type, int value) { return logDrv ? logDrv->BootLogPush(last, type, value) : 0; }
bool AppSeam::HasLedDriver() { return ledDrv != nullptr; }
int AppSeam::LedStatusMode(int mode) { return ledDrv ? ledDrv->SetStatusMode(mode) : 0; }
int AppSeam::WifiLedOff() { return ledDrv ? ledDrv->SetWifiStatus(0) : 0; }
bool AppSeam::HasWifiDriver() { return wifiDrv != nullptr; }
int AppSeam::WifiPowerOff() { return wifiDrv ? wifiDrv->Power(false) : 0; }
// Without a display driver there is no display to switch.
bool AppSeam::IsDisplayOn() { return !lcdDrv || lcdDrv->IsTurnOff() == 0; }
// Without a display driver this returns 0 and IsDisplayOn keeps answering true, as it also does
// after DisplayOff.
int AppSeam::DisplayOn() { return lcdDrv ? lcdDrv->TurnOn() : 0; }
int AppSeam::DisplayOff() { return lcdDrv ? lcdDrv->TurnOff() : 0; }

// ---- Prompts ----
int AppSeam::AppPlayWav(int id, int priority) { return ::AppPlayWav(id, priority); }
// The drivers' own prompts arrive here too, through the link set up in DeviceDrvInit.
int AppSeam::AppPlayWavVolume(int id, int volume, int priority) { return ::AppPlayWavVolume(id, volume, priority); }
int AppSeam::AppDeleteAllWav(int id) { return ::AppDeleteAllWav(id); }
int AppSeam::AppPlayStopWait(int mute) { return ::AppPlayStopWait(mute); }
int AppSeam::AppPowerOffPlayStopWait(int mute) { return ::AppPowerOffPlayStopWait(mute); }

// ---- Controller parts ----
int AppSeam::FWInit() { return ::FWInit(); }
// The methods from here on add no checks of their own, so the order of start and shutdown steps is
// left to the caller.
int AppSeam::AppSettingBackupLoad() { return ::AppSettingBackupLoad(); }
int AppSeam::AppDrvSettingInit() { return ::AppDrvSettingInit(); }
int AppSeam::AppAdasDebugInit() { return ::AppAdasDebugInit(); }
int AppSeam::AppAdasCreateMem() { return ::AppAdasCreateMem(); }
int AppSeam::AppAdasPreInit() { return ::AppAdasPreInit(); }
int AppSeam::AppAdasCreateThread() { return ::AppAdasCreateThread(); }
int AppSeam::AppAdasDestroyThread() { return ::AppAdasDestroyThread(); }
int AppSeam::AppAdasDeInit() { return ::AppAdasDeInit(); }
int AppSeam::AppRecordDeinit() { return ::AppRecordDeinit(); }
void AppSeam::AppLogOptionClose(int stopTimers, int keepConsole) { ::AppLogOptionClose(stopTimers, keepConsole); }
void AppSeam::AppParkEventSave() { ::AppParkEventSave(); }
void AppSeam::AppSaveSetupHelperLastAngle() { ::AppSaveSetupHelperLastAngle(); }

// The driver manager: creates the drivers in a fixed order, switches them for
// drive and park recording, and tears them down.
#include "drivers/manager/device_drv.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>

#include "board/board_command.h"
#include "board/board_file.h"
#include "common/log.h"
#include "drivers/base/driver_pause.h"
#include "drivers/manager/device_drv_seam.h"
#include "drivers/audio/audio.h"
#include "drivers/battery/battery.h"
#include "drivers/gps/gps.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/key/key.h"
#include "drivers/key/key_wiring.h"
#include "drivers/lcd/lcd.h"
#include "drivers/led/led.h"
#include "drivers/log/log.h"
#include "drivers/mic/mic.h"
#include "drivers/powerctrl/powerctrl.h"
#include "drivers/rearcam/rearcam.h"
#include "drivers/rtc/rtc.h"
#include "drivers/sdcard/sdcard.h"
#include "drivers/speaker/speaker.h"
#include "drivers/temp/temp.h"
#include "drivers/userdata/userdata.h"
#include "drivers/watchdog/watchdog.h"
#include "drivers/wifi/wifi.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/record_config.h"
#include "libqjutil/libqjutil.h"

// Owns the device drivers and is the one place where they are made, switched and deleted. Each
// driver is reachable by id through this table and by a named pointer such as batteryDrv, and both
// have to change together or one of them dangles. DeviceDrvInit builds the set in dependency
// order, the record functions switch it between driving and parking, and the destroy functions
// disable it before DeviceDrvDeleteAll frees it. The power driver stays outside the table and is
// made on first use.
CDriverBase* driverDrvList[kDriverCount];

namespace {

constexpr bb::LogModule kDrvLog{"", "BB_DEBUG_DEVICEDRV"};

constexpr int kWaitPollMs = 100;
constexpr int64_t kWaitLimitMs = 10000;
// DeviceDrvTempWaitInit reports a temperature up to and including this one as 0.
constexpr int kColdTemp = 10;
constexpr char kExtWdgEnable[] = "/sys/devices/platform/ext-watchdog/enable";
constexpr char kExtWdgForce[] = "/sys/devices/platform/ext-watchdog/force";

DriverPause g_pause;
// Callbacks and settings supplied by the application. eventEnabled and rearCamConnected may be
// unset and are tested before each call.
DeviceDrvLinks g_links;

// Wall time in milliseconds: 12 s and 345678 us give 12345. It can jump when the clock is set,
// which the wait loop has to allow for.
int64_t WallMs() {
  struct timeval tv {};
  Clock_GetTimeVal(&tv);
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// The ids the firmware upgrade keeps running (6 is never created).
bool KeptForUpgrade(int id) {
  return id == DRIVER_ID_AUDIO || id == DRIVER_ID_LED || id == DRIVER_ID_MICOM || id == DRIVER_ID_WATCHDOG ||
         id == DRIVER_ID_LCD;
}

// The named reference of an entry, cleared with it.
void ClearNamedReference(int id) {
  // An id without a named pointer falls through to default and changes nothing, so callers can
  // sweep the whole range of ids.
  switch (id) {
    case DRIVER_ID_AUDIO: audioDrv = nullptr; break;
    case DRIVER_ID_BATTERY: batteryDrv = nullptr; break;
    case DRIVER_ID_GSENSOR: gsensorDrv = nullptr; break;
    case DRIVER_ID_GPS: gpsDrv = nullptr; break;
    case DRIVER_ID_KEY: keyDrv = nullptr; break;
    case DRIVER_ID_LED: ledDrv = nullptr; break;
    case DRIVER_ID_MICOM: micomDrv = nullptr; break;
    case DRIVER_ID_SDCARD: sdcardDrv = nullptr; break;
    case DRIVER_ID_TEMP: tempDrv = nullptr; break;
    case DRIVER_ID_RTC: rtcDrv = nullptr; break;
    case DRIVER_ID_WATCHDOG: watchdogDrv = nullptr; break;
    case DRIVER_ID_LCD: lcdDrv = nullptr; break;
    case DRIVER_ID_SPEAKER: speakerDrv = nullptr; break;
    case DRIVER_ID_MIC: micDrv = nullptr; break;
    case DRIVER_ID_REARCAM: rearCamDrv = nullptr; break;
    case DRIVER_ID_WIFI: wifiDrv = nullptr; break;
    case DRIVER_ID_USERDATA: userDataDrv = nullptr; break;
    case DRIVER_ID_LOG: logDrv = nullptr; break;
    default: break;
  }
}

// Takes an entry and its reference out, then deletes the driver.
void DeleteEntry(int id) {
  // Both references are cleared before the delete, so a lookup made while the destructor runs
  // finds null and not a half-destroyed driver. An empty entry is harmless, since deleting null
  // does nothing.
  CDriverBase* gone = driverDrvList[id];
  driverDrvList[id] = nullptr;
  ClearNamedReference(id);
  delete gone;
}

CPowerCtrl* PowerDrv() {
  // Made at the first power call, so those calls work without DeviceDrvInit. After
  // DeviceDrvDeleteAll the next call makes a new one.
  if (!powerDrv) powerDrv = new CPowerCtrl(DRIVER_ID_POWERCTRL, "PowerCtrl Driver");
  return powerDrv;
}

}  // namespace

void DeviceDrvSetPauseForTest(DeviceDrvPauseFn fn) { g_pause.Set(fn); }

void DeviceDrvSetLinksForTest(const DeviceDrvLinks& links) { g_links = links; }

// The waits in this code go through here, so a test that sets its own pause function need not
// sleep.
void DeviceDrvPause(int ms) { g_pause(ms); }

// Returns 1 once ready() answers nonzero and 0 after about 10 s. ready() is asked before the time
// is checked, so a device that is already up costs no pause and one last try is made at the limit.
// Pass completeLine as false to print a closing line of your own.
int DeviceDrvWaitReady(const char* tag, const std::function<int()>& ready, bool completeLine) {
  kDrvLog.Print(0, "[%s] Wait Ready ...\n", tag);
  int64_t start = WallMs();
  int result = 0;
  for (;;) {
    if (ready()) {
      result = 1;
      break;
    }
    // A clock set back gives a negative elapse: the wait goes on.
    if (WallMs() - start >= kWaitLimitMs) {
      kDrvLog.Print(0, "[%s] Wait Ready...time out.\n", tag);
      break;
    }
    DeviceDrvPause(kWaitPollMs);
  }
  if (completeLine) kDrvLog.Print(0, "[%s] Wait Ready Complete(%d).\n", tag, result);
  return result;
}

// Can be called again: the previous set is deleted first. The order of creation below matters,
// because several constructors take the pointers of drivers made earlier. Returns 1 even when a
// device did not become ready.
int DeviceDrvInit(const DeviceDrvLinks& links) {
  // Drivers of an earlier init would otherwise keep their threads running, unreachable.
  for (int id = 0; id < kDriverCount; ++id) {
    CDriverBase* old = driverDrvList[id];
    driverDrvList[id] = nullptr;
    ClearNamedReference(id);
    delete old;
  }
  // Only now: the old drivers' threads read the links.
  g_links = links;

  rtcDrv = new CRtc(DRIVER_ID_RTC, "RTC Driver");
  driverDrvList[DRIVER_ID_RTC] = rtcDrv;
  rtcDrv->Enable();

  // No driver is made for this id. The null micomDrv is what CTemp and CKey receive below, so it
  // has to be set before they are built.
  driverDrvList[DRIVER_ID_MICOM] = nullptr;
  micomDrv = nullptr;

  batteryDrv = new CBattery(DRIVER_ID_BATTERY, "Battery Driver", nullptr, nullptr);
  driverDrvList[DRIVER_ID_BATTERY] = batteryDrv;
  batteryDrv->Enable();
  // Holds up the remaining drivers until the battery driver is ready, for 10 s at most. The result
  // is ignored, so start-up goes on after a timeout.
  DeviceDrvBatteryWaitInit();

  gsensorDrv = new CGsensor(DRIVER_ID_GSENSOR, "Gsensor Driver");
  driverDrvList[DRIVER_ID_GSENSOR] = gsensorDrv;
  gsensorDrv->Enable();

  // Needs rtcDrv and gsensorDrv to exist already, since it gets them by value here.
  tempDrv = new CTemp(DRIVER_ID_TEMP, "Temp Driver", micomDrv, rtcDrv, gsensorDrv);
  driverDrvList[DRIVER_ID_TEMP] = tempDrv;
  tempDrv->Enable();

  logDrv = new CLog(DRIVER_ID_LOG, "Log Driver", batteryDrv, tempDrv);
  driverDrvList[DRIVER_ID_LOG] = logDrv;
  // Starts disabled, unlike most of the others.
  logDrv->Disable();
  // The g-sensor driver is older than the log driver, so the link cannot go through its
  // constructor and is set afterwards.
  gsensorDrv->SetLogDrv(logDrv);

  gpsDrv = new CGps(DRIVER_ID_GPS, "GPS Driver");
  driverDrvList[DRIVER_ID_GPS] = gpsDrv;
  gpsDrv->Enable();
  gpsDrv->SetLogDrv(logDrv);
  gpsDrv->SetGSensorDrv(gsensorDrv);
  gpsDrv->SetCyclopsPlayer(g_links.playWavVolume);

  keyDrv = new CKey(DRIVER_ID_KEY, "Key Driver", micomDrv, kKeyWiringCount, kKeyWiring);
  driverDrvList[DRIVER_ID_KEY] = keyDrv;
  keyDrv->Enable();

  ledDrv = new CLed(DRIVER_ID_LED, "Led Driver");
  driverDrvList[DRIVER_ID_LED] = ledDrv;
  ledDrv->Enable();

  sdcardDrv = new CSDcard(DRIVER_ID_SDCARD, "SDcard Driver", g_links.modelName);
  driverDrvList[DRIVER_ID_SDCARD] = sdcardDrv;
  sdcardDrv->Enable();

  watchdogDrv = new CWatchdog(DRIVER_ID_WATCHDOG, "Watchdog Driver");
  driverDrvList[DRIVER_ID_WATCHDOG] = watchdogDrv;
  watchdogDrv->Enable();

  lcdDrv = new CLcd(DRIVER_ID_LCD, "Lcd Driver");
  driverDrvList[DRIVER_ID_LCD] = lcdDrv;
  lcdDrv->Enable();

  speakerDrv = new CSpeaker(DRIVER_ID_SPEAKER, "Speaker Driver");
  driverDrvList[DRIVER_ID_SPEAKER] = speakerDrv;
  speakerDrv->Enable();

  micDrv = new CMic(DRIVER_ID_MIC, "Mic Driver");
  driverDrvList[DRIVER_ID_MIC] = micDrv;
  micDrv->Enable();

  // Built on speakerDrv, which therefore has to come first. The prompt paths are set before the
  // driver is enabled.
  audioDrv = new CAudio(DRIVER_ID_AUDIO, speakerDrv, "Audio Driver");
  audioDrv->SetPromptPaths(g_links.wavPath);
  driverDrvList[DRIVER_ID_AUDIO] = audioDrv;
  audioDrv->Enable();

  rearCamDrv = new CRearCam(DRIVER_ID_REARCAM, "RearCam Driver");
  driverDrvList[DRIVER_ID_REARCAM] = rearCamDrv;
  rearCamDrv->Enable();

  userDataDrv = new CUserData(DRIVER_ID_USERDATA, "UserData Driver");
  driverDrvList[DRIVER_ID_USERDATA] = userDataDrv;
  userDataDrv->Disable();

  wifiDrv = new CWifi(DRIVER_ID_WIFI, "Wifi Driver");
  driverDrvList[DRIVER_ID_WIFI] = wifiDrv;
  wifiDrv->Enable();

  // Set last, once every driver of the set exists.
  ledDrv->SetStatusMode(LED_STATUS_START_UP);
  return 1;
}

// Null stands for an id out of range as well as for an empty entry, so callers have to test the
// result.
CDriverBase* DeviceDrvGetDrv(int id) {
  if (id < 0 || id >= kDriverCount) return nullptr;
  return driverDrvList[id];
}

// The two modes are independent: recordMode picks the g-sensor and LED settings, and supplyMode
// picks battery, rear camera and GPS. With recordMode 1 and supplyMode 1 the LED shows parking
// while the rear camera is powered and the speed camera function is on.
void DeviceDrvStartWithRecord(int recordMode, int supplyMode) {
  bool park = recordMode != 0;
  bool driveSupply = supplyMode > 0;
  kDrvLog.Print(0, "[Device Drv] recordMode:%s, parkMode:%s\n", park ? "PARK" : "DRIVE",
                driveSupply ? "DRIVE" : "PARK");
  // Checked together before the first change, so a missing driver leaves the others as they were
  // and not half switched.
  if (!tempDrv || !gsensorDrv || !ledDrv || !batteryDrv || !rearCamDrv || !gpsDrv) {
    kDrvLog.Print(-1, "DeviceDrvStartWithRecord: the drivers do not exist (DeviceDrvInit first)\n");
    return;
  }
  tempDrv->Enable();
  gsensorDrv->SetRecordMode(park ? 1 : 0);
  // A missing callback counts as events switched off, which disables the g-sensor.
  if (g_links.eventEnabled && g_links.eventEnabled() > 0) {
    gsensorDrv->Enable();
  } else {
    gsensorDrv->Disable();
  }
  ledDrv->SetStatusMode(park ? LED_STATUS_PARK : LED_STATUS_DRIVE);
  ledDrv->SetSecurityMode(GetSecurityLedValue(park ? 1 : 0));
  ledDrv->SetRecordMode(park ? 1 : 0);
  if (driveSupply) {
    batteryDrv->SetRecordMode(0);
    batteryDrv->Enable();
    // Power comes before Enable. The parking branch below turns the order round and disables the
    // driver before cutting its power.
    rearCamDrv->Power(true);
    rearCamDrv->Enable();
    gpsDrv->Power(1, 2, 0);
    gpsDrv->SetSpeedCamEnable(1);
    gpsDrv->SetCyclopsEnable(1);
    return;
  }
  batteryDrv->SetRecordMode(1);
  batteryDrv->Enable();
  // On the parking supply the rear camera runs only if the setting asks for it.
  if (GetParkRearCameraUseValue()) {
    rearCamDrv->Power(true);
    rearCamDrv->Enable();
  } else {
    rearCamDrv->Disable();
    rearCamDrv->Power(false);
  }
  gpsDrv->Power(0, 3, 0);
  gpsDrv->SetSpeedCamEnable(0);
  gpsDrv->SetCyclopsEnable(0);
}

// Battery, GPS and LED keep their state. DeviceDrvStartWithRecord enables the temperature driver
// again, and the other two according to its modes and settings.
void DeviceDrvStopWithRecord() {
  if (gsensorDrv) gsensorDrv->Disable();
  if (tempDrv) tempDrv->Disable();
  if (rearCamDrv) rearCamDrv->Disable();
}

int DeviceDrvBatteryWaitInit() {
  if (!batteryDrv) return 0;
  // The lambda reads the global pointer at each poll, so the driver must not be deleted while the
  // wait runs.
  return DeviceDrvWaitReady("Battery", [] { return batteryDrv->GetReady(); });
}

int DeviceDrvRearCamWaitInit() {
  if (!rearCamDrv) return 0;
  return DeviceDrvWaitReady("RearCam", [] { return rearCamDrv->GetAllReady(); });
}

// 0 can mean no driver or a temperature of 10 or less: 10 gives 0 and 11 gives 11. The temperature
// is read and judged even after a timeout.
int DeviceDrvTempWaitInit() {
  if (!tempDrv) return 0;
  int ready = DeviceDrvWaitReady("Temp", [] { return tempDrv->IsTempValid(); }, false);
  int temp = tempDrv->GetTemp();
  kDrvLog.Print(0, "[Temp] Wait Ready Complete(%d). temp:%d\n", ready, temp);
  return temp <= kColdTemp ? 0 : temp;
}

int DeviceDrvRearConnect(int input) { return rearCamDrv ? rearCamDrv->IsConnect(input) : 0; }

// Adds the answers for inputs 0 to 2. Without a rear camera driver the sum is 0.
int DeviceDrvRearsConnect() { return DeviceDrvRearConnect(0) + DeviceDrvRearConnect(1) + DeviceDrvRearConnect(2); }

int DeviceDrvAccStatus() { return batteryDrv ? batteryDrv->GetAccStatusRaw() : 0; }

int DeviceDrvAppRearCamConnect() { return g_links.rearCamConnected && g_links.rearCamConnected() > 0 ? 1 : 0; }

int DeviceDrvPowerOn() { return PowerDrv()->TurnOn(); }
int DeviceDrvPowerOff() { return PowerDrv()->TurnOff(); }
int DeviceDrvSensorOff() { return PowerDrv()->SensorOff(); }

int DeviceDrvSystemReboot(int) {
  // The external watchdog is switched off first, and the two seconds are spent only if that write
  // succeeded. The reboot is tried either way.
  if (BoardWriteText(kExtWdgEnable, "0", O_WRONLY | O_SYNC, 0644) > 0) {
    kDrvLog.Print(0, "[System Reboot] %s > 0\n", kExtWdgEnable);
    DeviceDrvPause(2000);
  }
  kDrvLog.Print(0, "[System Reboot] reboot -nf\n");
  BoardResult result;
  // A failed command is logged but not reported to the caller, who gets 1 in both cases.
  if (BoardCommand("reboot").Arg("-nf").Run(&result) <= 0) {
    kDrvLog.Print(-1, "DeviceDrvSystemReboot: reboot failed, status %d\n", result.status);
  }
  return 1;
}

int DeviceDrvWatchdogOff() {
  if (!watchdogDrv) return 1;
  kDrvLog.Print(0, "[Watchdog Stop]\n");
  watchdogDrv->WatchdogStop();
  return 1;
}

// DeviceDrvWatchdogPowerOffCancel is the counterpart: it sets the refresh time to 20 and starts
// the watchdog again. Without a driver both do nothing and still return 1.
int DeviceDrvWatchdogPowerOffSet() {
  if (!watchdogDrv) return 1;
  kDrvLog.Print(0, "[Watchdog PowerOffSet]\n");
  watchdogDrv->SetWatchdogRefreshTime(5);
  watchdogDrv->WatchdogStop();
  return 1;
}

int DeviceDrvWatchdogPowerOffCancel() {
  if (!watchdogDrv) return 1;
  watchdogDrv->SetWatchdogRefreshTime(20);
  watchdogDrv->WatchdogStart();
  return 1;
}

int DeviceDrvRunExtWDG() {
  kDrvLog.Print(0, "[Watchdog Run Ext WDG]\n");
  if (BoardWriteText(kExtWdgForce, "2000") <= 0) kDrvLog.Print(-1, "DeviceDrvRunExtWDG: cannot write %s\n", kExtWdgForce);
  return 1;
}

// Replaces just the SD card driver and leaves the rest of the set running. Pointers to the old
// driver are invalid afterwards, so callers have to fetch it again.
void DeviceDrvRestart() {
  if (rearCamDrv) rearCamDrv->Power(true);
  CSDcard* old = sdcardDrv;
  // Nobody may reach the old driver while it goes.
  driverDrvList[DRIVER_ID_SDCARD] = nullptr;
  sdcardDrv = nullptr;
  if (old) {
    // Disabled before the delete, after both references have been cleared.
    old->Disable();
    delete old;
  }
  CSDcard* fresh = new CSDcard(DRIVER_ID_SDCARD, "SDcard Driver", g_links.modelName);
  driverDrvList[DRIVER_ID_SDCARD] = fresh;
  sdcardDrv = fresh;
  fresh->Enable();
}

// Disables the drivers but deletes none, so the table and the named pointers stay valid until
// DeviceDrvDeleteAll.
void DeviceDrvDestroy() {
  if (speakerDrv) speakerDrv->Mute();
  if (lcdDrv) {
    lcdDrv->TurnOff();
    lcdDrv->Reset();
  }
  // Comes ahead of the loop, which then disables this driver along with the others.
  if (gsensorDrv) gsensorDrv->Stop();
  for (int id = 0; id < kDriverCount; ++id) {
    if (id == DRIVER_ID_MICOM || !driverDrvList[id]) continue;
    driverDrvList[id]->Disable();
  }
}

void DeviceDrvDestroyForFirmwareUpgrade() {
  if (speakerDrv) speakerDrv->Mute();
  // Two passes with a second between them: every driver that has to go is disabled before the
  // first is deleted, which gives their work time to end.
  for (int id = 0; id < kDriverCount; ++id) {
    if (KeptForUpgrade(id) || !driverDrvList[id]) continue;
    driverDrvList[id]->Disable();
  }
  DeviceDrvPause(1000);
  for (int id = 0; id < kDriverCount; ++id) {
    if (KeptForUpgrade(id) || !driverDrvList[id]) continue;
    DeleteEntry(id);
  }
}

void DeviceDrvDeleteAll() {
  // The samplers first: their threads read the other drivers.
  for (int id : {DRIVER_ID_USERDATA, DRIVER_ID_LOG}) DeleteEntry(id);
  for (int id = 0; id < kDriverCount; ++id) DeleteEntry(id);
  for (int id = 0; id < kDriverCount; ++id) ClearNamedReference(id);
  // Not in the table, so the loops above do not reach it.
  delete powerDrv;
  powerDrv = nullptr;
}

// No driver is made for these devices, so nothing is waited for and the answers are fixed: the
// init waits report ready at once.
void DeviceDrvMicomDestroy() {}
int DeviceDrvMicomWaitEnd() { return 0; }
int DeviceDrvMicomWaitInit() { return 1; }
int DeviceDrvOBDWaitInit() { return 1; }
int DeviceDrvFrontCamWaitInit() { return 1; }

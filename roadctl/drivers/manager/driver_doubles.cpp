// The recording double of the driver manager, and the named references
// pointed at the drivers' doubles (each in its driver's room).
#include "driver_doubles.h"

#include <ctime>

#include "call_log.h"
#include "drivers/audio/audio.h"
#include "drivers/battery/battery.h"
#include "drivers/gps/gps.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/key/key.h"
#include "drivers/lcd/lcd.h"
#include "drivers/led/led.h"
#include "drivers/log/log.h"
#include "drivers/mic/mic.h"
#include "drivers/micom/micom.h"
#include "drivers/powerctrl/powerctrl.h"
#include "drivers/rearcam/rearcam.h"
#include "drivers/rtc/rtc.h"
#include "drivers/scheduler/scheduler.h"
#include "drivers/sdcard/sdcard.h"
#include "drivers/speaker/speaker.h"
#include "drivers/temp/temp.h"
#include "drivers/userdata/userdata.h"
#include "drivers/watchdog/watchdog.h"
#include "drivers/manager/device_drv.h"
#include "drivers/wifi/wifi.h"

using ctltest::RecordCall;

// ---- The driver manager ----
int DeviceDrvPowerOn() { return RecordCall(1, "DeviceDrvPowerOn()"); }
// The links are ignored and no driver is created, so the named references stay as
// InstallDriverDoubles or RemoveDriverDoubles left them.
int DeviceDrvInit(const DeviceDrvLinks&) { return RecordCall(1, "DeviceDrvInit()"); }
int DeviceDrvWatchdogPowerOffSet() { return RecordCall(1, "DeviceDrvWatchdogPowerOffSet()"); }
int DeviceDrvMicomWaitEnd() { return RecordCall(0, "DeviceDrvMicomWaitEnd()"); }
int DeviceDrvWatchdogOff() { return RecordCall(1, "DeviceDrvWatchdogOff()"); }
int DeviceDrvRunExtWDG() { return RecordCall(1, "DeviceDrvRunExtWDG()"); }
int DeviceDrvSensorOff() { return RecordCall(1, "DeviceDrvSensorOff()"); }
int DeviceDrvPowerOff() { return RecordCall(1, "DeviceDrvPowerOff()"); }
int DeviceDrvSystemReboot(int unused) { return RecordCall(1, "DeviceDrvSystemReboot(%d)", unused); }
void DeviceDrvDestroy() { RecordCall(0, "DeviceDrvDestroy()"); }
void DeviceDrvMicomDestroy() { RecordCall(0, "DeviceDrvMicomDestroy()"); }
int DeviceDrvAccStatus() { return RecordCall(0, "DeviceDrvAccStatus()"); }
int DeviceDrvRearConnect(int input) { return RecordCall(0, "DeviceDrvRearConnect(%d)", input); }
int DeviceDrvRearsConnect() { return RecordCall(0, "DeviceDrvRearsConnect()"); }
// Both modes go into the logged text, so a drive start reads "DeviceDrvStartWithRecord(0, 1)". No
// driver double is called from here, unlike the real function, which switches the drivers one by
// one.
void DeviceDrvStartWithRecord(int recordMode, int supplyMode) {
  RecordCall(0, "DeviceDrvStartWithRecord(%d, %d)", recordMode, supplyMode);
}
void DeviceDrvStopWithRecord() { RecordCall(0, "DeviceDrvStopWithRecord()"); }
int DeviceDrvRearCamWaitInit() { return RecordCall(1, "DeviceDrvRearCamWaitInit()"); }
// 30 lies above the 10 degrees at or below which the real wait gives 0, so it stands for a
// successful reading.
int DeviceDrvTempWaitInit() { return RecordCall(30, "DeviceDrvTempWaitInit()"); }

namespace ctltest {

namespace {

// One object per class; the doubles keep no state of their own.
CAudio g_audio{0, nullptr, "Audio Driver"};
// These objects have static storage: they outlive every test, and the references to them must
// never be deleted.
CBattery g_battery{1, "Battery Driver", nullptr, nullptr};
CGsensor g_gsensor{2, "Gsensor Driver"};
CGps g_gps{3, "GPS Driver"};
CKey g_key{4, "Key Driver", nullptr, 0, nullptr};
CLed g_led{5, "Led Driver"};
CSDcard g_sdcard{7, "SDcard Driver", nullptr};
// The real manager hands over the RTC and G-sensor drivers here. With null in their place, the
// order of these definitions does not matter.
CTemp g_temp{8, "Temp Driver", nullptr, nullptr, nullptr};
CRtc g_rtc{10, "RTC Driver"};
CWatchdog g_watchdog{11, "Watchdog Driver"};
CLcd g_lcd{12, "Lcd Driver"};
CSpeaker g_speaker{13, "Speaker Driver"};
CMic g_mic{14, "Mic Driver"};
CRearCam g_rearcam{15, "RearCam Driver"};
CWifi g_wifi{17, "Wifi Driver"};
CUserData g_userdata{19, "UserData Driver"};
CLog g_log{20, "Log Driver", nullptr, nullptr};

// present: every reference the configuration creates points at its double.
void PointDrivers(bool present) {
  audioDrv = present ? &g_audio : nullptr;
  batteryDrv = present ? &g_battery : nullptr;
  gsensorDrv = present ? &g_gsensor : nullptr;
  gpsDrv = present ? &g_gps : nullptr;
  keyDrv = present ? &g_key : nullptr;
  ledDrv = present ? &g_led : nullptr;
  // Null in both cases, so the code under test takes its path without this driver.
  micomDrv = nullptr;
  sdcardDrv = present ? &g_sdcard : nullptr;
  tempDrv = present ? &g_temp : nullptr;
  rtcDrv = present ? &g_rtc : nullptr;
  watchdogDrv = present ? &g_watchdog : nullptr;
  lcdDrv = present ? &g_lcd : nullptr;
  speakerDrv = present ? &g_speaker : nullptr;
  micDrv = present ? &g_mic : nullptr;
  rearCamDrv = present ? &g_rearcam : nullptr;
  wifiDrv = present ? &g_wifi : nullptr;
  // Cleared on install as well. The DeviceDrvPowerOn double only logs its call, so the reference
  // stays null afterwards.
  powerDrv = nullptr;
  userDataDrv = present ? &g_userdata : nullptr;
  logDrv = present ? &g_log : nullptr;
  schedulerDrv = nullptr;
}

}  // namespace

// Resets the values that the doubles hand out before it points the references at them. The
// position given to SetGpsPosition is not reset here.
void InstallDriverDoubles() {
  ClearUserDataCallback();
  SetCyclopsVersionText("");
  SetDiskSize(SD_INFO{});
  struct tm t {};
  // Years count from 1900 and months from 0, so 124 and 2 mean March 2024.
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 6;
  t.tm_min = 7;
  t.tm_sec = 8;
  t.tm_wday = 2;
  // Days of the year count from 0: 31 + 29 + 5 - 1 = 64, with 29 because 2024 is a leap year.
  t.tm_yday = 64;
  SetRtcTime(t);
  PointDrivers(true);
}

// Clears only the references; the clock, disk size and other set values stay until the next
// install.
void RemoveDriverDoubles() { PointDrivers(false); }

}  // namespace ctltest

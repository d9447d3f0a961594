/*
 * Replaces the driver classes and driver-manager functions at link time: an operation writes its
 * call to the log through RecordCall and returns a neutral result unless the test scripted
 * another. InstallDriverDoubles resets the values the doubles hand out, then points the global
 * references at one static object per class; RemoveDriverDoubles sets them to null again. Values
 * such as the RTC time and the disk size are shared between test and doubles under g_text_lock,
 * which is separate from the log's own lock.
 */
#include "driver_doubles.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "call_log.h"
#include "drivers/audio.h"
#include "drivers/battery.h"
#include "drivers/gps.h"
#include "drivers/gsensor.h"
#include "drivers/key.h"
#include "drivers/lcd.h"
#include "drivers/led.h"
#include "drivers/log.h"
#include "drivers/mic.h"
#include "drivers/micom.h"
#include "drivers/powerctrl.h"
#include "drivers/rearcam.h"
#include "drivers/rtc.h"
#include "drivers/scheduler.h"
#include "drivers/sdcard.h"
#include "drivers/speaker.h"
#include "drivers/temp.h"
#include "drivers/userdata.h"
#include "drivers/watchdog.h"
#include "drivers/wifi.h"
#include "roadctl/device_drv.h"

using ctltest::RecordCall;

namespace {

// Guards the three plain values below, which tests replace while doubles may be copying them. The
// callback is atomic and needs no lock.
std::mutex g_text_lock;
std::string g_cyclops_version;
SD_INFO g_disk_size;
struct tm g_rtc_time;
std::atomic<UserDataCallback> g_userdata_callback{nullptr};

}  // namespace

// ---- The drivers' shape: identity only, no thread, nothing prepared ----
CAudio::CAudio(int id, CSpeaker*, const char* name) : CDriver(id, name, "BB_DEBUG_AUDIO") {}
CBattery::CBattery(int id, const char* name, CMicom*, CObd*) : CDriver(id, name, "BB_DEBUG_BATTERY") {}
CGsensor::CGsensor(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GSENSOR") {}
CGps::CGps(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GPS") {}
CKey::CKey(int id, const char* name, CMicom*, int, const INPUT_KEY*) : CDriver(id, name, "BB_DEBUG_KEY") {}
CKey::~CKey() { Destroy(); }
CLed::CLed(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LED") {}
CSDcard::CSDcard(int id, const char* name, const char*) : CDriver(id, name, "BB_DEBUG_SDCARD") {}
CTemp::CTemp(int id, const char* name, CMicom*, CRtc*, CGsensor*) : CDriver(id, name, "BB_DEBUG_TEMP", true) {}
CRtc::CRtc(int id, const char* name) : CDriver(id, name, "BB_DEBUG_RTC") {}
CWatchdog::CWatchdog(int id, const char* name) : CDriver(id, name, "BB_DEBUG_WATCHDOG", true) {}
CLcd::CLcd(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LCD") {}
CSpeaker::CSpeaker(int id, const char* name) : CDriver(id, name, "BB_DEBUG_SPEAKER") {}
CMic::CMic(int id, const char* name) : CDriver(id, name, "BB_DEBUG_MIC") {}
CRearCam::CRearCam(int id, const char* name) : CDriver(id, name, "BB_DEBUG_REARCAM") {}
CRearCam::~CRearCam() { Destroy(); }
CWifi::CWifi(int id, const char* name) : CDriver(id, name, "BB_DEBUG_WIFI") {}
CUserData::CUserData(int id, const char* name) : CDriver(id, name, "BB_DEBUG_USERDATA") {}
CLog::CLog(int id, const char* name, CBattery*, CTemp*) : CDriver(id, name, "BB_DEBUG_LOG") {}

// The Init functions succeed without a log entry, so starting a driver adds nothing to the call
// order that tests compare.
int CAudio::Init() { return 1; }
int CBattery::Init() { return 1; }
int CGsensor::Init() { return 1; }
int CGps::Init() { return 1; }
int CKey::Init() { return 1; }
// Goes to the base class and is not logged, unlike CUserData::Enable, which is logged and does not
// reach the base.
int CKey::Enable() { return CDriver::Enable(); }
int CLed::Init() { return 1; }
int CSDcard::Init() { return 1; }
CSDcard::~CSDcard() { Destroy(); }
int CSDcard::Exit() { return CDriver::Exit(); }
int CTemp::Init() { return 1; }
int CWatchdog::Init() { return 1; }
int CRearCam::Init() { return 1; }
int CRearCam::Exit() { return CDriver::Exit(); }
int CUserData::Init() { return 1; }
int CLog::Init() { return 1; }

// ---- The driver operations ----
int CLed::SetStatusMode(int mode) { return RecordCall(1, "CLed::SetStatusMode(%d)", mode); }

// Clears the whole field before copying, so a short text is padded with zeros, while one that
// fills the field has no terminator. With a null out nothing is copied, but the call is still
// logged.
int CGps::CyclopsDBVersion(char* out) {
  if (out) {
    std::lock_guard<std::mutex> lock(g_text_lock);
    memset(out, 0, kCyclopsVersionSize);
    memcpy(out, g_cyclops_version.data(), strnlen(g_cyclops_version.c_str(), kCyclopsVersionSize));
  }
  return RecordCall(1, "CGps::CyclopsDBVersion()");
}

int CRtc::CheckRTCReset() { return RecordCall(0, "CRtc::CheckRTCReset()"); }
int CRtc::ClearRTCReset() { return RecordCall(1, "CRtc::ClearRTCReset()"); }
// Undoes the offsets of struct tm for the text: tm_year 124 and tm_mon 2 read as "2024/03". The
// time is not stored, so GetTime goes on giving what SetRtcTime set.
int CRtc::SetSystemRtcTime(struct tm* time, int writeChip) {
  if (!time) return RecordCall(1, "CRtc::SetSystemRtcTime(null, %d)", writeChip);
  return RecordCall(1, "CRtc::SetSystemRtcTime(%04d/%02d/%02d %02d:%02d:%02d, %d)", time->tm_year + 1900,
                    time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec, writeChip);
}

// The time is filled in whatever result is scripted, so a test that scripts a failure still gets
// g_rtc_time in its buffer.
int CRtc::GetTime(struct tm* time) {
  if (time) {
    std::lock_guard<std::mutex> lock(g_text_lock);
    *time = g_rtc_time;
  }
  return RecordCall(1, "CRtc::GetTime()");
}

// Gives -1 for each input until scripted. Because the input is part of the text, an answer for
// "CRearCam::GetDetectRearResolution(1)" changes that input alone.
int CRearCam::GetDetectRearResolution(int input) {
  return RecordCall(-1, "CRearCam::GetDetectRearResolution(%d)", input);
}

// The index only reaches the log: every card reports the same g_disk_size. To tell cards apart,
// script the result for the full text with its index.
int CSDcard::GetDiskSize(int index, SD_INFO* info) {
  if (info) {
    std::lock_guard<std::mutex> lock(g_text_lock);
    *info = g_disk_size;
  }
  return RecordCall(1, "CSDcard::GetDiskSize(%d)", index);
}

int CSDcard::SDReady(int index) { return RecordCall(1, "CSDcard::SDReady(%d)", index); }
int CSDcard::Format(int index) { return RecordCall(1, "CSDcard::Format(%d)", index); }
void CSDcard::SetStrength() { RecordCall(0, "CSDcard::SetStrength()"); }

int CAudio::GetPlayID() { return RecordCall(-1, "CAudio::GetPlayID()"); }

int CLcd::TurnOn() { return RecordCall(1, "CLcd::TurnOn()"); }
int CLcd::TurnOff() { return RecordCall(1, "CLcd::TurnOff()"); }
// Not linked to TurnOn and TurnOff: it stays 0 until scripted, and a scripted 1 stays 1 even after
// the code has called TurnOn.
int CLcd::IsTurnOff() { return RecordCall(0, "CLcd::IsTurnOff()"); }

int CLog::BootLogPush(int last, int type, int a) {
  return RecordCall(1, "CLog::BootLogPush(%d, %d, %d)", last, type, a);
}

int CLog::BootLogReady() { return RecordCall(0, "CLog::BootLogReady()"); }

int CUserData::SetInfo(const OV_USERINFO* info) {
  if (!info) return RecordCall(1, "CUserData::SetInfo(null)");
  return RecordCall(1, "CUserData::SetInfo(%d, %d)", info->rate, info->nightVision);
}
// Keeps the pointer so that a test can fetch it with InstalledUserDataCallback and call it. The
// text says only "set" or "null", since an address would differ from run to run.
int CUserData::SetCallBack(UserDataCallback callback) {
  g_userdata_callback.store(callback);
  return RecordCall(1, "CUserData::SetCallBack(%s)", callback ? "set" : "null");
}
int CUserData::Enable() { return RecordCall(1, "CUserData::Enable()"); }
int CUserData::Disable() { return RecordCall(1, "CUserData::Disable()"); }

int CMic::GetVolume() { return RecordCall(100, "CMic::GetVolume()"); }
int CMic::GetMute() { return RecordCall(0, "CMic::GetMute()"); }

// ---- The driver manager ----
int DeviceDrvPowerOn() { return RecordCall(1, "DeviceDrvPowerOn()"); }
// Ignores the links and creates no driver. The references come from InstallDriverDoubles, which
// therefore has to run before the code under test uses a driver.
int DeviceDrvInit(const DeviceDrvLinks&) { return RecordCall(1, "DeviceDrvInit()"); }
int DeviceDrvWatchdogPowerOffSet() { return RecordCall(1, "DeviceDrvWatchdogPowerOffSet()"); }
int DeviceDrvMicomWaitEnd() { return RecordCall(0, "DeviceDrvMicomWaitEnd()"); }
int DeviceDrvWatchdogOff() { return RecordCall(1, "DeviceDrvWatchdogOff()"); }
int DeviceDrvRunExtWDG() { return RecordCall(1, "DeviceDrvRunExtWDG()"); }
int DeviceDrvSensorOff() { return RecordCall(1, "DeviceDrvSensorOff()"); }
int DeviceDrvPowerOff() { return RecordCall(1, "DeviceDrvPowerOff()"); }
int DeviceDrvSystemReboot(int unused) { return RecordCall(1, "DeviceDrvSystemReboot(%d)", unused); }
// Only logged: the driver references keep pointing at the doubles, so calls made after it still
// reach the log.
void DeviceDrvDestroy() { RecordCall(0, "DeviceDrvDestroy()"); }
void DeviceDrvMicomDestroy() { RecordCall(0, "DeviceDrvMicomDestroy()"); }
int DeviceDrvAccStatus() { return RecordCall(0, "DeviceDrvAccStatus()"); }
int DeviceDrvRearConnect(int input) { return RecordCall(0, "DeviceDrvRearConnect(%d)", input); }
int DeviceDrvRearsConnect() { return RecordCall(0, "DeviceDrvRearsConnect()"); }
void DeviceDrvStopWithRecord() { RecordCall(0, "DeviceDrvStopWithRecord()"); }
int DeviceDrvTempWaitInit() { return RecordCall(30, "DeviceDrvTempWaitInit()"); }

namespace ctltest {

namespace {

// One object per class; the doubles keep no state of their own.
CAudio g_audio{0, nullptr, "Audio Driver"};
// The links to other drivers can be null because the constructors above leave those parameters
// unnamed and unused.
CBattery g_battery{1, "Battery Driver", nullptr, nullptr};
CGsensor g_gsensor{2, "Gsensor Driver"};
CGps g_gps{3, "GPS Driver"};
CKey g_key{4, "Key Driver", nullptr, 0, nullptr};
CLed g_led{5, "Led Driver"};
CSDcard g_sdcard{7, "SDcard Driver", nullptr};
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
  // Null on install as well as on removal, as are powerDrv and schedulerDrv below, so a reference
  // left by an earlier test does not carry over into the next one.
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
  powerDrv = nullptr;
  userDataDrv = present ? &g_userdata : nullptr;
  logDrv = present ? &g_log : nullptr;
  schedulerDrv = nullptr;
}

}  // namespace

void SetDiskSize(const SD_INFO& info) {
  std::lock_guard<std::mutex> lock(g_text_lock);
  g_disk_size = info;
}

void SetRtcTime(const struct tm& time) {
  std::lock_guard<std::mutex> lock(g_text_lock);
  g_rtc_time = time;
}

UserDataCallback InstalledUserDataCallback() { return g_userdata_callback.load(); }

// Puts the handed-out values back to their defaults before the references are set, so code that
// reaches a double does not see an earlier test's data. Scripted answers live in CallLog and are
// not cleared here.
void InstallDriverDoubles() {
  g_userdata_callback.store(nullptr);
  SetCyclopsVersionText("");
  SetDiskSize(SD_INFO{});
  // Tuesday 5 March 2024, 06:07:08. tm_yday counts from 0 in a leap year: 31 + 29 days before
  // March, plus 4, gives 64. Month, day, hour, minute and second all differ, so two swapped fields
  // show up in a logged text.
  struct tm t {};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 6;
  t.tm_min = 7;
  t.tm_sec = 8;
  t.tm_wday = 2;
  t.tm_yday = 64;
  SetRtcTime(t);
  PointDrivers(true);
}

// Only the references go. The static objects live on, and the texts, times and callback keep their
// values until the next install.
void RemoveDriverDoubles() { PointDrivers(false); }

void SetCyclopsVersionText(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_text_lock);
  g_cyclops_version = text;
}

}  // namespace ctltest

// The driver manager: the named driver references and the manager functions
// the controller calls. A reference stays null while its driver does not
// exist; every user checks it.
#pragma once

#include <string>

class CDriverBase;

// Index of a driver in driverDrvList.
enum DriverId : int {
  DRIVER_ID_AUDIO = 0,
  DRIVER_ID_BATTERY = 1,
  DRIVER_ID_GSENSOR = 2,
  DRIVER_ID_GPS = 3,
  DRIVER_ID_KEY = 4,
  DRIVER_ID_LED = 5,
  DRIVER_ID_MICOM = 6,
  DRIVER_ID_SDCARD = 7,
  DRIVER_ID_TEMP = 8,
  DRIVER_ID_RTC = 10,
  DRIVER_ID_WATCHDOG = 11,
  DRIVER_ID_LCD = 12,
  DRIVER_ID_SPEAKER = 13,
  DRIVER_ID_MIC = 14,
  DRIVER_ID_REARCAM = 15,
  DRIVER_ID_WIFI = 17,
  DRIVER_ID_POWERCTRL = 18,
  DRIVER_ID_USERDATA = 19,
  DRIVER_ID_LOG = 20,
};
constexpr int kDriverCount = 21;

// Every existing driver by id; an empty entry: no such driver.
extern CDriverBase* driverDrvList[kDriverCount];

class CAudio;
class CBattery;
class CGsensor;
class CGps;
class CKey;
class CLed;
class CMicom;
class CSDcard;
class CTemp;
class CRtc;
class CWatchdog;
class CLcd;
class CSpeaker;
class CMic;
class CRearCam;
class CWifi;
class CPowerCtrl;
class CUserData;
class CLog;
class CScheduler;

extern CAudio* audioDrv;
extern CBattery* batteryDrv;
extern CGsensor* gsensorDrv;
extern CGps* gpsDrv;
extern CKey* keyDrv;
extern CLed* ledDrv;
extern CMicom* micomDrv;
extern CSDcard* sdcardDrv;
extern CTemp* tempDrv;
extern CRtc* rtcDrv;
extern CWatchdog* watchdogDrv;
extern CLcd* lcdDrv;
extern CSpeaker* speakerDrv;
extern CMic* micDrv;
extern CRearCam* rearCamDrv;
extern CWifi* wifiDrv;
extern CPowerCtrl* powerDrv;
extern CUserData* userDataDrv;
extern CLog* logDrv;
extern CScheduler* schedulerDrv;

// What the drivers need of the controller, handed to the manager at creation.
struct DeviceDrvLinks {
  const char* modelName = nullptr;  // the card driver's volume label
  int (*eventEnabled)() = nullptr;  // > 0: event recording is on (null: off)
  std::string (*wavPath)(int id) = nullptr;  // a prompt's file (board path, "" for none)
  int (*rearCamConnected)() = nullptr;  // 1: the controller's record knows a rear camera (null: none)
  int (*playWavVolume)(int id, int volume, int priority) = nullptr;  // a prompt at a volume (null: silent)
};

int DeviceDrvPowerOn();
// Creates and registers every driver, in a fixed order; keeps a copy of links.
int DeviceDrvInit(const DeviceDrvLinks& links);
// The entry of id 0..20; null otherwise.
CDriverBase* DeviceDrvGetDrv(int id);
// Drive (0, >0) or park (non-zero, <=0) recording; the G-sensor runs while
// the links' event flag is on.
void DeviceDrvStartWithRecord(int recordMode, int supplyMode);
// 1 once ready, 0 after 10 s.
int DeviceDrvBatteryWaitInit();
int DeviceDrvRearCamWaitInit();
int DeviceDrvWatchdogPowerOffCancel();
// After a sleep with the ignition off: rear cameras on, a new SD-card driver.
void DeviceDrvRestart();
void DeviceDrvDestroyForFirmwareUpgrade();
int DeviceDrvMicomWaitInit();
int DeviceDrvOBDWaitInit();
int DeviceDrvFrontCamWaitInit();
int DeviceDrvWatchdogPowerOffSet();
int DeviceDrvMicomWaitEnd();
int DeviceDrvWatchdogOff();
int DeviceDrvRunExtWDG();
int DeviceDrvSensorOff();
int DeviceDrvPowerOff();
int DeviceDrvSystemReboot(int unused);
void DeviceDrvDestroy();
void DeviceDrvMicomDestroy();
int DeviceDrvAccStatus();
// The links' rear-camera answer: 1 when the controller knows a rear camera
// connected, 0 when not or without the link (the battery driver's input drop).
int DeviceDrvAppRearCamConnect();
// 1 when a rear camera is connected at input (0-2), 0 when not or without
// the rear driver.
int DeviceDrvRearConnect(int input);
// The number of connected rear cameras (inputs 0-2), 0 without the rear driver.
int DeviceDrvRearsConnect();
// Disables the G-sensor, temperature and rear-camera drivers (recording stopped).
void DeviceDrvStopWithRecord();
// Waits for the temperature driver's first reading: the temperature in
// degrees C, or 0 (10 degrees or less, timed out, no driver).
int DeviceDrvTempWaitInit();

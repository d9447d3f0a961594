// The driver manager: the named driver references and the manager functions
// the controller calls. A reference stays null while its driver does not
// exist; every user checks it.
#pragma once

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

int DeviceDrvPowerOn();
int DeviceDrvInit();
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

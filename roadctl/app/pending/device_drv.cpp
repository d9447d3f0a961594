// Stand-in of the driver manager: no driver exists, every reference is null,
// and each manager function does what it does without its driver.
#include "roadctl/device_drv.h"

CAudio* audioDrv = nullptr;
CBattery* batteryDrv = nullptr;
CGsensor* gsensorDrv = nullptr;
CGps* gpsDrv = nullptr;
CKey* keyDrv = nullptr;
CLed* ledDrv = nullptr;
CMicom* micomDrv = nullptr;
CSDcard* sdcardDrv = nullptr;
CTemp* tempDrv = nullptr;
CRtc* rtcDrv = nullptr;
CWatchdog* watchdogDrv = nullptr;
CLcd* lcdDrv = nullptr;
CSpeaker* speakerDrv = nullptr;
CMic* micDrv = nullptr;
CRearCam* rearCamDrv = nullptr;
CWifi* wifiDrv = nullptr;
CPowerCtrl* powerDrv = nullptr;
CUserData* userDataDrv = nullptr;
CLog* logDrv = nullptr;
CScheduler* schedulerDrv = nullptr;

int DeviceDrvPowerOn() { return 1; }
int DeviceDrvInit() { return 1; }
int DeviceDrvWatchdogPowerOffSet() { return 1; }
int DeviceDrvMicomWaitEnd() { return 0; }
int DeviceDrvWatchdogOff() { return 1; }
int DeviceDrvRunExtWDG() { return 1; }
int DeviceDrvSensorOff() { return 1; }
int DeviceDrvPowerOff() { return 1; }
int DeviceDrvSystemReboot(int) { return 1; }
void DeviceDrvDestroy() {}
void DeviceDrvMicomDestroy() {}
int DeviceDrvAccStatus() { return 0; }

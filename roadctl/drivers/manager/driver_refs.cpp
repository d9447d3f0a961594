// The named driver references; null while the driver does not exist.
#include "drivers/manager/device_drv.h"

// Null is a constant initialiser, so it is in place before any static object's constructor runs,
// in whatever source file. The manager assigns these later; in the state-machine tests the doubles
// do.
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

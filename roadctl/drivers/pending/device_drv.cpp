// Stand-in of the driver manager: no driver exists (every reference stays
// null), and each manager function does what it does without its driver.
#include "roadctl/device_drv.h"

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
int DeviceDrvRearConnect(int) { return 0; }
int DeviceDrvRearsConnect() { return 0; }
void DeviceDrvStopWithRecord() {}
int DeviceDrvTempWaitInit() { return 0; }

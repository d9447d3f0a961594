// Stand-in of the CPU core voltage control, replaced by [cpu-voltage]:
// nothing is checked.
#include "roadctl/app_services.h"
#include "roadctl/app_stub.h"

int AppSysVoltageControl() { return AppStubCall(0, "AppSysVoltageControl()"); }

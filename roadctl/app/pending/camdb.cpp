// Stand-ins of the speed-camera database installation, replaced by
// [upgrade-camdb].
#include "roadctl/app_parts.h"
#include "roadctl/app_stub.h"

int AppSpeedCamDBFileCheck() { return AppStubCall(1, "AppSpeedCamDBFileCheck()"); }
int AppCyclopsDBFileCheck() { return AppStubCall(1, "AppCyclopsDBFileCheck()"); }

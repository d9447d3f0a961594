// Stand-ins of the marker files, the diagnostic logs and factory mode,
// replaced by [markers-factory].
#include "roadctl/app_parts.h"
#include "roadctl/app_services.h"
#include "roadctl/app_stub.h"

void AppLogOptionClose(int stopTimers, int keepConsole) {
  AppStubCall(0, "AppLogOptionClose(%d, %d)", stopTimers, keepConsole);
}

// No marker files are read yet: every start adds its boot-log row.
int AppLogOptionCheck() { return AppStubCall(0, "AppLogOptionCheck()"); }

int AppStartOptionCheck() { return AppStubCall(1, "AppStartOptionCheck()"); }

int AppEnterFactoryMode() { return AppStubCall(1, "AppEnterFactoryMode()"); }

// Stand-in of the prompt wrappers, replaced by [prompts]: without a prompt
// player nothing is queued and there is nothing to wait for.
#include "roadctl/app_parts.h"
#include "roadctl/app_stub.h"

int AppPlayWav(int id, int priority) { return AppStubCall(0, "AppPlayWav(%d, %d)", id, priority); }

int AppDeleteAllWav(int id) { return AppStubCall(-1, "AppDeleteAllWav(%d)", id); }

int AppPlayStopWait(int mute) { return AppStubCall(1, "AppPlayStopWait(%d)", mute); }
int AppPowerOffPlayStopWait(int mute) { return AppStubCall(1, "AppPowerOffPlayStopWait(%d)", mute); }

// Stand-in of the prompt wrappers: without a prompt player nothing is queued
// and there is nothing to wait for.
#include "roadctl/app.h"
#include "roadctl/app_parts.h"

int AppPlayWav(int id, int priority) {
  AppDebug(1, "AppPlayWav(%d, %d): no prompt player\n", id, priority);
  return 0;
}

int AppPlayStopWait(int) { return 1; }
int AppPowerOffPlayStopWait(int) { return 1; }

// Stand-in of the prompt wrappers and the prompt files, replaced by
// [prompts]: nothing is queued and there is nothing to wait for.
#include <cstdio>

#include "roadctl/app_parts.h"
#include "roadctl/app_stub.h"

// Until the prompt table: one numbered file a prompt in the prompt folder.
std::string GetWavPathByIndex(int id) {
  if (id < 0 || id > 270) return "";
  char path[96];
  snprintf(path, sizeof(path), "/mnt/blackbox/res/rova_no_lcd_e/wav/prompt%03d.wav", id);
  return path;
}

int AppPlayWav(int id, int priority) { return AppStubCall(0, "AppPlayWav(%d, %d)", id, priority); }

int AppDeleteAllWav(int id) { return AppStubCall(-1, "AppDeleteAllWav(%d)", id); }

int AppPlayStopWait(int mute) { return AppStubCall(1, "AppPlayStopWait(%d)", mute); }
int AppPowerOffPlayStopWait(int mute) { return AppStubCall(1, "AppPowerOffPlayStopWait(%d)", mute); }

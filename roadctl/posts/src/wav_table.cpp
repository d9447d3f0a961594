/*
 * Expands the prompt list into a table of path literals indexed by prompt id, and looks paths up
 * through one range check that both functions share.
 */
#include "roadctl/posts/wav_table.h"

#include "roadctl/posts/app_log_module.h"
#include "roadctl/posts/wav_folders.h"

const char* const appWavTable[kWavTableSize] = {
#define BB_APP_PROMPT(name, id, folder, file) BB_WAV_PATH(folder, file),
#include "roadctl/posts/prompt_list.h"
#undef BB_APP_PROMPT
};
// (app_prompts.cpp checks that the rows hold ids 0..270 in order.)

const char* GetWavPathByIndex(int id) {
  if (id < 0 || id >= kWavTableSize) {
    AppLogModule().Print(-1, "GetWavPathByIndex: no prompt %d (0..%d)\n", id, kWavTableSize - 1);
    return nullptr;
  }
  return appWavTable[id];
}

std::string GetWavPathText(int id) {
  const char* path = GetWavPathByIndex(id);
  // Building a std::string from null is undefined, so an id out of range becomes "".
  return path ? path : "";
}

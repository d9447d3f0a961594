/*
 * Points ALSA at the configuration inside the board root through ALSA_CONFIG_PATH, and lets a
 * development machine use sound only while that variable names this readable file.
 */
#include "board/board_sound.h"

#include <unistd.h>

#include <cstdlib>

#include "board/board.h"
#include "board_log.h"

int BoardSoundInit(bool replace) {
  if (!BoardHasRoot()) return 0;
  std::string config = BoardPath(kBoardAlsaConfig);
  if (access(config.c_str(), R_OK) != 0) return 0;
  const char* now = getenv("ALSA_CONFIG_PATH");
  if (!now || replace) setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  // Read back, since a value kept because replace is false may name another file, which must give
  // 0.
  now = getenv("ALSA_CONFIG_PATH");
  return now && config == now ? 1 : 0;
}

int BoardGuardSound(const char* caller) {
  if (BoardIsTargetBuild()) return 1;
  if (!BoardHasRoot()) {
    kBoardLog.Print(-1, "%s: refused to use the host's sound on a development machine without a board root\n",
                    caller);
    return 0;
  }
  std::string config = BoardPath(kBoardAlsaConfig);
  const char* now = getenv("ALSA_CONFIG_PATH");
  if (now && config == now && access(config.c_str(), R_OK) == 0) return 1;
  kBoardLog.Print(-1, "%s: no sound: ALSA_CONFIG_PATH does not name the board's %s\n", caller, config.c_str());
  return 0;
}

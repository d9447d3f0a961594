// The board's sound through alsa-lib. alsa-lib reads its whole configuration
// from ALSA_CONFIG_PATH once per process; under a board root that names the
// root's own configuration (laid out by the simulator), which replaces the
// host's, so that no host sound card is ever reached.
#pragma once

#include <string>

// The board path of the root's ALSA configuration.
constexpr char kBoardAlsaConfig[] = "/sim/alsa/asound.conf";

// Under a board root whose configuration exists: points ALSA_CONFIG_PATH at
// it when the variable is unset (replace: always, for tests that switch
// roots; they then call snd_config_update_free_global()). 1 when the
// variable names the root's configuration afterwards, else 0. Call it before
// any thread starts (BoardInit does).
int BoardSoundInit(bool replace);

// 1 when this process may use alsa-lib: always on the board; under a root
// only while ALSA_CONFIG_PATH names the root's configuration. A development
// machine without a root never reaches the host's sound (refused). A refusal
// is logged with the caller's name; 0.
int BoardGuardSound(const char* caller);

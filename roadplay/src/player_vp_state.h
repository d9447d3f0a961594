// State of the player wrapper, shared by its sources (the inter-process
// thread's only: the event callback touches none of it).
#pragma once

#include "libpvxplayer/libpvxplayer.h"

struct PlayerVpState {
  PVXPLAYER_HANDLE handle = nullptr;
  int trackCount = 0;         // of the last media description
  int still = 0;              // of the last media description
  int singleMultiDecoder = 0;  // for one track; stays 0
};

PlayerVpState& PlayerVp();

// The handle, or null after "No player handle!" was logged.
PVXPLAYER_HANDLE PlayerVpHandle();

// A track or stream count taken within 0..4.
int PlayerVpClampTracks(int count);

// The log: level read, buffer taken (Init) and freed (DeInit).
void PlayerVpLogOpen();
void PlayerVpLogClose();

// The shared status blocks: the last status the other processes told the
// GUI. The application block (ROADCTL_INFO, 356 bytes), the player block
// (ROADPLAY_INFO, 380) and the GPS-reception block (GPS_SENSITIVITY, 272),
// one each per process, written only by the message receiver and read in
// place by the screens on the same thread (no lock). Beside them the
// park-event record the live screen fills and the entry into a play-list
// scan.
#pragma once

#include "common/records_player.h"
#include "common/records_roadctl.h"
#include "common/records_userdata.h"

// All three to zero (GuiInit). The park-event record is kept.
void GuiStatusBlocksClear();

// The blocks' addresses: the same every call.
ROADCTL_INFO* GetBlackBoxAppInfo();
ROADPLAY_INFO* GetBlackBoxPlayerInfo();
GPS_SENSITIVITY* GetBlackBoxGPSSensitivityInfo();

// The application block's fields at level 4, one "app ... - " line each, in
// the receiver's order (on 2105).
void GuiAppInfoDebug(const ROADCTL_INFO* info);

// ---- Park-event record (not cleared at start) ----
// Stores the two parking event counts and the parking period; marks the
// record present.
void SetParkEventInfo(int gsensorEvents, int motionEvents, BB_TM start, BB_TM end);
// Copies the four values out (a null pointer is skipped).
void GetParkEventInfo(int* gsensorEvents, int* motionEvents, BB_TM* start, BB_TM* end);
// 1 once a record was stored, else 0.
int CheckParkEventInfoSave();

// Sets the GUI-side player state's list type, clears its two positions and
// scans the memory cards' recordings for the play list.
void PlayerFileScan(int listType);

// The GUI's requests: the posters the screens call (private type 200), the
// request thread GuiThread that turns each request into one inter-process
// message (or starts the player), the senders of single inter-process
// messages and the timer callback.
//
// Posters run on the receiver and calibration threads, senders also on the
// timer thread and in the signal tear-down: each builds its record on its own
// stack. A payload is a bbMemAlloc copy that GuiThread frees on every path.
#pragma once

#include "common/records_player.h"
#include "common/records_roadrec.h"

// ---- Posters ----
// {200, id, 0, 0, none}
void GuiCommand(int id);
// {200, id, p, 0, none}
void GuiParamCommand(int id, int p);
// {200, id, p1, p2, none}
void Gui2ParamCommand(int id, int p1, int p2);
// A 380-byte heap copy of info: {200, id, 0, 380, copy}.
void GuiPlayCommand(int id, ROADPLAY_INFO info);
// A 40-byte copy: {200, id, 0, 40, copy}.
void GuiZoomCommand(int id, ROADPLAY_ZOOM zoom);
// A 256-byte copy: {200, id, 0, 256, copy}.
void GuiPlayCaptureCommand(int id, ROADPLAY_CAPTURE capture);
// A 136-byte copy: {200, id, 0, 136, copy}; a null info posts no payload.
void GuiFileRemoveCommand(int id, const REMOVE_FILE_INFO* info);
// {100, id, 0, 0, none} to the main loop.
void GuiSystemCommand(int id);

// ---- The request thread ----
// Takes the requests of type 200 (10 ms pause when there is none) while
// GuiThreadRunFlag() is 1.
void* GuiThread(void* unused);

// ---- Senders (the send's result is not looked at) ----
// The "Gui" timer service's callback: {2000, 2019, 4, timerId}; returns 1.
int GuiTimerCallback(long timerId);
// {2000, id, 0} to the GUI's own receiver.
void GuiIPCCommand(int id);
// To roadplay: {3000, id, 0}, {3000, id, 4, p} and the records.
void GuiPlayerIPCCommand(int id);
void GuiPlayerIPCParamCommand(int id, int p);
void GuiPlayerIPCPlayCommand(int id, const ROADPLAY_INFO* info);
void GuiPlayerIPCZoomCommand(int id, ROADPLAY_ZOOM zoom);
void GuiPlayerIPCCaptureCommand(int id, ROADPLAY_CAPTURE capture);
// To roadctl: {1000, id, 0}, {1000, id, 4, p}, {1000, id, 8, p1, p2}.
void GuiAppIPCCommand(int id);
void GuiAppIPCParamCommand(int id, int p);
void GuiAppIPC2ParamCommand(int id, int p1, int p2);
// {4000, id, 136, the record} to roadrec.
void GuiRecordFileRemoveCommand(int id, const REMOVE_FILE_INFO* info);
// The bare IPC_MSG_ID_ROADCTL_GUI_ALIVE (1127).
void GuiSendAliveMsg();

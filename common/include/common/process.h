// The cooperating programs: their names, how each attaches to the shared
// queue, its private-queue key and types, and its timer service.
#pragma once

#include <cstdint>

#include "common/ipc_message.h"

// Program names (the base name of argv[0], as AppIsRunning and KillApp see it).
constexpr const char kProgRoadCtl[] = "roadctl";
constexpr const char kProgRoadRec[] = "roadrec";
constexpr const char kProgRoadPlay[] = "roadplay";
constexpr const char kProgRoadUi[] = "roadui";
constexpr const char kProgRoadLink[] = "roadlink";
constexpr const char kProgClipMend[] = "clipmend";

// Names given to IPCMessageInit and SystemMessageInit.
constexpr const char kIpcNameRoadCtl[] = "RoadCtl";
constexpr const char kIpcNameRoadRec[] = "RoadRec";
constexpr const char kIpcNameRoadPlay[] = "RoadPlay";
constexpr const char kIpcNameRoadUi[] = "RoadUi";
constexpr const char kIpcNameRoadLink[] = "RoadLink";

// Private-queue keys (roadlink has no private queue).
constexpr int32_t kPrivateKeyRoadCtl = 43214321;
constexpr int32_t kPrivateKeyRoadRec = 67896789;
constexpr int32_t kPrivateKeyRoadPlay = 54325432;
constexpr int32_t kPrivateKeyRoadUi = 98769876;

// Private queue types, per program.
enum APP_MSG_TYPE : int32_t {  // roadctl
  APP_MSG_TYPE_UI = 100,       // app thread (state machine), polled every 10 ms
  APP_MSG_TYPE_ADAS = 1000,    // ADAS thread, polled every 30 ms
};
enum RECORD_MSG_TYPE : int32_t {  // roadrec
  RECORD_MSG_TYPE_SYSTEM = 100,   // main loop, 1 ms
  RECORD_MSG_TYPE_RECORD = 200,   // RecordThread, 10 ms
};
enum PLAYER_MSG_TYPE : int32_t {  // roadplay
  PLAYER_MSG_TYPE_SYSTEM = 100,   // main loop, blocking
};
enum GUI_MSG_TYPE : int32_t {  // roadui
  GUI_MSG_TYPE_SYSTEM = 100,   // main loop
  GUI_MSG_TYPE_UI = 200,       // GuiThread (screen requests)
};

// Poll pauses of the shared-queue readers when their queue is empty.
constexpr int kIpcPollMs = 10;         // 1000, 2000, 4000
constexpr int kIpcMailboxPollMs = 50;  // 7000, 8000

struct BB_PROCESS_INFO {
  const char* program;    // program name
  const char* ipcName;    // name for IPCMessageInit / SystemMessageInit
  int ipcMode;            // IPCMessageInit mode: 1 creates the queues, 0 attaches
  int32_t privateKey;     // SystemMessageInit key, 0 for none
  int32_t sharedType;     // the shared queue type it reads, 0 for none
  const char* timerName;  // TimerInit name, null for none
  int timerCount;         // TimerInit count
};

constexpr BB_PROCESS_INFO kProcesses[] = {
    {kProgRoadCtl, kIpcNameRoadCtl, 1, kPrivateKeyRoadCtl, IPC_MSG_TYPE_ROADCTL, "App", 34},
    {kProgRoadRec, kIpcNameRoadRec, 0, kPrivateKeyRoadRec, IPC_MSG_TYPE_ROADREC, "Record", 6},
    {kProgRoadPlay, kIpcNameRoadPlay, 0, kPrivateKeyRoadPlay, IPC_MSG_TYPE_ROADPLAY, "Player", 3},
    {kProgRoadUi, kIpcNameRoadUi, 0, kPrivateKeyRoadUi, IPC_MSG_TYPE_ROADUI, "Gui", 53},
    {kProgRoadLink, kIpcNameRoadLink, 0, 0, IPC_MSG_TYPE_CONNECT, nullptr, 0},
};

// The entry of a program name, or null.
constexpr const BB_PROCESS_INFO* FindProcess(const char* program) {
  for (const BB_PROCESS_INFO& p : kProcesses) {
    const char* a = p.program;
    const char* b = program;
    if (!b) return nullptr;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return &p;
  }
  return nullptr;
}

// Process services of every program: the shared queue, private queues, memory,
// timers, GPIO and ADC lines, and process helpers.
//
// Results: > 0 (or 1) for success, <= 0 for failure, unless a call says otherwise.
// Every call is harmless before its init and after its removal.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/ipc_message.h"

extern "C" {

// ---- Shared queue (between processes) ----
// mode 1 creates the queues (and empties what an earlier run left), 0 attaches.
int IPCMessageInit(int mode, const char* name);
// Queues a copy for message.type. Never blocks; > 0 when queued.
int IPCMessageSend(IPC_MESSAGE message);
// Copies the oldest message of that type; never blocks (nowait is always 1
// in the system). > 0 when one was copied.
int IPCMessageReceive(IPC_MESSAGE* message, int type, int nowait);
// Waits for one message of that type; <= 0 on a signal or a removed queue.
int IPCMessageReceiveBlocked(IPC_MESSAGE* message, int type);
// Deletes the queues (the controller, last at its end).
int IPCMessageRemove(void);

// ---- Private queue (between the threads of one process) ----
struct SYSTEM_MESSAGE {
  int32_t type;    // private queue type
  int32_t id;      // message id
  int32_t param1;  // first parameter
  int32_t param2;  // second parameter, or the payload length
  void* payload;   // bbMemAlloc block owned by the receiver, or null
};

int SystemMessageInit(int key, const char* name);
// Never blocks. On failure the payload is freed.
int SystemMessageSend(int type, int id, int param1, int param2, void* payload);
int SystemMessageReceive(SYSTEM_MESSAGE* message, int type, int nowait);
int SystemMessageReceiveBlocked(SYSTEM_MESSAGE* message, int type);
// Frees every payload still queued.
int SystemMessageRemove(void);

// ---- Memory ----
// Zeroed memory, never null (aborts with a log line on exhaustion); size 0 is valid.
void* bbMemAlloc(size_t size);
void bbMemFree(void* block);
// Blocks allocated and not yet freed (leak tests).
long bbMemLiveBlocks(void);

// ---- Timers (one service per process) ----
typedef void (*TimerCallback)(int id);
int TimerInit(const char* name, int count, TimerCallback callback);
int StartTimer(int id, int period_ms);
int KillTimer(int id);
int KillAllTimer(void);
int IsTimerStart(int id);
int TimerDestroy(void);

// ---- GPIO and ADC (sysfs) ----
typedef struct BB_GPIO BB_GPIO;
typedef struct BB_ADC BB_ADC;
BB_GPIO* bbGpioInit(int number);
// direction 1 output (with level), 0 input.
int bbGpioDirection(BB_GPIO* gpio, int direction, int level);
int bbGpioSetValue(BB_GPIO* gpio, int value);
// 1 or 0; -1 when it cannot be read.
int bbGpioGetValue(BB_GPIO* gpio);
int bbGpioDeinit(BB_GPIO* gpio);
BB_ADC* bbAdcInit(int channel);
int bbAdcDeinit(BB_ADC* adc);

// ---- Processes ----
// The pid (> 0) of a live process whose program name is name, or -1.
int AppIsRunning(const char* name);
// Ends that process (SIGTERM, then SIGKILL) when pid > 1 still has the name.
int KillApp(const char* name, int pid);
void API_PrintCallStack(void);

}  // extern "C"

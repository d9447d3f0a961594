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
// One System V queue per queue type (kIpcQueueTypes); the record's type is the
// System V message type. Each kernel queue holds only about 20 records.
//
// Keys: without a board root they are fixed, kIpcFixedKeyBase + queue type
// (0x424203E8 for 1000 ... 0x42422328 for 9000). Under a board root they are
// derived from the root's canonical path (links resolved), so every process of
// one root meets the same queues: key = block | index, where block (bits 4-30)
// is a hash of the path and index the queue's place in kIpcQueueTypes. The
// keys of one root never collide; two roots share a block with a chance of
// about 1 in 2^27 per pair. A block that would give IPC_PRIVATE or touch the
// fixed keys is hashed again.
constexpr int kIpcFixedKeyBase = 0x42420000;

// mode 1 creates the queues (and empties what an earlier run left), 0 attaches
// and fails when they are missing. name is the caller's, for log lines.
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
// The System V key of a queue type under the current board root, or -1 for a
// type that is no queue (tools and tests).
int IPCMessageKey(int type);
// Deletes the shared queues of the board root at that host folder, whoever
// made them (the simulator, when the board goes off). The number removed
// (0 when there were none), or -1 for a path that is no root.
int IPCMessageRemoveRoot(const char* root);

// ---- Private queue (between the threads of one process) ----
struct SYSTEM_MESSAGE {
  int32_t type;    // private queue type
  int32_t id;      // message id
  int32_t param1;  // first parameter
  int32_t param2;  // second parameter, or the payload length
  void* payload;   // bbMemAlloc block owned by the receiver, or null
};
static_assert(sizeof(void*) != 8 || sizeof(SYSTEM_MESSAGE) == 24, "SYSTEM_MESSAGE is 24 bytes");

// Records one private type may hold; a post past it fails.
constexpr int kSystemMessageLimit = 10000;

// Starts the process's private queue empty; key and name name it in log lines.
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
// One thread on the monotonic clock runs every callback, with no lock of the
// service held. Timers are periodic; an expiry that comes late fires once.
// When StartTimer, KillTimer, KillAllTimer or TimerDestroy returns, no callback
// of the old schedule is running or starts any more (called from a callback,
// they do not wait for that callback itself).
typedef void (*TimerCallback)(int id);
// Ids 0 .. count-1.
int TimerInit(const char* name, int count, TimerCallback callback);
// Starts the timer, or restarts a running one with the new period and phase.
int StartTimer(int id, int period_ms);
// Stops the timer; a stopped one stays stopped.
int KillTimer(int id);
int KillAllTimer(void);
// Non-zero while the timer runs.
int IsTimerStart(int id);
// Stops every timer and ends the thread.
int TimerDestroy(void);

// ---- Test view of the timers ----
// An observer of every StartTimer, KillTimer and KillAllTimer call, told on
// the caller's thread after the call: its name, the id (-1 for KillAllTimer)
// and the period (0 but for StartTimer). Null removes it.
typedef void (*TimerTestObserver)(const char* call, int id, int period_ms);
void TimerTestSetObserver(TimerTestObserver observer);
// 1: the service's thread fires nothing, expiries come only from
// TimerTestFire; 0: the schedule runs again (a missed expiry fires once).
void TimerTestHold(int hold);
// Runs the callback of a running timer once on the caller's thread: 1, or 0
// when that timer does not run.
int TimerTestFire(int id);
// The period (ms) of a running timer, 0 when it does not run.
int TimerTestPeriod(int id);

// ---- GPIO and ADC (sysfs under the board root) ----
// A line is "/sys/class/gpio/gpio<n>" (exported through ".../export" when
// missing, never unexported); an ADC channel "/sys/devices/platform/gpadc_iio/gp<ch>data".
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
// The pid (> 0) of a live, non-zombie process whose argv[0] ends in name
// (after the last "/"), or -1. Only processes of the same board root count:
// their environment holds the same BB_ROOT.
int AppIsRunning(const char* name);
// Ends that process when pid > 1 still has the name: SIGTERM, up to about 2 s,
// then SIGKILL; a child of ours is reaped. 1 when it has ended.
int KillApp(const char* name, int pid);
// Prints the calling thread's stack; safe in a fatal-signal handler.
void API_PrintCallStack(void);

}  // extern "C"

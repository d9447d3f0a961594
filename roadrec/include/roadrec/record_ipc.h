// The recorder's side of the inter-process protocol: the senders to the
// controller (queue 1000) and to the HTTP and streaming mailboxes (7000,
// 8000), the posts on its private queue, the timer callback, and the thread
// that reads queue 4000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "common/ipc_message.h"
#include "common/records.h"

// Timers of the "Record" service.
constexpr int kRecordTimerCount = 6;
constexpr int kRecordTimerUserData = 0;  // user-data tick, 1000 / userDataRate ms
constexpr int kRecordTimerAlive = 1;     // alive report, 1 s
constexpr int kRecordTimerAutoStartStop = 2;
constexpr int kRecordTimerAutoEvent = 3;
constexpr int kRecordTimerAutoDrivePark = 4;
constexpr int kRecordTimerDiskManager = 5;  // run report, 10 s
constexpr int kRecordAlivePeriodMs = 1000;
constexpr int kRecordDiskManagerPeriodMs = 10000;
// The period of timer 0 for a rate in samples per second (integer division),
// 0 for a rate of 0 or less.
int RecordUserDataPeriodMs(int rate);

// The longest name a 4064 carries, with its NUL.
constexpr int kRecordAudioDumpNameSize = 32;

// ---- Senders (results of the queue are ignored) ----
// 1000, id, roadrecInfo (772 bytes).
void RecordAppIPCCommand(int32_t id);
// 1000, id, one int32.
void RecordAppIPCParamCommand(int32_t id, int32_t param);
// 1000, id, two int32.
void RecordAppIPC2ParamCommand(int32_t id, int32_t param1, int32_t param2);
// 1000, id, the 44-byte wire form of the time.
void RecordAppIPCRtcCommand(int32_t id, const struct tm& time);
// 1000, id, the name's characters without the NUL, cut to 799; null: size 0.
void RecordAppIPCRecDoneCommand(int32_t id, const char* fileName);
// type, id, size bytes of data (799 when size is 800 or more); nothing is
// sent when data is null or size is 0 or less.
void RecordAppIPCDataParamCommand(int32_t type, int32_t id, const void* data, int size);
// type, id, 772 zero bytes.
void RecordIPCCommand(int32_t type, int32_t id);
// type, id, size bytes of data (at most 800) when both are given, else size 0.
void RecordIPCStreamingCommand(int32_t type, int32_t id, int size, const void* data);

// ---- Private-queue posts ----
// 200, id, no parameters.
void RecordCommand(int32_t id);
// 200, id, param2 136, a bbMemAlloc copy of the record (the receiver frees it).
void RecordFileRemoveCommand(int32_t id, const REMOVE_FILE_INFO& record);
// 100, id, param1.
void RecordSystemParamCommand(int32_t id, int32_t param);
void RecordSystemCommand(int32_t id);

// The callback of the timer service: sends (4000, 4061, int32 timer id).
void RecordTimerCallback(int timerId);
// The work of an expired timer (run by the IPC thread for 4061).
void RecordTimerWork(int32_t timerId);

// Takes every message waiting on queue 4000 and drops it (logged).
void RecordClearIPCMsg(void);

// ---- The IPC thread ----
// Handles one message of queue 4000 (table of the bridge).
void RecordIpcDispatch(const IPC_MESSAGE& message);
// The thread body: polls queue 4000 every 10 ms while the run flag is set.
void* IPCRecordInterfaceThread(void* arg);
// Sets the run flag and creates the thread: 0, or the error of pthread_create.
// The thread's id is stored in *tid when tid is given.
int RecordIpcThreadStart(unsigned long* tid);
// Clears the run flag, waits 1 ms and joins the thread: 1 when one was
// running, 0 otherwise.
int RecordIpcThreadStop(void);
bool RecordIpcThreadRunning(void);

// The audio dump's completion callback.
void RecordDumpAudioCallback(const char* fileName);

// ---- The auto-record-change script (4062) ----
// A script checked for use: count 2-10, index inside count, every name cut to
// its 8 bytes and ended with a NUL.
struct RECORD_AUTO_STEP {
  char name[9];
  uint32_t seconds;
};
struct RECORD_AUTO_SCRIPT {
  int count;
  int index;
  RECORD_AUTO_STEP steps[10];
};
// Checks a received script (copied as received, the rest zero): 1, or 0 with
// a log line naming what is wrong.
int RecordAutoScriptParse(const AUTO_REC_CHANGE_SCRIPT& raw, RECORD_AUTO_SCRIPT* out);

// Stand-in of the control layer until the record thread and the recorder
// set-up exist: RecordInit starts the alive timer, a record thread that logs
// each record message, and the IPC thread; 205 ends the record thread with
// the exit report, as the real one does.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/ipc_ids.h"
#include "libcomponent/libcomponent.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_log.h"
#include "roadrec/record_msg.h"
#include "roadrec/record_seams.h"

namespace {

// Runs a small record thread that polls the message queue, logs each message with the pending
// version and frees its payload. RecordInit resets the records, stamps the version, starts the
// alive timer and then creates this thread and the IPC thread; RecordDestroy ends both. The run
// flag is the stop signal, cleared either by RecordDestroy or by the thread itself on the
// power-off message.
constexpr int kRecordPollUs = 10 * 1000;

std::atomic<int> g_recordThreadRun{0};
// Tells RecordDestroy whether there is a thread to join; g_recordThread has no valid value
// otherwise.
bool g_recordThreadMade = false;
pthread_t g_recordThread;

void* StandinRecordThread(void*) {
  RecordLog(0, "run Record Ui Thread\n");
  while (g_recordThreadRun.load() == 1) {
    SYSTEM_MESSAGE m;
    if (SystemMessageReceive(&m, RECORD_MSG_TYPE_RECORD, 1) <= 0) {
      // The pause keeps an empty queue from using up the processor. A cleared run flag is noticed
      // after at most about one such pause.
      usleep(kRecordPollUs);
      continue;
    }
    ROADREC_INFO pending;
    RecordCopyPendingInfo(&pending);
    // strnlen and the precision limit the read to the field, since the version may fill it without
    // a terminator.
    RecordLog(0, "record msg : %s(%d) pending version:%.*s (stand-in, no pipeline)\n", RecordMsgIdName(m.id),
              m.id, static_cast<int>(strnlen(pending.version, sizeof pending.version)), pending.version);
    // The thread owns the payload once the message is received and frees it for every id.
    bbMemFree(m.payload);
    if (m.id == RECORD_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP) {
      // The exit report goes out before the flag ends the loop. The thread still has to be joined
      // afterwards.
      RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, IPC_MSG_ID_ROADCTL_ENCODING_STOPPED);
      g_recordThreadRun.store(0);
    }
  }
  RecordLog(0, "stop Record Ui Thread\n");
  return nullptr;
}

}  // namespace

int RecordInit(int waitMode, int recordMode, const int rearFlags[3], int timelapse, int factory) {
  KillTimer(kRecordTimerUserData);
  KillTimer(kRecordTimerDiskManager);
  RecordLog(0, "RecordInit. recordWaitMode:%d,recordMode:%d,timelapse:%d,factory:%d sizeof:%d\n", waitMode,
            recordMode, timelapse, factory, static_cast<int>(sizeof(ROADREC_INFO)));
  // Starts at 1: entry 0 of rearFlags is not read.
  for (int k = 1; k < 3; ++k) RecordLog(0, "RecordInit. rear[%d]:%d\n", k, rearFlags[k]);
  RecordResetRecords();
  ROADREC_INFO info;
  memset(&info, 0, sizeof info);
  RecordStampVersion(&info);
  RecordSetInfo(info);
  StartTimer(kRecordTimerAlive, kRecordAlivePeriodMs);

  // Must be set before the thread is created, or its loop could see 0 and end at once.
  g_recordThreadRun.store(1);
  int error = pthread_create(&g_recordThread, nullptr, StandinRecordThread, nullptr);
  if (error == 0) {
    g_recordThreadMade = true;
    RecordLog(0, "RecordInit - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(g_recordThread));
  } else {
    // Taken back because no thread runs. RecordInit goes on to the IPC thread and returns 0 all
    // the same.
    g_recordThreadRun.store(0);
    RecordLog(-1, "RecordInit - create error:%d(%s)\n", error, strerror(error));
  }
  unsigned long tid = 0;
  error = RecordIpcThreadStart(&tid);
  if (error == 0)
    RecordLog(0, "IPC Record Interface - create ok : pid:%d, tid:%ld\n", 0, static_cast<long>(tid));
  else
    RecordLog(-1, "IPC Record Interface - create error:%d(%s)\n", error, strerror(error));
  return 0;
}

void RecordDestroy(void) {
  KillTimer(kRecordTimerUserData);
  KillTimer(kRecordTimerAlive);
  if (g_recordThreadMade) {
    // Joined also when it ended by itself (205).
    g_recordThreadRun.store(0);
    usleep(1000);
    // Waits until the loop has left its current message or pause, so the thread is gone before the
    // IPC thread is stopped.
    pthread_join(g_recordThread, nullptr);
    g_recordThreadMade = false;
    RecordLog(0, "RecordDestroy\n");
  }
  if (RecordIpcThreadStop() > 0) RecordLog(0, "IPC Record Destroy\n");
}

// The auto-record-change test thread: a script from the controller switches
// the recording kind directly on the pipeline, step after step, until the
// record thread ends.
#include <atomic>
#include <mutex>
#include <thread>

#include "roadrec/record_control.h"
#include "roadrec/record_log.h"
#include "roadrec/record_mode.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr.h"

namespace {

constexpr int kSliceMs = 100;  // the flag is looked at this often while a step lasts

std::mutex g_threadLock;
std::thread g_thread;
std::atomic<bool> g_running{false};
std::atomic<int> g_secondMs{1000};

void Act(const char* name) {
  std::lock_guard<std::mutex> guard(RecordPipelineMutex());
  if (strcmp(name, "INF") == 0) RECORD_VVR_Drive_Start();
  else if (strcmp(name, "EVT") == 0) RECORD_VVR_EventStart(1);
  else if (strcmp(name, "MAN") == 0) RECORD_VVR_EventStart(3);
  else if (strcmp(name, "PRK") == 0) RECORD_VVR_Drive_Stop();
  else if (strcmp(name, "MOT") == 0) RECORD_VVR_EventStart(2);
}

// The step's time, or less when the record thread ends meanwhile.
void Wait(uint32_t seconds) {
  long long left = static_cast<long long>(seconds) * g_secondMs.load();
  while (left > 0 && recordThreadRun.load() == 1) {
    int ms = static_cast<int>(std::min<long long>(left, kSliceMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    left -= ms;
  }
}

}  // namespace

std::mutex& RecordPipelineMutex(void) {
  static std::mutex m;
  return m;
}

void RecordAutoChangeThread(RECORD_AUTO_SCRIPT script) {
  int index = script.index;
  while (recordThreadRun.load() == 1) {
    const RECORD_AUTO_STEP& step = script.steps[index];
    RecordLog(0, "AUTO-REC-CHANGE --------------\n");
    RecordLog(0, "AUTO-REC-CHANGE  %s : %u sec\n", step.name, step.seconds);
    RecordLog(0, "AUTO-REC-CHANGE --------------\n");
    Act(step.name);
    Wait(step.seconds);
    index = index + 1 >= script.count ? 0 : index + 1;
  }
  g_running.store(false);
}

int RecordAutoChangeStart(const RECORD_AUTO_SCRIPT& script) {
  std::lock_guard<std::mutex> guard(g_threadLock);
  if (g_running.load()) {
    RecordLog(-1, "RecordAutoChangeStart: a test script runs already\n");
    return 0;
  }
  if (g_thread.joinable()) g_thread.join();  // the last one ended by itself
  g_running.store(true);
  g_thread = std::thread(RecordAutoChangeThread, script);
  return 1;
}

void RecordAutoChangeJoin(void) {
  std::lock_guard<std::mutex> guard(g_threadLock);
  if (g_thread.joinable()) g_thread.join();
}

void RecordAutoChangeSetSecondForTest(int ms) { g_secondMs.store(ms > 0 ? ms : 1000); }

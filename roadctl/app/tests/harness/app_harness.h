// The state-machine harness: runs the controller's state machine in the test
// process, one message at a time (or whole, on a thread of its own), and lets
// the test see everything it does. See ../README.md.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_testkit.h"
#include "common/process.h"
#include "call_log.h"
#include "common/ipc_message.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_ui.h"

namespace ctltest {

// A queued app message as the test sees it (the payload stays queued).
struct Posted {
  int32_t id;
  int32_t param1;
  int32_t param2;
  bool payload;
  bool operator==(const Posted& o) const {
    return id == o.id && param1 == o.param1 && param2 == o.param2 && payload == o.payload;
  }
};

class AppHarness {
 public:
  // A fresh board root with its own queue keys, the shared queue and the
  // private queue, the "App" timers (held: nothing fires unless the test
  // says so), the driver doubles, the recording listeners, and the captured
  // standard output. The state machine has not started: call Start().
  AppHarness();
  ~AppHarness();
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  // AppInit up to the loop: the state and the start of AppThread.
  void Start();
  // The same two steps, one by one.
  void Prepare() { AppInitPrepare(); }
  void StartThread() { AppThreadStart(); }
  // What AppInit does after AppThread.
  void Finish() { AppInitFinish(); }

  // ---- Input ----
  // (100, id, p1, p2) without payload.
  void Post(int32_t id, int32_t p1 = 0, int32_t p2 = 0);
  // (100, id, p1, size) with a bbMemAlloc'ed copy of size bytes of data.
  void PostData(int32_t id, const void* data, size_t size, int32_t p1 = 0);
  // A timer expiry as the timer service delivers it: (100, 223, id).
  void Expire(int32_t timerId);
  // The timer service's own expiry of a running timer (nothing when it does
  // not run): 1 when it fired.
  int Fire(int32_t timerId) { return TimerTestFire(timerId); }

  // Puts handler into the row of id (timerId) for this test; the handler
  // before it comes back when the harness ends.
  void ReplaceHandler(int32_t id, AppUiHandler handler);
  void ReplaceTimerHandler(int32_t timerId, AppTimerHandler handler);

  // ---- Running ----
  // One message: 0 none queued, 1 handled, 2 handled and the run ended.
  int RunOne();
  // Messages until the queue is empty or the run ends: how many were handled.
  int Run();
  bool ended() const { return ended_; }
  POWER_OFF result() const { return result_; }

  // AppInit as the main loop runs it, on a thread of its own.
  void StartInitThread();
  // Waits until that AppInit has returned (then result() is its result):
  // false after timeout_ms.
  bool WaitInitEnd(int timeout_ms = 10000);

  // ---- What the test sees ----
  ROADCTL_INFO& Info() { return *GetBlackBoxAppInfo(); }
  ROADREC_INFO& Record() { return *AppGetRecordInfo(); }
  AppPrivateState& State() { return AppGetPrivateState(); }
  CallLog& Calls() { return ctltest::Calls(); }
  // Prompt ids requested, LED status modes set, in order.
  std::vector<int> Prompts() const;
  std::vector<int> LedModes() const;
  // The posts queued now on that private type (100 the state machine, 1000
  // the ADAS thread), oldest first (they stay queued).
  std::vector<Posted> Queued(int32_t type = APP_MSG_TYPE_UI);
  // Takes the posts queued on that private type, payloads and all; the
  // payloads stay valid until the harness ends, which frees them.
  std::vector<SYSTEM_MESSAGE> TakePosts(int32_t type = APP_MSG_TYPE_UI);
  // Takes every message queued for that shared-queue type (3000, 4000, ...).
  std::vector<IPC_MESSAGE> TakeIpc(int32_t type);
  // The ids of the messages taken from roadrec's queue; with a size, each
  // message is expected to carry that many bytes.
  std::vector<int32_t> TakeRecorderIds(int32_t size = -1);
  // Running timers and their periods (ms).
  std::map<int, int> Timers() const;
  int TimerPeriod(int id) const { return TimerTestPeriod(id); }
  // The captured output since the start or the last ClearLog.
  std::string Log();
  void ClearLog();
  // BB_DEBUG_APP for the rest of the test.
  void SetLogLevel(int level);
  // Removing this board path (a file or a folder) fails with error from now on.
  void FailRemoval(const std::string& board_path, int error);
  long LiveBlocks() const { return bbMemLiveBlocks(); }
  AppTestBoard& board() { return board_; }

 private:
  // The loop's pause is recorded ("Pause(10)") before it sleeps; the removal
  // of fail_path fails with fail_error.
  class HarnessSeam : public AppSeam {
   public:
    void Pause(int ms) override;
    int RemoveEntry(const char* path, bool folder) override;
    std::string fail_path;
    int fail_error = 0;
  };

  AppTestBoard board_;
  StdoutCapture out_;
  size_t log_start_ = 0;
  HarnessSeam seam_;
  bool ended_ = false;
  POWER_OFF result_{0, 0};
  std::vector<std::pair<int32_t, AppUiHandler>> replaced_;
  std::vector<std::pair<int32_t, AppTimerHandler>> replaced_timers_;
  std::vector<void*> taken_payloads_;
  std::thread init_thread_;
  std::atomic<bool> init_done_{false};
};

}  // namespace ctltest

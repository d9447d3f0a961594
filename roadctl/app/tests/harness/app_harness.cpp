/*
 * Runs the app's message loop inside a test, with its outside calls replaced by recorders. The
 * constructor hooks the stubs, traces, timers, seam and drivers so that what they report lands in
 * one shared call log, and the destructor takes the hooks out again. A test posts messages or
 * timer expiries, handles them one at a time with RunOne or on a second thread with
 * StartInitThread, then reads back calls, queued messages, timers and log text. The hooks and
 * queues are process-wide, so two harnesses must not live at the same time.
 */
#include "app_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/process.h"
#include "driver_doubles.h"
#include "libhistory/history_stub.h"
#include "roadctl/app.h"
#include "roadctl/app_service_trace.h"
#include "roadctl/app_stub.h"
#include "roadctl/app_wav.h"

namespace ctltest {

namespace {

int OnStub(const char* call, int neutral) { return Calls().Add(call, neutral); }

void OnHistory(const char* call) { Calls().Add(call); }

// The prompt wrappers' requests, before their rules.
void OnWav(const char* call) { Calls().Add(call); }

// Rebuilds the call as text for the log: a start of timer 5 with 1000 ms becomes "StartTimer(5,
// 1000)", other calls show just the id, and a negative id gives empty parentheses.
void OnTimerCall(const char* call, int id, int period_ms) {
  char text[64];
  if (strcmp(call, "StartTimer") == 0)
    snprintf(text, sizeof(text), "StartTimer(%d, %d)", id, period_ms);
  else if (id < 0)
    snprintf(text, sizeof(text), "%s()", call);
  else
    snprintf(text, sizeof(text), "%s(%d)", call, id);
  Calls().Add(text);
}

void TimerThunk(int id) { AppTimerCallback(id); }

int OnServiceResult(const char* call, int result) { return Calls().Scripted(call, result); }

// The numbers in the calls that begin with prefix ("AppPlayWav(" gives the
// first argument of each).
std::vector<int> FirstArguments(const std::string& prefix) {
  std::vector<int> out;
  // atoi stops at the first character that is no digit, so "AppPlayWav(59, 0)" yields 59.
  for (const std::string& call : Calls().Of(prefix)) out.push_back(atoi(call.c_str() + prefix.size()));
  return out;
}

}  // namespace

// The pause is logged and also really slept: 20 ms becomes usleep(20000).
void AppHarness::HarnessSeam::Pause(int ms) {
  RecordCall(0, "Pause(%d)", ms);
  usleep(static_cast<useconds_t>(ms) * 1000);
}

int AppHarness::HarnessSeam::RemoveEntry(const char* path, bool folder) {
  // With no failure set, or for any other path, the real removal runs. The chosen path is left
  // untouched and reports fail_error through errno.
  if (fail_path.empty() || fail_path != path) return AppSeam::RemoveEntry(path, folder);
  errno = fail_error;
  return -1;
}

// RemoveEntry compares host paths, so the board path is translated first. One path is held at a
// time; a later call replaces it.
void AppHarness::FailRemoval(const std::string& board_path, int error) {
  seam_.fail_path = board_.Host(board_path);
  seam_.fail_error = error;
}

AppHarness::AppHarness() {
  // The call log and its scripted answers outlive a harness, so leftovers of an earlier test are
  // dropped before any hook can add to them.
  Calls().Clear();
  Calls().ClearAnswers();
  HistoryStubClear();
  AppStubSetListener(OnStub);
  HistoryStubSetListener(OnHistory);
  AppWavSetTrace(OnWav);
  AppServiceSetTrace(OnWav);
  AppServiceSetResult(OnServiceResult);
  TimerTestSetObserver(OnTimerCall);
  AppSeamInstall(&seam_);
  SetModelName();
  IPCMessageInit(1, kIpcNameRoadCtl);
  SystemMessageInit(kPrivateKeyRoadCtl, kIpcNameRoadCtl);
  // Held before TimerInit, so the timers are under test control from the start; Expire stands in
  // for an expiry.
  TimerTestHold(1);
  TimerInit("App", kAppTimerCount, TimerThunk);
  InstallDriverDoubles();
}

AppHarness::~AppHarness() {
  // Destroying a std::thread that is still joinable would terminate the process.
  if (init_thread_.joinable()) {
    // A run that did not end: end it, so the thread can be joined.
    if (!init_done_) Post(APP_MSG_ID_SYSTEM_POWER_OFF);
    init_thread_.join();
  }
  // Undone last to first: if one id was replaced twice, the first saved handler is put back last
  // and the original wins.
  for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) AppUiReplaceHandler(it->first, it->second);
  for (auto it = replaced_timers_.rbegin(); it != replaced_timers_.rend(); ++it)
    AppTimerReplaceHandler(it->first, it->second);
  // Payloads handed out by TakePosts stay valid until here.
  for (void* payload : taken_payloads_) bbMemFree(payload);
  TimerDestroy();
  TimerTestHold(0);
  TimerTestSetObserver(nullptr);
  SystemMessageRemove();
  IPCMessageRemove();
  // seam_ is a member, so the installed pointer must be gone before the harness is destroyed.
  AppSeamInstall(nullptr);
  AppStubSetListener(nullptr);
  HistoryStubSetListener(nullptr);
  AppWavSetTrace(nullptr);
  AppServiceSetTrace(nullptr);
  AppServiceSetResult(nullptr);
  RemoveDriverDoubles();
  std::string text = out_.Take();
  // The failure lines went into the capture with the log: show them.
  if (::testing::Test::HasFailure()) fprintf(stdout, "---- captured output ----\n%s", text.c_str());
}

void AppHarness::Start() {
  AppInitPrepare();
  AppThreadStart();
}

void AppHarness::ReplaceHandler(int32_t id, AppUiHandler handler) {
  replaced_.emplace_back(id, AppUiReplaceHandler(id, handler));
}

void AppHarness::ReplaceTimerHandler(int32_t timerId, AppTimerHandler handler) {
  replaced_timers_.emplace_back(timerId, AppTimerReplaceHandler(timerId, handler));
}

void AppHarness::Post(int32_t id, int32_t p1, int32_t p2) {
  SystemMessageSend(APP_MSG_TYPE_UI, id, p1, p2, nullptr);
}

// The size travels in param2, which leaves only p1 to the caller. The data is copied into a bbMem
// block, so the caller's buffer may go away after the call.
void AppHarness::PostData(int32_t id, const void* data, size_t size, int32_t p1) {
  void* payload = bbMemAlloc(size);
  if (size) memcpy(payload, data, size);
  SystemMessageSend(APP_MSG_TYPE_UI, id, p1, static_cast<int32_t>(size), payload);
}

void AppHarness::Expire(int32_t timerId) { SystemMessageSend(APP_MSG_TYPE_UI, APP_MSG_ID_UI_TIMER, timerId, 0, nullptr); }

int AppHarness::RunOne() {
  // After a result of 2 the loop has ended, and later calls return 0 without entering it again.
  if (ended_) return 0;
  int r = AppThreadRunOne(&result_);
  if (r == 2) ended_ = true;
  return r;
}

// The message that ends the loop is counted too: two ordinary ones and then the ending one return
// 3.
int AppHarness::Run() {
  int handled = 0;
  for (int r; (r = RunOne()) != 0;) {
    ++handled;
    if (r == 2) break;
  }
  return handled;
}

void AppHarness::StartInitThread() {
  init_done_ = false;
  init_thread_ = std::thread([this] {
    AppInit(&result_);
    ended_ = true;
    // Set last, so whoever sees init_done_ true may also read result_ and ended_.
    init_done_ = true;
  });
}

bool AppHarness::WaitInitEnd(int timeout_ms) {
  // On a timeout the thread stays joinable, and the destructor ends it.
  if (!WaitFor([&] { return init_done_.load(); }, timeout_ms)) return false;
  if (init_thread_.joinable()) init_thread_.join();
  return true;
}

std::vector<int> AppHarness::Prompts() const { return FirstArguments("AppPlayWav("); }

std::vector<int> AppHarness::LedModes() const { return FirstArguments("CLed::SetStatusMode("); }

std::vector<Posted> AppHarness::Queued(int32_t type) {
  // The queue is emptied before anything is sent back; returning each message at once would make
  // the receive loop find it again forever.
  std::vector<SYSTEM_MESSAGE> taken;
  SYSTEM_MESSAGE m;
  while (SystemMessageReceive(&m, type, 1) > 0) taken.push_back(m);
  std::vector<Posted> out;
  for (const SYSTEM_MESSAGE& t : taken) {
    out.push_back(Posted{t.id, t.param1, t.param2, t.payload != nullptr});
    SystemMessageSend(t.type, t.id, t.param1, t.param2, t.payload);  // back, payload and order kept
  }
  return out;
}

std::vector<SYSTEM_MESSAGE> AppHarness::TakePosts(int32_t type) {
  std::vector<SYSTEM_MESSAGE> out;
  SYSTEM_MESSAGE m;
  while (SystemMessageReceive(&m, type, 1) > 0) {
    // The harness keeps ownership, so a test may read the payload but must not free it.
    if (m.payload) taken_payloads_.push_back(m.payload);
    out.push_back(m);
  }
  return out;
}

std::vector<IPC_MESSAGE> AppHarness::TakeIpc(int32_t type) {
  std::vector<IPC_MESSAGE> out;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, type, 1) > 0) out.push_back(m);
  return out;
}

std::vector<int32_t> AppHarness::TakeRecorderIds(int32_t size) {
  std::vector<int32_t> ids;
  for (const IPC_MESSAGE& m : TakeIpc(IPC_MSG_TYPE_ROADREC)) {
    // A negative size skips the size check.
    if (size >= 0) {
      EXPECT_EQ(m.size, size) << m.id;
    }
    ids.push_back(m.id);
  }
  return ids;
}

std::map<int, int> AppHarness::Timers() const {
  std::map<int, int> out;
  for (int id = 0; id < kAppTimerCount; ++id)
    if (int period = TimerTestPeriod(id)) out[id] = period;
  return out;
}

std::string AppHarness::Log() {
  std::string text = out_.Peek();
  // The guard keeps substr from throwing when the captured text is shorter than the mark.
  return log_start_ <= text.size() ? text.substr(log_start_) : std::string();
}

// Only moves the mark; the full text stays in the capture for the destructor to print on a
// failure.
void AppHarness::ClearLog() { log_start_ = out_.Peek().size(); }

void AppHarness::SetLogLevel(int level) {
  // The variable has to be set before the reload for the new level to count.
  setenv("BB_DEBUG_APP", std::to_string(level).c_str(), 1);
  AppDebugReload();
}

}  // namespace ctltest

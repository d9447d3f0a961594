/*
 * Puts the record control code under test control inside one process and journals what it does.
 * Calls to the wrapped functions land in the __wrap_ versions, which write a journal line and then
 * forward to the real function, so queues, posts, timers and threads still work. Time is one
 * atomic counter shared by the clock hook, the sleep hook and the tests. SetUp installs the hooks
 * and a default record; TearDown destroys the recorder before it removes the hooks.
 */
#include "control_fixture.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "roadrec/record_control.h"
#include "roadrec/record_info.h"
#include "roadrec/record_log.h"
#include "roadrec/record_msg.h"

namespace {

// Starts at 1000 seconds and is not put back by SetUp, so time runs on from one test to the next
// in the same process. Atomic because created threads may read it while a test advances it.
std::atomic<int64_t> g_monoUs{1000LL * 1000 * 1000};

void FakeSleep(int ms) {
  FakeRecord("sleep", {ms});
  AdvanceFakeClockMs(ms);
}

void FakeSync() { FakeRecord("sync"); }

const RECORD_CONTROL_HOOKS kFixtureHooks = {FakeMonotonicUs, FakeSleep, FakeSync};

}  // namespace

extern "C" {
int __real_IPCMessageSend(IPC_MESSAGE message);
int __real_SystemMessageSend(int type, int id, int param1, int param2, void* payload);
int __real_StartTimer(int id, int period_ms);
int __real_KillTimer(int id);
int __real_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg);

int __wrap_IPCMessageSend(IPC_MESSAGE message) {
  int32_t first = 0;
  // A message shorter than four bytes is journaled with first word 0. The copy reads the word
  // without needing aligned data.
  if (message.size >= 4) memcpy(&first, message.data, 4);
  FakeRecord("send", {message.type, message.id, message.size, first});
  return __real_IPCMessageSend(message);
}
int __wrap_SystemMessageSend(int type, int id, int param1, int param2, void* payload) {
  FakeRecord("post", {type, id, param1, param2});
  return __real_SystemMessageSend(type, id, param1, param2, payload);
}
int __wrap_StartTimer(int id, int period_ms) {
  FakeRecord("StartTimer", {id, period_ms});
  return __real_StartTimer(id, period_ms);
}
int __wrap_KillTimer(int id) {
  FakeRecord("KillTimer", {id});
  return __real_KillTimer(id);
}
int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  // Counts from 1, so the default failAt of 0 matches no call. With failAt 2 the first creation
  // goes through and the second returns EAGAIN without making a thread.
  int count = FakeValue("pthread_create.count", 0) + 1;
  FakeSetValue("pthread_create.count", count);
  bool fail = count == FakeValue("pthread_create.failAt", 0);
  FakeRecord("pthread_create", {fail ? 1 : 0});
  if (fail) return EAGAIN;
  return __real_pthread_create(thread, attr, start, arg);
}
}

int64_t FakeMonotonicUs() { return g_monoUs.load(); }
void AdvanceFakeClockMs(int64_t ms) { g_monoUs.fetch_add(ms * 1000); }

void ControlTest::SetUp() {
  ASSERT_TRUE(board_.ok());
  FakeReset();
  SetRecordLevel(4);
  RecordSetControlHooks(&kFixtureHooks);
  const int noRear[3] = {0, 0, 0};
  RecordBuildDefaultInfo(noRear, 0);
  StreamInfo zero{};
  RecordSetStreamInfo(zero);
}

void ControlTest::TearDown() {
  // Runs while the hooks are still installed, so a wait made through them here only moves the fake
  // clock.
  RecordDestroy();
  RecordSetControlHooks(nullptr);
  FreePosts(DrainPosts(200));
  FreePosts(DrainPosts(100));
}

std::string ControlTest::Run(int32_t id, int32_t param2, void* payload) {
  SYSTEM_MESSAGE m{RECORD_MSG_TYPE_RECORD, id, 0, param2, payload};
  Capture out;
  RecordThreadDispatch(m);
  return out.Take();
}

std::vector<std::string> ControlTest::Lines() {
  std::vector<std::string> lines;
  for (const FakeCall& c : FakeCalls()) lines.push_back(FakeLine(c));
  return lines;
}

std::vector<std::string> ControlTest::Only(const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  for (const FakeCall& c : FakeCalls())
    for (const std::string& n : names)
      if (c.name == n) lines.push_back(FakeLine(c));
  return lines;
}

std::vector<int> ControlTest::Sent(int type) {
  std::vector<int> ids;
  for (const FakeCall& c : FakeCallsNamed("send"))
    if (c.ints[0] == type) ids.push_back(c.ints[1]);
  return ids;
}

int ControlTest::IndexOf(const std::string& line) {
  std::vector<std::string> lines = Lines();
  // "RECORD_VVR_Start " finds that call with any arguments, while "KillTimer 0" has to equal the
  // whole line. back() needs a non-empty string, hence the first test.
  bool prefix = !line.empty() && (line.back() == ' ' || line.back() == ',');
  for (size_t i = 0; i < lines.size(); ++i)
    if (prefix ? lines[i].rfind(line, 0) == 0 : lines[i] == line) return static_cast<int>(i);
  return -1;
}

ROADREC_INFO ControlTest::ControllerRecord() {
  ROADREC_INFO info = Info();
  memcpy(info.version, "0.20", 5);
  info.driveDuration = 60000;
  info.eventDuration = 20000;
  info.userDataRate = 10;
  info.micVolume = 80;
  info.micMute = 1;
  info.adas = 1;
  info.memoryManage = 1;
  info.bitrate = ROADREC_BITRATE{8000000, 4000000, 6000000, 3000000};
  return info;
}

void ControlTest::SetPending(const ROADREC_INFO& info) { RecordSetPendingInfo(info); }

ROADREC_INFO ControlTest::Info() {
  ROADREC_INFO info;
  RecordCopyInfo(&info);
  return info;
}

void ControlTest::SetInfoNow(const ROADREC_INFO& info) { RecordSetInfo(info); }

void ControlTest::Recording(int recordMode, int timelapsePark) {
  ROADREC_INFO info = ControllerRecord();
  info.recordMode = recordMode;
  info.timelapse.timelapsePark = static_cast<uint8_t>(timelapsePark);
  SetPending(info);
  Run(201);
  ASSERT_EQ(Info().recordStatus, 1);
  DrainQueue(1000);
  DrainQueue(7000);
  FakeReset();
}

std::string Report(int id) {
  int32_t version;
  // The same copy from bytes to int as in the send wrap, so the two numbers agree on either byte
  // order.
  memcpy(&version, "0.20", 4);
  return "send 1000," + std::to_string(id) + ",772," + std::to_string(version);
}

ROADREC_INFO RecordOf(const IPC_MESSAGE& m) {
  ROADREC_INFO info;
  memset(&info, 0, sizeof info);
  // Copies the smaller of the two sizes; a short message leaves the rest of the record zero.
  memcpy(&info, m.data, m.size < static_cast<int>(sizeof info) ? static_cast<size_t>(m.size) : sizeof info);
  return info;
}

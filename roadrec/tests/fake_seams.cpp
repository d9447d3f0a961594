#include "fake_seams.h"

#include <cstring>
#include <mutex>

#include "roadrec/record_seams.h"

namespace {

std::mutex g_lock;
std::vector<FakeCall> g_calls;
int g_initResult = 0;
std::function<void()> g_initHook;
bool g_startIpcThread = false;
int g_autoChangeResult = 1;

}  // namespace

std::vector<FakeCall> FakeCalls() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_calls;
}

std::vector<FakeCall> FakeCallsNamed(const std::string& name) {
  std::vector<FakeCall> out;
  for (const FakeCall& c : FakeCalls())
    if (c.name == name) out.push_back(c);
  return out;
}

void FakeRecord(const std::string& name, std::vector<int> ints, std::string bytes) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.push_back(FakeCall{name, std::move(ints), std::move(bytes)});
}

void FakeReset() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.clear();
  g_initResult = 0;
  g_initHook = nullptr;
  g_startIpcThread = false;
  g_autoChangeResult = 1;
}

void FakeSetInitResult(int result) { g_initResult = result; }
void FakeSetInitHook(std::function<void()> hook) { g_initHook = std::move(hook); }
void FakeSetStartIpcThread(bool start) { g_startIpcThread = start; }
void FakeSetAutoChangeResult(int result) { g_autoChangeResult = result; }

int RecordInit(int waitMode, int recordMode, const int rearFlags[3], int timelapse, int factory) {
  FakeRecord("RecordInit", {waitMode, recordMode, rearFlags[0], rearFlags[1], rearFlags[2], timelapse, factory});
  if (g_initHook) g_initHook();
  if (g_initResult == 0 && g_startIpcThread) RecordIpcThreadStart(nullptr);
  return g_initResult;
}

void RecordDestroy(void) {
  FakeRecord("RecordDestroy");
  RecordIpcThreadStop();
}

const char* Record_isp_tuning_ver_reload(int wdr) {
  FakeRecord("Record_isp_tuning_ver_reload", {wdr});
  return nullptr;
}

int RecordAutoChangeStart(const RECORD_AUTO_SCRIPT& script) {
  std::vector<int> ints{script.count, script.index};
  std::string names;
  for (int i = 0; i < script.count; ++i) {
    ints.push_back(static_cast<int>(script.steps[i].seconds));
    names += std::string(script.steps[i].name) + "|";
  }
  FakeRecord("RecordAutoChangeStart", ints, names);
  return g_autoChangeResult;
}

int RECORD_VVR_PutUserData(const UserDataRecord* record) {
  FakeRecord("RECORD_VVR_PutUserData", {}, std::string(reinterpret_cast<const char*>(record), sizeof *record));
  return 0;
}

int RECORD_VVR_AudioDump(const char* fileName, void (*done)(const char*)) {
  FakeRecord("RECORD_VVR_AudioDump", {done ? 1 : 0}, fileName ? fileName : "(null)");
  return 0;
}

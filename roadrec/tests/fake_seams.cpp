#include "fake_seams.h"

#include <cstring>
#include <mutex>


namespace {

std::mutex g_lock;
std::vector<FakeCall> g_calls;
int g_initResult = 0;
std::function<void()> g_initHook;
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
  g_autoChangeResult = 1;
}

void FakeSetInitResult(int result) { g_initResult = result; }
int FakeInitResult() { return g_initResult; }
void FakeRunInitHook() {
  if (g_initHook) g_initHook();
}
int FakeAutoChangeResult() { return g_autoChangeResult; }
void FakeSetInitHook(std::function<void()> hook) { g_initHook = std::move(hook); }
void FakeSetAutoChangeResult(int result) { g_autoChangeResult = result; }

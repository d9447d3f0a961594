/*
 * Keeps the process-wide journal and the settings that steer the fakes. A fake records its call,
 * runs the action or hook a test has set, and then asks for its result. Tests set these up
 * beforehand and read copies of the journal afterwards, with a reset between tests because the
 * state outlives each one.
 */
#include "fake_seams.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

std::mutex g_lock;
std::vector<FakeCall> g_calls;
int g_initResult = 0;
std::function<void()> g_initHook;
int g_autoChangeResult = 1;
std::map<std::string, int> g_values;
std::map<std::string, std::function<void()>> g_actions;

void AppendToJournal(const FakeCall& call) {
  const char* path = getenv("ROADREC_FAKE_JOURNAL");
  if (!path || !*path) return;
  // Opening and closing the file for each line gets the line out before the call returns, and
  // append mode keeps the earlier lines. A file that cannot be opened is skipped silently.
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%s\n", FakeLine(call).c_str());
  fclose(f);
}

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

std::string FakeLine(const FakeCall& call) {
  std::string line = call.name;
  // With the integers 3 and -1 the name X gives "X 3,-1"; without integers the line is the bare
  // name. The bytes are not written.
  for (size_t i = 0; i < call.ints.size(); ++i) line += (i ? "," : " ") + std::to_string(call.ints[i]);
  return line;
}

void FakeRecord(const std::string& name, std::vector<int> ints, std::string bytes) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.push_back(FakeCall{name, std::move(ints), std::move(bytes)});
  // Done under the lock so that lines in the file keep the order of g_calls.
  AppendToJournal(g_calls.back());
}

void FakeReset() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.clear();
  g_initResult = 0;
  g_initHook = nullptr;
  g_autoChangeResult = 1;
  g_values.clear();
  g_actions.clear();
}

void FakeSetValue(const std::string& key, int value) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_values[key] = value;
}

int FakeValue(const std::string& key, int fallback) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_values.find(key);
  return it == g_values.end() ? fallback : it->second;
}

void FakeSetAction(const std::string& name, std::function<void()> action) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_actions[name] = std::move(action);
}

void FakeRunAction(const std::string& name) {
  // The action is copied and the lock released before it runs. Actions may call FakeRecord or
  // FakeSetValue, which take the same non-recursive mutex and would deadlock.
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_actions.find(name);
    if (it == g_actions.end()) return;
    action = it->second;
  }
  action();
}

void FakeSetInitResult(int result) { g_initResult = result; }
int FakeInitResult() { return g_initResult; }
void FakeRunInitHook() {
  if (g_initHook) g_initHook();
}
int FakeAutoChangeResult() { return g_autoChangeResult; }
void FakeSetInitHook(std::function<void()> hook) { g_initHook = std::move(hook); }
void FakeSetAutoChangeResult(int result) { g_autoChangeResult = result; }

/*
 * Keeps one process-wide record, under one mutex, of library calls and caller callbacks, together
 * with the wishes a test has for the next calls and runs. The library side writes entries through
 * the Journal functions and asks TakeFailure and CurrentRunOptions what a test wants; the test
 * side sets those wishes and reads the entries. Readers get copies, so a result stays fixed while
 * other threads add entries. WaitFor takes no lock, so its predicate may itself call Calls or
 * CountCallbacks.
 */
#include "journal.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace pvxbb_internal {
namespace {

constexpr size_t kMaxEntries = 100000;

struct Journal {
  std::mutex mu;
  std::deque<pvxbb_test::Call> calls;
  std::deque<pvxbb_test::Callback> callbacks;
  bool have_display = false;
  VvrDisplayEntry display[4] = {};
  int display_total = 0;
  std::map<std::string, std::pair<int, int>> failures;  // call -> (result, times)
  pvxbb_test::RunOptions options;
};

Journal& J() {
  static Journal* j = new Journal;  // lives to the end of the process: callbacks may still run
  return *j;
}

}  // namespace

void JournalCall(const char* name, std::vector<int64_t> args, int result, const void* record, size_t size,
                 std::map<std::string, std::string> texts) {
  pvxbb_test::Call c;
  c.name = name;
  c.args = std::move(args);
  c.result = result;
  if (record && size) {
    const uint8_t* p = static_cast<const uint8_t*>(record);
    c.record.assign(p, p + size);
  }
  c.texts = std::move(texts);
  Journal& j = J();
  // The entry is built before the lock, so other threads wait only for the push.
  std::lock_guard<std::mutex> lk(j.mu);
  j.calls.push_back(std::move(c));
  if (j.calls.size() > kMaxEntries) j.calls.pop_front();
}

void JournalCallback(const char* name, std::vector<int64_t> args, std::string text, int64_t result) {
  pvxbb_test::Callback c;
  c.name = name;
  c.args = std::move(args);
  c.text = std::move(text);
  c.result = result;
  Journal& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  j.callbacks.push_back(std::move(c));
  if (j.callbacks.size() > kMaxEntries) j.callbacks.pop_front();
}

void JournalDisplay(const VvrDisplayEntry layout[4], int totalvideo) {
  Journal& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  for (int i = 0; i < 4; ++i) j.display[i] = layout[i];
  j.display_total = totalvideo;
  j.have_display = true;
}

bool TakeFailure(const char* call, int* result) {
  Journal& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  auto it = j.failures.find(call);
  if (it == j.failures.end()) return false;
  *result = it->second.first;
  // After FailNext with times 2, the first take leaves 1 and the second brings it to 0 and removes
  // the entry, so the third call goes through.
  if (--it->second.second <= 0) j.failures.erase(it);
  return true;
}

pvxbb_test::RunOptions CurrentRunOptions() {
  Journal& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  return j.options;
}

}  // namespace pvxbb_internal

namespace pvxbb_test {

using pvxbb_internal::J;

std::vector<Call> Calls(const std::string& name) {
  auto& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  std::vector<Call> r;
  for (const Call& c : j.calls)
    if (name.empty() || c.name == name) r.push_back(c);
  return r;
}

std::vector<Callback> Callbacks(const std::string& name) {
  auto& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  std::vector<Callback> r;
  for (const Callback& c : j.callbacks)
    if (name.empty() || c.name == name) r.push_back(c);
  return r;
}

size_t CountCallbacks(const std::string& name) {
  auto& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  size_t n = 0;
  for (const Callback& c : j.callbacks) n += c.name == name;
  return n;
}

bool LastDisplay(VvrDisplayEntry layout[4], int* totalvideo) {
  auto& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  if (!j.have_display) return false;
  for (int i = 0; i < 4; ++i) layout[i] = j.display[i];
  if (totalvideo) *totalvideo = j.display_total;
  return true;
}

void Clear() {
  auto& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  j.calls.clear();
  j.callbacks.clear();
  j.have_display = false;
  // The run options are not touched: a speed or tick set earlier stays until the next
  // SetRunOptions.
  j.failures.clear();
}

bool WaitFor(const std::function<bool()>& pred, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (pred()) return true;
    // One more look after the deadline catches a condition that came true during the last sleep.
    if (std::chrono::steady_clock::now() >= end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void FailNext(const std::string& call, int result, int times) {
  auto& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  // A new request for the same call replaces the old one and its count; the two do not add up.
  j.failures[call] = {result, times};
}

void SetRunOptions(const RunOptions& options) {
  auto& j = J();
  std::lock_guard<std::mutex> lk(j.mu);
  j.options = options;
}

}  // namespace pvxbb_test

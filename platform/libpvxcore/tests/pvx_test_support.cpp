/*
 * Gives the tests a board root with a cached plug-in, and logs that the framework's threads fill
 * while the test thread waits. BusLog and SinkLog share one pattern: a static callback finds its
 * log through the user pointer, appends under the lock and signals the condition variable, and the
 * waiting methods recheck their condition under the same lock. Waits give up after 30 seconds, so
 * a stalled pipe fails a test instead of hanging it. The framework keeps bare pointers to the
 * logs, so they must outlive the pipe.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "pvx_test_support.h"

#include <chrono>

#include "board/board.h"
#include "board/host_file.h"

namespace pvxt {

bool WaitUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A failed ASSERT leaves only this function, so the calling test goes on without the file.
void PlaceFile(const sim::TempRoot& root, const std::string& from, const std::string& to, unsigned mode) {
  std::string data;
  ASSERT_EQ(HostReadWhole(from, &data), 1) << from;
  std::string host = root.Host(to);
  ASSERT_EQ(HostMakeFolders(host.substr(0, host.rfind('/')), 0755), 1);
  ASSERT_EQ(HostWriteWhole(host, data, O_WRONLY | O_CREAT | O_TRUNC, 0600), 1) << host;
  // The umask does not touch chmod, so modes such as 0775 arrive exactly as asked; at creation the
  // group's write bit could be lost.
  ASSERT_EQ(chmod(host.c_str(), mode), 0);
}

void PvxRootTest::SetUp() {
  ASSERT_TRUE(root_.ok());
  BoardSetRootForTest(root_.path());
  PlaceFile(root_, PVX_TEST_SOURCE_SO, std::string(kCache) + "/pvxtestsrc.so", 0755);
  ASSERT_EQ(HostMakeFolders(root_.Host("/mnt/mmc"), 0755), 1);
}

void PvxRootTest::TearDown() {
  // Ends the framework while its board root is still in place; a test that has ended it already
  // does no harm.
  pvx_deinit();
  BoardSetRootForTest("");
}

int BusLog::Handler(pvx_pipe* pipe, void* user, uint32_t param, const char* text, int32_t code, const char* str) {
  auto* log = static_cast<BusLog*>(user);
  BusMessage m{param, text ? text : "", code, str ? str : "", std::this_thread::get_id()};
  {
    std::lock_guard<std::mutex> lk(log->lock_);
    log->messages_.push_back(m);
  }
  // Called without the lock, so the hook may itself call Messages() without a deadlock.
  if (log->on_message) log->on_message(pipe, m);
  log->cv_.notify_all();
  return 0;
}

std::vector<BusMessage> BusLog::WaitFor(size_t n) {
  std::unique_lock<std::mutex> lk(lock_);
  cv_.wait_for(lk, std::chrono::seconds(30), [&] { return messages_.size() >= n; });
  return messages_;
}

// Searches the whole history, so a message that came before the call counts too, and a second wait
// for the same code returns at once.
bool BusLog::WaitForCode(int32_t code) {
  std::unique_lock<std::mutex> lk(lock_);
  return cv_.wait_for(lk, std::chrono::seconds(30), [&] {
    for (const BusMessage& m : messages_) {
      if (m.code == code) return true;
    }
    return false;
  });
}

std::vector<BusMessage> BusLog::Messages() {
  std::lock_guard<std::mutex> lk(lock_);
  return messages_;
}

int SinkLog::Callback(void* instance, void* user, pvx_buffer* buffer) {
  auto* log = static_cast<SinkLog*>(user);
  const pvx_memory* m = pvx_buffer_get_memory(buffer, 0);
  uint32_t first = 0;
  if (m && m->size >= 4) memcpy(&first, m->addr, 4);
  {
    std::lock_guard<std::mutex> lk(log->lock_);
    log->records_.push_back(
        SinkRecord{pvx_buffer_get_sequence(buffer), pvx_buffer_get_timestamp(buffer), first, buffer});
    // The reference is taken before the callback returns; later the buffer might already be back
    // in its pool.
    if (log->hold) log->held_.push_back(pvx_buffer_ref(buffer));
  }
  log->cv_.notify_all();
  if (log->gate) {
    std::unique_lock<std::mutex> lk(log->lock_);
    // Nothing signals the condition variable when the plug-in stops, so its running state is
    // polled every millisecond.
    while (!log->open_ && pvx_plugin_is_running(instance)) {
      log->cv_.wait_for(lk, std::chrono::milliseconds(1));
    }
  }
  return 0;
}

pvx_structure* SinkLog::Properties() {
  pvx_structure* s = pvx_structure_new("sinkfmt");
  pvx_callback cb{reinterpret_cast<pvx_func>(&SinkLog::Callback), this};
  pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof cb, &cb);
  return s;
}

std::vector<SinkRecord> SinkLog::Records() {
  std::lock_guard<std::mutex> lk(lock_);
  return records_;
}

size_t SinkLog::Count() {
  std::lock_guard<std::mutex> lk(lock_);
  return records_.size();
}

bool SinkLog::WaitForCount(size_t n) {
  std::unique_lock<std::mutex> lk(lock_);
  return cv_.wait_for(lk, std::chrono::seconds(30), [&] { return records_.size() >= n; });
}

void SinkLog::ReleaseHeld() {
  std::vector<pvx_buffer*> held;
  {
    std::lock_guard<std::mutex> lk(lock_);
    held.swap(held_);
  }
  // The references are dropped outside the lock, so no framework call runs under it. The swap left
  // held_ empty, so calling again releases nothing twice.
  for (pvx_buffer* b : held) pvx_buffer_unref(b);
}

void SinkLog::Open() {
  std::lock_guard<std::mutex> lk(lock_);
  open_ = true;
  cv_.notify_all();
}

TeePipe::TeePipe(BusLog* log, SinkLog* s1, SinkLog* s2)
    : TeePipeParts(MakeTeePipe("pipe", reinterpret_cast<pvx_func>(&SinkLog::Callback), s1, s2)) {
  pvx_pipe_set_bus_handler(pipe, BusLog::Handler, log);
}

pvx_buffer_stats Stats() {
  pvx_buffer_stats s{};
  pvx_buffer_get_stats(&s);
  return s;
}

}  // namespace pvxt

/*
 * Hands the messages of one pipe to its handler on a separate thread. Post queues a message under
 * lock_, Main takes them out one at a time and calls Deliver unlocked, and Shutdown sets quit_ and
 * waits for the queue to drain. When the thread is not running or is quitting, messages go
 * straight to the log.
 */
#include "bus.h"

#include "pvx_internal.h"

namespace pvx {

Bus::~Bus() { Shutdown(); }

bool Bus::Start(pvx_pipe* pipe, const std::string& name) {
  // Both are set before the thread exists because it reads them without the lock.
  pipe_ = pipe;
  name_ = name;
  try {
    thread_ = std::thread(&Bus::Main, this);
  } catch (const std::system_error& e) {
    kLog.Print(-1, "pipe %s: no bus thread: %s\n", name.c_str(), e.what());
    return false;
  }
  std::lock_guard<std::mutex> lk(lock_);
  running_ = true;
  return true;
}

void Bus::SetHandler(pvx_bus_handler handler, void* user) {
  std::lock_guard<std::mutex> lk(lock_);
  handler_ = handler;
  user_ = user;
}

void Bus::Post(uint32_t param, const std::string& text, int32_t code, const std::string& str) {
  std::unique_lock<std::mutex> lk(lock_);
  if (!running_ || quit_) {
    lk.unlock();
    Deliver(Message{param, text, code, str}, nullptr, nullptr);
    return;
  }
  queue_.push_back(Message{param, text, code, str});
  cv_.notify_one();
}

void Bus::Shutdown() {
  {
    std::lock_guard<std::mutex> lk(lock_);
    quit_ = true;
    cv_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lk(lock_);
  running_ = false;
}

void Bus::Main() {
  SetCurrentPipe(pipe_);
  std::unique_lock<std::mutex> lk(lock_);
  for (;;) {
    cv_.wait(lk, [this] { return quit_ || !queue_.empty(); });
    // quit_ alone does not end the loop: messages already queued are delivered first.
    if (queue_.empty()) break;
    Message m = std::move(queue_.front());
    queue_.pop_front();
    // Copied as a pair under the lock. A delivery already begun may still use the old pair after
    // SetHandler returns.
    pvx_bus_handler handler = handler_;
    void* user = user_;
    lk.unlock();
    Deliver(m, handler, user);
    lk.lock();
  }
}

void Bus::Deliver(const Message& m, pvx_bus_handler handler, void* user) {
  if (handler) {
    handler(pipe_, user, m.param, m.text.c_str(), m.code, m.str.c_str());
    return;
  }
  if (m.code < 0) {
    kLog.Print(-1, "pipe %s: [%s] error %d:%d %s\n", name_.c_str(), m.text.c_str(), PVX_ERROR_CATEGORY(m.code),
               PVX_ERROR_DETAIL(m.code), m.str.c_str());
  } else {
    kLog.Print(2, "pipe %s: [%s] code %d %s\n", name_.c_str(), m.text.c_str(), m.code, m.str.c_str());
  }
}

}  // namespace pvx

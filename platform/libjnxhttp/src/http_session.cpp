/*
 * Tracks which peer holds the session and ends it from a background thread once its deadline
 * passes. Callers change the state under mutex_, while Run sleeps on changed_ until the deadline,
 * a new session or a stop. Stop joins that thread, so it has to be called from another one.
 */
#include "http_session.h"

#include "http_log.h"

namespace jnxhttp {

Session::Session(JNX_HttpTimeoutHandler handler, int min_ms)
    : handler_(handler), min_(min_ms > 0 ? min_ms : 0) {}

Session::~Session() { Stop(); }

void Session::Start() { thread_ = std::thread(&Session::Run, this); }

void Session::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int Session::Keep(const std::string& peer, int seconds) {
  if (seconds < 1 || seconds > kMaxSeconds || peer.empty()) return 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_ && peer_ != peer) kHttpLog.Print(0, "session taken over by %s\n", peer.c_str());
    if (!open_) kHttpLog.Print(1, "session opened for %s (%d s)\n", peer.c_str(), seconds);
    open_ = true;
    peer_ = peer;
    deadline_ = Clock::now() + std::chrono::seconds(seconds);
  }
  changed_.notify_all();
  return 1;
}

int Session::Renew(int seconds) {
  if (seconds < 1 || seconds > kMaxSeconds) return 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return 0;
    deadline_ = Clock::now() + std::chrono::seconds(seconds);
  }
  changed_.notify_all();
  return 1;
}

// Moves the deadline only later, so Run needs no wake-up: it wakes at the old deadline, sees time
// left and waits again. With min_ at 5000 ms, 2 s left become 5 s, and 60 s stay.
void Session::Touch(const std::string& peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_ || peer != peer_) return;
  Clock::time_point at_least = Clock::now() + min_;
  if (deadline_ < at_least) deadline_ = at_least;
}

bool Session::IsPeer(const std::string& peer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The clock counts too, as Run may not have closed an expired session yet.
  return open_ && !peer.empty() && peer == peer_ && Clock::now() < deadline_;
}

void Session::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (!open_) {
      changed_.wait(lock);
    } else if (Clock::now() >= deadline_) {
      open_ = false;
      kHttpLog.Print(0, "session of %s timed out\n", peer_.c_str());
      peer_.clear();
      // The handler runs without the lock: it may keep a new session.
      lock.unlock();
      if (handler_) handler_();
      // stop_ and open_ may have changed meanwhile; the loop tests both afresh.
      lock.lock();
    } else {
      changed_.wait_until(lock, deadline_);
    }
  }
}

}  // namespace jnxhttp

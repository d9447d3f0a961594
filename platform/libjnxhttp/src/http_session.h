// The one session of a server: a peer address and a deadline, and the
// thread that runs the time-out handler when the deadline passes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "libjnxhttp/libjnxhttp.h"

namespace jnxhttp {

class Session {
 public:
  // A request from the peer keeps the session at least min_ms.
  Session(JNX_HttpTimeoutHandler handler, int min_ms);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start();
  // Ends the thread; waits for a time-out handler that runs.
  void Stop();
  bool IsTimerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Opens or renews the session of peer for seconds (1-86400): 1, or 0.
  int Keep(const std::string& peer, int seconds);
  // Renews the open session: 1, or 0 (none, bad value).
  int Renew(int seconds);
  // A request of peer arrived or ended.
  void Touch(const std::string& peer);
  bool IsPeer(const std::string& peer);

  static constexpr int kMaxSeconds = 86400;

 private:
  using Clock = std::chrono::steady_clock;
  void Run();

  JNX_HttpTimeoutHandler handler_;
  std::chrono::milliseconds min_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool stop_ = false;
  std::string peer_;
  Clock::time_point deadline_;
  std::thread thread_;
};

}  // namespace jnxhttp

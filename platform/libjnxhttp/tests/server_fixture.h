// A server on port 80 of a fresh board root, its handler set by each test,
// and the phone that talks to it over loopback.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "board/board.h"
#include "board/board_file.h"
#include "board/board_net.h"
#include "libjnxhttp/libjnxhttp.h"
#include "phone_client.h"
#include "sim/temp_root.h"

namespace jnxtest {

using Handler = std::function<int(void* context, const std::string& path)>;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    BoardSetRootForTest(root_.path());
    ASSERT_EQ(BoardMkdirs("/mnt/mmc"), 1);
    handler_ = [](void*, const std::string&) { return 0; };
    timeouts_ = 0;
    current_ = this;
  }
  void TearDown() override {
    if (server_) JNX_HttpDestroy(server_);
    server_ = nullptr;
    current_ = nullptr;
    BoardSetRootForTest("");
  }

  // Starts the server; session_ms is the settings' session time-out.
  void Start(int session_ms = 120000) {
    JNX_HTTP_SETTINGS s = {80, 0, session_ms, "/mnt/mmc", 0, 0, &Handle, &TimedOut};
    server_ = JNX_HttpCreate(&s);
    ASSERT_NE(server_, nullptr);
    std::string address;
    ASSERT_EQ(BoardNetTcpAddress(80, &address), 1);
    port_ = phone::PortOf(address);
    client_ = std::make_unique<phone::Client>("http://" + address);
  }
  phone::Client& phone() { return *client_; }
  std::string Host(const std::string& board_path) const { return root_.Host(board_path); }

  // Waits up to 30 s for a condition.
  static bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  sim::TempRoot root_;
  JNX_HTTP_HANDLE server_ = nullptr;
  int port_ = 0;
  std::unique_ptr<phone::Client> client_;
  Handler handler_;
  std::atomic<int> timeouts_{0};

 private:
  static int Handle(void* context, const char* path) { return current_->handler_(context, path); }
  static void TimedOut() { ++current_->timeouts_; }
  static inline ServerTest* current_ = nullptr;
};

// The value of a key as the handler reads it with a large buffer, or
// "(absent)".
inline std::string KeyText(void* context, const char* key) {
  char buf[1024];
  return JNX_HttpCtxKeyValueStr(context, key, buf, sizeof buf) ? std::string(buf) : "(absent)";
}

}  // namespace jnxtest

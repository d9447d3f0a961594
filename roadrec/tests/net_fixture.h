// The phone interface in the test's process: the real handler, mailbox and
// streaming threads on a fresh board root, a fake controller thread that
// reads queue 1000 and answers on 7000, and curl as the phone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc_message.h"
#include "phone_client.h"
#include "sim/temp_root.h"

namespace nettest {

// One message the fake controller received.
struct Got {
  int id = 0;
  int size = 0;
  std::vector<uint8_t> data;
  int32_t Int(int index = 0) const;
  template <class T>
  T As() const {
    T t{};
    memcpy(&t, data.data(), std::min(sizeof t, data.size()));
    return t;
  }
};

// What the controller answers to a request id: messages for queue 7000 (none:
// it stays silent).
using Answers = std::vector<IPC_MESSAGE>;

IPC_MESSAGE Answer(int id);
IPC_MESSAGE AnswerInt(int id, int32_t value);
template <class T>
IPC_MESSAGE AnswerRecord(int id, const T& record) {
  IPC_MESSAGE m = Answer(id);
  memcpy(m.data, &record, sizeof record);
  m.size = sizeof record;
  return m;
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the mailbox thread (with the server) and waits for the port.
  void StartServer(int session_ms = 120000);
  void StartStreaming();
  phone::Client& phone() { return *client_; }
  // "/verifypassword?password=40917263" answered 200; clears what it posted.
  void Verify();

  // The controller's answer to id from now on.
  void OnRequest(int id, Answers answers);
  void Silent(int id) { OnRequest(id, {}); }
  // Everything received so far, oldest first; Clear forgets it.
  std::vector<Got> Received();
  std::vector<int> ReceivedIds();
  void ClearReceived();
  // Waits up to 30 s until n messages arrived.
  bool WaitReceived(size_t n);

  // Sends a message to the streaming mailbox.
  void SendStreamer(int id, const void* data, int size);
  // The next message on queue 7000 within 30 s (the streaming answers; no
  // mailbox thread may run then), or one with id 0.
  IPC_MESSAGE NextOnHttpQueue();

  std::string Host(const std::string& board_path) const { return root_.Host(board_path); }

  sim::TempRoot root_;
  std::unique_ptr<phone::Client> client_;
  std::string address_;

 private:
  void Controller();
  std::atomic<bool> run_{false};
  std::thread controller_;
  std::mutex lock_;
  std::vector<Got> got_;
  std::map<int, Answers> answers_;
};

}  // namespace nettest

// A fixture for the bridge's tests: one message handled in the test's own
// process, and everything it caused collected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ipc_message.h"
#include "common/records.h"
#include "fake_seams.h"
#include "libcomponent/libcomponent.h"
#include "rec_test_support.h"

struct BridgeResult {
  BridgeResult() = default;
  BridgeResult(const BridgeResult&) = delete;
  BridgeResult& operator=(const BridgeResult&) = delete;
  ~BridgeResult() { FreePosts(posts); }

  std::string log;
  std::vector<SYSTEM_MESSAGE> posts;  // type 200
  std::vector<SYSTEM_MESSAGE> system;  // type 100
  std::vector<IPC_MESSAGE> toCtl;  // 1000
  std::vector<IPC_MESSAGE> toHttp;  // 7000
  std::vector<IPC_MESSAGE> toStreamer;  // 8000
  std::vector<IPC_MESSAGE> toSelf;  // 4000
  std::vector<FakeCall> calls;
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Handles the message at this log level and collects what followed.
  void Run(const IPC_MESSAGE& m, BridgeResult* r, int level = 4);
  // Collects without handling anything (after a call of the test's own).
  void Collect(BridgeResult* r);

  RecBoard board_;
};

// A record whose fields all differ from the defaults.
ROADREC_INFO SampleInfo(int seed = 1);
// A message carrying a record whole.
template <class T>
IPC_MESSAGE Carrying(int32_t id, const T& record, int type = 4000) {
  return MakeMessage(type, id, &record, static_cast<int>(sizeof record));
}
std::string Bytes(const void* data, size_t size);

// A small fixture for the recording-request and event handler tests: the
// harness with the default settings and the frame's state, and short views
// of what a handler did.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_harness.h"
#include "common/ipc_ids.h"
#include "libqjsysenv/libqjsysenv.h"

namespace ctltest {

class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDefaultSetting();
    h_.Prepare();
    Clear();
  }

  // Forgets what was done so far: calls, log, messages sent and posted.
  void Clear() {
    h_.Calls().Clear();
    h_.ClearLog();
    h_.TakeIpc(IPC_MSG_TYPE_ROADREC);
    h_.TakePosts();
  }

  // One message through the state machine.
  void Handle(int32_t id, int32_t p1 = 0) {
    h_.Post(id, p1);
    ASSERT_EQ(h_.RunOne(), 1) << id;
  }
  void Expire(int32_t timer) {
    h_.Expire(timer);
    ASSERT_EQ(h_.RunOne(), 1) << timer;
  }

  // The ids sent to roadrec since the last call.
  std::vector<int32_t> RecorderIds() { return h_.TakeRecorderIds(); }
  // The app messages posted since the last call (taken).
  std::vector<Posted> Posts() {
    std::vector<Posted> out;
    for (const SYSTEM_MESSAGE& m : h_.TakePosts())
      out.push_back(Posted{m.id, m.param1, m.param2, m.payload != nullptr});
    return out;
  }

  bool Logged(const std::string& text) { return h_.Log().find(text) != std::string::npos; }

  // Where that call is in the call log (from index from on), -1 for none.
  int At(const std::string& call, int from = 0) { return h_.Calls().Find(call, from); }
  bool Called(const std::string& call) { return At(call) >= 0; }
  // The calls appear in this order.
  void ExpectOrder(const std::vector<std::string>& calls) {
    int last = -1;
    for (const std::string& c : calls) {
      const int at = At(c, last + 1);
      EXPECT_GT(at, last) << c << " not after the previous call";
      if (at >= 0) last = at;
    }
  }

  // Recording in that mode (0 drive, 1 park), as a start report leaves it.
  void Recording(int mode) {
    h_.Info().recordMode = mode;
    h_.Info().recordStatus = 1;
  }

  AppHarness h_;
};

}  // namespace ctltest

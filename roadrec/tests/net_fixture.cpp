/*
 * Plays the controller's side of the IPC queues so that a phone request can run end to end within
 * one process. SetUp creates the board root and the queues, then starts the Controller thread,
 * which logs each message and posts the answers registered for its id. The answer table and the
 * log are shared with the test thread, so both are reached under lock_. StartServer comes after
 * SetUp and makes the client that Verify and phone() use.
 */
#include "net_fixture.h"

#include <unistd.h>

#include <chrono>

#include "board/board.h"
#include "board/board_file.h"
#include "board/board_net.h"
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/records_net.h"
#include "libcomponent/libcomponent.h"
#include "roadrec/record_log.h"
#include "roadrec/record_net.h"

namespace nettest {

namespace {

// The condition is tested before the deadline, so one that already holds succeeds at once.
bool WaitUntil(const std::function<bool()>& done, int seconds = 30) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

int32_t Got::Int(int index) const {
  int32_t v = 0;
  // Integer index needs 4 * (index + 1) bytes: with 6 bytes, index 0 is read, while index 1 needs
  // 8 and gives 0.
  if (data.size() >= static_cast<size_t>(4 * (index + 1))) memcpy(&v, data.data() + 4 * index, 4);
  return v;
}

IPC_MESSAGE Answer(int id) { return IpcMake(IPC_MSG_TYPE_HTTP, id); }

IPC_MESSAGE AnswerInt(int id, int32_t value) {
  IPC_MESSAGE m = Answer(id);
  IpcPutInt(&m, value);
  return m;
}

void NetTest::SetUp() {
  ASSERT_TRUE(root_.ok());
  BoardSetRootForTest(root_.path());
  ASSERT_EQ(BoardMkdirs("/mnt/mmc"), 1);
  ASSERT_GT(IPCMessageInit(1, "nettest"), 0);
  RecordDebugInit();
  RECORD_NET_SetAnswerWaitSeconds(30);
  // The controller answers as its dispatcher does.
  for (int id : {IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_STOP, IPC_MSG_ID_ROADCTL_NETWORK_VOD_STOP,
                 IPC_MSG_ID_ROADCTL_NETWORK_RECORD_START_REQUEST, IPC_MSG_ID_ROADCTL_NETWORK_RECORD_STOP_REQUEST,
                 IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_SET})
    OnRequest(id, {Answer(IPC_MSG_ID_HTTP_DONE)});
  for (int id : {IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_START, IPC_MSG_ID_ROADCTL_NETWORK_VOD_START})
    OnRequest(id, {AnswerInt(IPC_MSG_ID_HTTP_RESULT, 0)});
  // Set before the thread starts, because Controller leaves its loop as soon as it reads false.
  run_ = true;
  controller_ = std::thread([this] { Controller(); });
}

void NetTest::TearDown() {
  RECORD_NET_HttpStop();
  RECORD_NET_StreamStop();
  // The server and streaming threads end first, while the controller can still answer a request in
  // progress. The join comes before the queues are removed, as the loop reads them.
  run_ = false;
  if (controller_.joinable()) controller_.join();
  IPCMessageRemove();
  RecordDebugDeinit();
  BoardSetRootForTest("");
}

void NetTest::StartServer(int session_ms) {
  RECORD_NET_HTTP_SETTINGS s = {80, 0, session_ms, "/mnt/mmc", 0, 0, RECORD_NET_HttpContextProc,
                                RECORD_NET_HttpSessionTimeoutCB};
  ASSERT_EQ(RECORD_NET_HttpStart(&s), 0);
  ASSERT_TRUE(WaitUntil([this] { return BoardNetTcpAddress(80, &address_) == 1; })) << "no server on port 80";
  client_ = std::make_unique<phone::Client>("http://" + address_);
}

void NetTest::StartStreaming() { ASSERT_EQ(RECORD_NET_StreamStart(nullptr), 0); }

void NetTest::Verify() {
  phone::Reply r = phone().Get("/verifypassword?password=40917263");
  ASSERT_EQ(r.status, 200) << r.body;
  // The password check posts one message of its own; waiting for it before clearing keeps it from
  // arriving late in a test's log.
  ASSERT_TRUE(WaitReceived(1));
  ClearReceived();
}

void NetTest::OnRequest(int id, Answers answers) {
  std::lock_guard<std::mutex> lock(lock_);
  answers_[id] = std::move(answers);
}

std::vector<Got> NetTest::Received() {
  std::lock_guard<std::mutex> lock(lock_);
  return got_;
}

std::vector<int> NetTest::ReceivedIds() {
  std::vector<int> ids;
  for (const Got& g : Received()) ids.push_back(g.id);
  return ids;
}

void NetTest::ClearReceived() {
  std::lock_guard<std::mutex> lock(lock_);
  got_.clear();
}

bool NetTest::WaitReceived(size_t n) {
  return WaitUntil([&] { return Received().size() >= n; });
}

void NetTest::SendStreamer(int id, const void* data, int size) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_STREAMER, id);
  if (data) memcpy(m.data, data, static_cast<size_t>(size));
  m.size = size;
  ASSERT_GT(IPCMessageSend(m), 0);
}

IPC_MESSAGE NetTest::NextOnHttpQueue() {
  IPC_MESSAGE m{};
  WaitUntil([&] { return IPCMessageReceive(&m, IPC_MSG_TYPE_HTTP, 1) > 0; });
  return m;
}

void NetTest::Controller() {
  while (run_) {
    IPC_MESSAGE m;
    if (IPCMessageReceive(&m, IPC_MSG_TYPE_ROADCTL, 1) <= 0) {
      usleep(2000);
      continue;
    }
    Got g;
    g.id = m.id;
    g.size = m.size;
    g.data.assign(m.data, m.data + IpcDataSize(m));
    Answers reply;
    {
      // The message is logged before its answer is sent, so a phone request that was answered is
      // already in Received(). The answers are copied to let the sending happen outside the lock.
      std::lock_guard<std::mutex> lock(lock_);
      got_.push_back(g);
      auto it = answers_.find(m.id);
      if (it != answers_.end()) reply = it->second;
    }
    for (const IPC_MESSAGE& a : reply) IPCMessageSend(a);
  }
}

}  // namespace nettest

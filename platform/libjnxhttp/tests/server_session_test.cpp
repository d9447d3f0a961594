// The session, the sync slot as handlers use it, and the server's life.
#include <condition_variable>
#include <mutex>

#include "server_fixture.h"

namespace jnxtest {
namespace {

using phone::Reply;

// A gate that a handler waits at until the test opens it.
class Gate {
 public:
  // The flag is set under the lock, so a waiter cannot miss the change between its check and its
  // sleep. The gate stays open: a Pass() that comes later returns at once.
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(m_);
    // The result of the wait is dropped, so a gate that is not opened holds its caller for 60 s
    // and then lets it go on, which keeps a failed test from hanging for good.
    cv_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

class SessionTest : public ServerTest {
 protected:
  // "/keep?s=N" keeps the session N s; "/peer" answers 1 or 0.
  void StartSession(int session_ms) {
    handler_ = [](void* ctx, const std::string& path) {
      if (path == "/keep") {
        // A missing or malformed number leaves 0, which the session refuses, so the phone gets
        // 400.
        int s = 0;
        JNX_HttpCtxKeyValueInt(ctx, "s", &s);
        return JNX_HttpCtxKeepSession(ctx, s) ? 0 : -1;
      }
      if (path == "/peer") return JNX_HttpCtxRespondJson(ctx, JNX_HttpCtxIsSessionPeer(ctx) ? "1" : "0") ? 0 : -1;
      return 400;
    };
    Start(session_ms);
    other_ = std::make_unique<phone::Client>(phone().base());
    // A second loopback address makes one host look like two peers, as the session goes by the
    // sender's address.
    other_->SetInterface("127.0.0.2");
  }
  phone::Client& other() { return *other_; }
  std::unique_ptr<phone::Client> other_;
};

TEST_F(SessionTest, PeerOfTheSessionIsTheAddressThatKeptIt) {
  StartSession(120000);
  EXPECT_EQ(phone().Get("/peer").body, "0");
  ASSERT_EQ(phone().Get("/keep?s=60").status, 200);
  EXPECT_EQ(phone().Get("/peer").body, "1");
  EXPECT_EQ(other().Get("/peer").body, "0");
  // Another peer takes it over; the time-out handler does not run for that.
  ASSERT_EQ(other().Get("/keep?s=60").status, 200);
  EXPECT_EQ(other().Get("/peer").body, "1");
  EXPECT_EQ(phone().Get("/peer").body, "0");
  // Being replaced by another peer is not a time-out, so the count stays at zero.
  EXPECT_EQ(timeouts_, 0);
}

TEST_F(SessionTest, SessionTimesAreOneSecondToOneDay) {
  StartSession(120000);
  struct Case {
    const char* s;
    long status;
  } cases[] = {{"0", 400}, {"-1", 400}, {"86401", 400}, {"1", 200}, {"86400", 200}};
  // 86400 s is one day, 24 * 3600. Both ends of the range are accepted; 0 and 86401 lie just
  // outside.
  for (const Case& c : cases) EXPECT_EQ(phone().Get(std::string("/keep?s=") + c.s).status, c.status) << c.s;
}

TEST_F(SessionTest, TimeOutHandlerRunsOnceWhenTheSessionRunsOut) {
  // With a settings time of 0 the peer's own requests add nothing, so the session ends about 1 s
  // after "/keep".
  StartSession(0);
  ASSERT_EQ(phone().Get("/keep?s=1").status, 200);
  ASSERT_TRUE(WaitFor([&] { return timeouts_ > 0; }));
  // The former peer's request finds no session, and it must not set off the time-out handler a
  // second time.
  EXPECT_EQ(phone().Get("/peer").body, "0");
  EXPECT_EQ(timeouts_, 1);
  // A new session runs out once again.
  ASSERT_EQ(phone().Get("/keep?s=1").status, 200);
  ASSERT_TRUE(WaitFor([&] { return timeouts_ > 1; }));
  EXPECT_EQ(timeouts_, 2);
}

TEST_F(SessionTest, RequestsOfThePeerKeepItAtLeastTheSettingsTime) {
  StartSession(60000);
  // Taken before the session exists, so the later sleep is measured from a moment no later than
  // its start.
  auto kept = std::chrono::steady_clock::now();
  ASSERT_EQ(phone().Get("/keep?s=2").status, 200);
  ASSERT_EQ(phone().Get("/peer").body, "1");  // now kept for 60 s
  // At 3 s the session of 2 s would be over; "1" after this shows that the "/peer" request above
  // renewed it.
  std::this_thread::sleep_until(kept + std::chrono::milliseconds(3000));
  EXPECT_EQ(phone().Get("/peer").body, "1");
  EXPECT_EQ(timeouts_, 0);
}

TEST_F(SessionTest, RequestsOfAnotherAddressDoNotKeepIt) {
  StartSession(60000);
  ASSERT_EQ(phone().Get("/keep?s=60").status, 200);
  // The peer's own request renews the session once more when the server
  // finishes it, which may come after the answer reached the phone: shorten
  // again until one shortening holds. A renewal by the other address would
  // give 60 s every round, and no round would see the time-out.
  bool out = false;
  for (int round = 0; round < 3 && !out; ++round) {
    // This call renews an open session only, so a result other than 1 means that it has already
    // run out, and the check after the loop decides.
    if (JNX_HttpKeepSession(server_, 1) != 1) break;  // timed out already
    EXPECT_EQ(other().Get("/peer").body, "0");
    // Ten seconds is well over the 1 s set above and well under the 60 s that a renewal would
    // give.
    out = WaitFor([&] { return timeouts_ == 1; }, 10);
  }
  EXPECT_TRUE(out || timeouts_ == 1);
}

TEST_F(SessionTest, KeepFromOutsideRenewsAnOpenSessionOnly) {
  StartSession(0);
  // No session has been opened yet, so there is nothing to renew.
  EXPECT_EQ(JNX_HttpKeepSession(server_, 10), 0);
  ASSERT_EQ(phone().Get("/keep?s=1").status, 200);
  // The limits are those of a keep inside a handler, and a refused value leaves the session open
  // for the renewal below.
  EXPECT_EQ(JNX_HttpKeepSession(server_, 0), 0);
  EXPECT_EQ(JNX_HttpKeepSession(server_, 86401), 0);
  EXPECT_EQ(JNX_HttpKeepSession(server_, 3600), 1);
  EXPECT_EQ(JNX_HttpKeepSession(nullptr, 10), 0);
  EXPECT_EQ(phone().Get("/peer").body, "1");
}

TEST_F(SessionTest, NoTimeOutHandlerAfterDestroy) {
  StartSession(0);
  ASSERT_EQ(phone().Get("/keep?s=1").status, 200);
  JNX_HttpDestroy(server_);
  // Cleared so that TearDown does not destroy the server a second time.
  server_ = nullptr;
  // Twice the session's 1 s, so a time-out still pending after the destroy would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(timeouts_, 0);
}

// The time-out handler of this test waits at a gate.
Gate* g_timeout_gate = nullptr;
// Globals, because the time-out handler is a plain function without arguments and has no other way
// to reach the test.
std::atomic<bool> g_timeout_running{false}, g_timeout_done{false};
void GatedTimeout() {
  g_timeout_running = true;
  g_timeout_gate->Pass();
  g_timeout_done = true;
}

TEST_F(SessionTest, DestroyWaitsForARunningTimeOutHandler) {
  Gate gate;
  g_timeout_gate = &gate;
  // Built here instead of through Start(), which would install the fixture's own time-out handler.
  // The lambda captures nothing, as it must to become a function pointer.
  JNX_HTTP_SETTINGS s = {80, 0, 0, "/mnt/mmc", 0, 0, [](void* c, const char*) { return JNX_HttpCtxKeepSession(c, 1) ? 0 : -1; },
                         &GatedTimeout};
  JNX_HTTP_HANDLE server = JNX_HttpCreate(&s);
  ASSERT_NE(server, nullptr);
  std::string address;
  ASSERT_EQ(BoardNetTcpAddress(80, &address), 1);
  ASSERT_EQ(phone::Client("http://" + address).Get("/keep").status, 200);
  // The destroy may begin only once the time-out handler is inside the gate; earlier, it could end
  // the session before the handler ran.
  ASSERT_TRUE(WaitFor([] { return g_timeout_running.load(); }));
  std::atomic<bool> destroyed{false};
  std::thread t([&] {
    JNX_HttpDestroy(server);
    destroyed = true;
  });
  gate.Open();
  t.join();
  // The handler sets this as its last step, so it is true only if the destroy waited for the
  // handler to finish.
  EXPECT_TRUE(g_timeout_done);
  EXPECT_TRUE(destroyed);
}

class LifeTest : public ServerTest {};

TEST_F(LifeTest, BusyPortGivesNoServerUntilItIsFree) {
  Start();
  // A null time-out handler is accepted: the same settings give a server below, once the port is
  // free.
  JNX_HTTP_SETTINGS s = {80, 0, 1000, "/mnt/mmc", 0, 0, [](void*, const char*) { return 0; }, nullptr};
  EXPECT_EQ(JNX_HttpCreate(&s), nullptr);
  JNX_HttpDestroy(server_);
  server_ = nullptr;
  std::string address;
  // 0 means that nothing listens on board port 80 any more.
  EXPECT_EQ(BoardNetTcpAddress(80, &address), 0);
  JNX_HTTP_HANDLE again = JNX_HttpCreate(&s);
  EXPECT_NE(again, nullptr);
  JNX_HttpDestroy(again);
}

TEST_F(LifeTest, BadSettingsGiveNoServer) {
  JNX_HTTP_SETTINGS s = {80, 0, 1000, "/mnt/mmc", 0, 0, nullptr, nullptr};
  EXPECT_EQ(JNX_HttpCreate(&s), nullptr);  // no handler
  // From here on the handler is valid, so only the port can be the cause of a refusal.
  s.handler = [](void*, const char*) { return 0; };
  s.port = 0;
  EXPECT_EQ(JNX_HttpCreate(&s), nullptr);
  // Above 65535, the highest TCP port.
  s.port = 70000;
  EXPECT_EQ(JNX_HttpCreate(&s), nullptr);
  EXPECT_EQ(JNX_HttpCreate(nullptr), nullptr);
}

TEST_F(LifeTest, DestroyWaitsForTheRequestInFlight) {
  Gate gate;
  std::atomic<bool> in_handler{false}, handler_done{false};
  handler_ = [&](void* ctx, const std::string&) {
    in_handler = true;
    gate.Pass();
    JNX_HttpCtxRespondJson(ctx, "{}");
    handler_done = true;
    return 0;
  };
  Start();
  std::thread client([&] { phone().Get("/slow"); });
  ASSERT_TRUE(WaitFor([&] { return in_handler.load(); }));
  // On its own thread, because the destroy waits for the handler and the handler waits for the
  // gate, which this thread opens next.
  std::thread destroyer([&] { JNX_HttpDestroy(server_); });
  gate.Open();
  destroyer.join();
  EXPECT_TRUE(handler_done);
  // Only after the join, since the other thread reads server_ for its call.
  server_ = nullptr;
  client.join();
  std::string address;
  EXPECT_EQ(BoardNetTcpAddress(80, &address), 0);
}

class SlotTest : public ServerTest {
 protected:
  // "/wait" takes the slot, waits up to 20 s and answers what came (or
  // "timeout"); "/quick" answers at once.
  void StartWaiting() {
    handler_ = [this](void* ctx, const std::string& path) {
      if (path == "/quick") return JNX_HttpCtxRespondJson(ctx, "quick") ? 0 : -1;
      // The second "/wait" is held here until the first is done, so the id stored next belongs to
      // the request that has the slot.
      JNX_HttpSyncReady();
      {
        // Released before the wait below; held through it, the lock would block Holder(), and the
        // test could not learn whom to post to.
        std::lock_guard<std::mutex> lock(mutex_);
        holder_ = KeyText(ctx, "id");
      }
      int v = 0;
      std::string answer = JNX_HttpSyncWait(20, &v) ? std::to_string(v) : "timeout";
      return JNX_HttpCtxRespondJson(ctx, answer.c_str()) ? 0 : -1;
    };
    Start();
  }
  std::string Holder() {
    std::lock_guard<std::mutex> lock(mutex_);
    return holder_;
  }
  void ClearHolder() {
    std::lock_guard<std::mutex> lock(mutex_);
    holder_.clear();
  }
  std::mutex mutex_;
  std::string holder_;
};

TEST_F(SlotTest, TwoWaitersGetTheirOwnValuesOneAfterTheOther) {
  StartWaiting();
  Reply a, b;
  std::thread ta([&] { a = phone().Get("/wait?id=1"); });
  std::thread tb([&] { b = phone().Get("/wait?id=2"); });
  for (int i = 0; i < 2; ++i) {
    std::string id;
    // Either thread may get the slot first, so the id tells which request is waiting now.
    ASSERT_TRUE(WaitFor([&] { return !(id = Holder()).empty(); }));
    // Cleared before the post: once posted, the next waiter may store its id at any moment, and a
    // later clear would wipe it out.
    ClearHolder();
    // Id 1 gets 101 and id 2 gets 102, so a value given to the wrong waiter would show.
    JNX_HttpSyncPost(100 + std::stoi(id));
  }
  ta.join();
  tb.join();
  EXPECT_EQ(a.body, "101");
  EXPECT_EQ(b.body, "102");
}

TEST_F(SlotTest, AnotherConnectionIsAnsweredWhileOneWaits) {
  StartWaiting();
  Reply waited;
  std::atomic<bool> answered{false};
  std::thread t([&] {
    waited = phone().Get("/wait?id=1");
    answered = true;
  });
  // Makes sure that the first request has the slot before the quick one is sent.
  ASSERT_TRUE(WaitFor([&] { return !Holder().empty(); }));
  Reply quick = phone().Get("/quick");
  EXPECT_EQ(quick.body, "quick");
  // No value has been posted yet, so the first request cannot have its answer; the quick one did
  // not have to wait for it.
  EXPECT_FALSE(answered);  // still waiting
  JNX_HttpSyncPost(7);
  t.join();
  EXPECT_EQ(waited.body, "7");
}

}  // namespace
}  // namespace jnxtest

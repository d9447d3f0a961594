// The phone's session: nothing gets through before the password matched,
// the password check, one peer per session, and the session time-out.
#include <thread>

#include "common/ipc_ids.h"
#include "libqjsysenv/libqjsysenv.h"
#include "net_fixture.h"
#include "roadrec/record_net.h"
#include "test_support.h"

namespace nettest {
namespace {

using NetSessionTest = NetTest;

// Known paths get 400 without a session, while an unknown path gets 404 even then, so the two
// refusals stay distinct. A refused request that still posted to the controller would arrive ahead
// of the session start and show up as got[0].
TEST_F(NetSessionTest, NothingGetsThroughBeforeThePasswordMatched) {
  StartServer();
  for (const char* target : {"/getinformation", "/getstatus", "/setnetwork?id=car&password=12345678",
                             "/setcommand?command=reboot", "/keepalive?timeout=5", "/sendsignal?signal=1",
                             "/startliveview?mount=live&port=554&video=1"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(phone().Get(target).status, 400);
  }
  EXPECT_EQ(phone().Get("/nosuchpath").status, 404) << "an unknown path";
  // The first message the controller gets is the session start.
  ASSERT_EQ(phone().Get("/verifypassword?password=40917263").status, 200);
  // The wait comes before the list is read because the message may arrive later than the HTTP
  // reply. It is an ASSERT since got[0] on an empty list would be undefined.
  ASSERT_TRUE(WaitReceived(1));
  std::vector<Got> got = Received();
  EXPECT_EQ(got[0].id, IPC_MSG_ID_ROADCTL_NETWORK_SESSION_START);
  EXPECT_EQ(got[0].size, 0);
  EXPECT_EQ(phone().Get("/sendsignal?signal=1").status, 200);
}

// The cases share one server and run in table order. The right password stays last: once it
// matches, the session is open and the refusal check inside the loop would no longer hold. The
// near misses change the last digit, add one or drop one, so a comparison of only the common
// prefix would let 409172630 or 4091726 through.
TEST_F(NetSessionTest, OnlyTheStoredPasswordOpensTheSession) {
  StartServer();
  struct Case {
    const char* what;
    const char* target;
    long status;
    const char* line;
  } cases[] = {
      {"no key", "/verifypassword", 400, "Password is empty! (Unauthorized)"},
      {"empty", "/verifypassword?password=", 400, "Password is empty! (Unauthorized)"},
      {"wrong", "/verifypassword?password=40917264", 400, "Password mismatch!"},
      {"longer", "/verifypassword?password=409172630", 400, "Password mismatch!"},
      {"shorter", "/verifypassword?password=4091726", 400, "Password mismatch!"},
      {"right", "/verifypassword?password=40917263", 200, "[HTTP] /verifypassword: password verified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureStdout out;
    EXPECT_EQ(phone().Get(c.target).status, c.status);
    std::string log = out.Take();
    EXPECT_EQ(CountLines(log, c.line), 1) << log;
    // 4091726 is the start of every non-empty password in the table, so this one search covers the
    // right, wrong, longer and shorter ones.
    EXPECT_EQ(log.find("4091726"), std::string::npos) << "no password in the log:\n" << log;
    // A refusal must leave the session closed. The right case is skipped here, as its /sendsignal
    // would be accepted and could add a message to the list compared at the end.
    if (c.status != 200) {
      EXPECT_EQ(phone().Get("/sendsignal").status, 400);
    }
  }
  ASSERT_TRUE(WaitReceived(1));
  EXPECT_EQ(ReceivedIds(), std::vector<int>{IPC_MSG_ID_ROADCTL_NETWORK_SESSION_START});
}

// The setting changes while the server is already running. A copy of the password taken at start
// would still accept 40917263 and refuse phone-2468, failing both checks.
TEST_F(NetSessionTest, AChangedPasswordIsReadAtTheNextCheck) {
  StartServer();
  ASSERT_EQ(SettingSetHttpPassword("phone-2468"), 1);
  ASSERT_EQ(SettingSave(1), 1);
  EXPECT_EQ(phone().Get("/verifypassword?password=40917263").status, 400);
  EXPECT_EQ(phone().Get("/verifypassword?password=phone-2468").status, 200);
}

// Verify must leave no session-start message in the received list, as the count of one below
// includes only the signal.
TEST_F(NetSessionTest, AnotherPeerStaysOutAfterTheMatch) {
  StartServer();
  Verify();
  phone::Client other("http://" + address_);
  // Binding to a second loopback address makes this client a different peer on the same machine.
  other.SetInterface("127.0.0.2");
  EXPECT_EQ(other.Get("/sendsignal?signal=2").status, 400);
  EXPECT_EQ(other.Get("/getinformation").status, 400);
  EXPECT_EQ(phone().Get("/sendsignal?signal=3").status, 200);
  ASSERT_TRUE(WaitReceived(1));
  std::vector<Got> got = Received();
  ASSERT_EQ(got.size(), 1u) << "only the session's peer reached the controller";
  EXPECT_EQ(got[0].id, IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL);
  // The two peers send different values, 2 and 3, so the payload tells whose request arrived.
  EXPECT_EQ(got[0].Int(), 3);
}

TEST_F(NetSessionTest, TimeOutResumesRecordingAndClosesTheSession) {
  StartServer(1000);
  Verify();
  // Recording starts from 0 here so that the later value 2 can only be the result of the time-out.
  RECORD_NET_SetRecording(0);
  CaptureStdout out;
  // One second replaces the longer time the match gave, and it is not below the minimum of 1000
  // passed to StartServer.
  ASSERT_EQ(phone().Get("/keepalive?timeout=1").status, 200);
  ASSERT_TRUE(WaitReceived(4));
  ASSERT_TRUE(WaitFor([] { return RECORD_NET_GetRecording() == 2; }, 30000));
  std::string log = out.Take();
  EXPECT_EQ(CountLines(log, "[HTTP] Session timeout! Resume recording.."), 1) << log;
  EXPECT_EQ(CountLines(log, "[HTTP] /keepalive (1 sec)"), 1) << log;
  std::vector<Got> got = Received();
  ASSERT_EQ(got.size(), 4u);
  // The order matters: the time-out notice comes first, then both kinds of playback stop, and only
  // then is recording requested again.
  EXPECT_EQ(ReceivedIds(), (std::vector<int>{IPC_MSG_ID_ROADCTL_NETWORK_ALIVE_TIMEOUT,
                                             IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_STOP,
                                             IPC_MSG_ID_ROADCTL_NETWORK_VOD_STOP,
                                             IPC_MSG_ID_ROADCTL_NETWORK_RECORD_START_REQUEST}));
  EXPECT_EQ(got[3].size, 4);
  EXPECT_EQ(got[3].Int(), 0);
  ClearReceived();
  EXPECT_EQ(phone().Get("/sendsignal").status, 400) << "closed until a new match";
  Verify();
  EXPECT_EQ(phone().Get("/sendsignal").status, 200);
}

// The match keeps the session for 120 s, longer than the server's own
// minimum of a second here.
TEST_F(NetSessionTest, TheMatchKeepsTheSessionOpen) {
  StartServer(1000);
  Verify();
  // 2.5 s is well past the 1 s minimum and far below 120 s, so a session that used the minimum
  // would already be closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(phone().Get("/sendsignal?signal=4").status, 200);
  ASSERT_TRUE(WaitReceived(1));
  EXPECT_EQ(ReceivedIds(), std::vector<int>{IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL}) << "no time-out posts";
}

// A missing value is refused with one log line but does not end the session: the same peer's next
// keep-alive gets 200.
TEST_F(NetSessionTest, KeepAliveWantsItsTimeout) {
  StartServer();
  Verify();
  CaptureStdout out;
  EXPECT_EQ(phone().Get("/keepalive").status, 400);
  EXPECT_EQ(CountLines(out.Take(), "No 'timeout' value given!"), 1);
  EXPECT_EQ(phone().Get("/keepalive?timeout=300").status, 200);
}

}  // namespace
}  // namespace nettest

// The mailbox thread (the controller's answers on 7000, the server's life)
// and the streaming thread (the commands of 8000).
#include <fcntl.h>

#include <thread>

#include "board/board.h"
#include "board/board_file.h"
#include "board/board_net.h"
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/records_net.h"
#include "libcomponent/libcomponent.h"
#include "libpvxblackbox/libpvxblackbox.h"
#include "libpvxblackbox/pvxbb_test.h"
#include "net_fixture.h"
#include "roadrec/record_net.h"
#include "test_support.h"

namespace nettest {
namespace {

using NetMailboxTest = NetTest;

void SendHttp(const IPC_MESSAGE& m) { ASSERT_GT(IPCMessageSend(m), 0); }

// A request that waits for the controller, answered by the test.
class Pending {
 public:
  // Get blocks until the answer that the test itself has yet to send, so it runs on its own
  // thread. The target is copied, but the client is held by reference and must outlive the
  // request. Take joins the thread before it reads the reply, and can be called once.
  Pending(phone::Client& phone, const std::string& target)
      : thread_([&phone, target, this] { reply_ = phone.Get(target); }) {}
  phone::Reply Take() {
    thread_.join();
    return reply_;
  }

 private:
  // Declared before thread_, so it is constructed before the thread can write to it.
  phone::Reply reply_;
  std::thread thread_;
};

// Two requests keep separate copies of the controller's records. The information copy is filled
// first, then status answers are sent by hand, and the information is read again to see that it
// did not change.
TEST_F(NetMailboxTest, EachAnswerUpdatesOnlyItsCopyAndWakesOnce) {
  DeviceInfoRecord info = {};
  snprintf(info.model, sizeof info.model, "TZ84");
  OnRequest(IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION, {AnswerRecord(IPC_MSG_ID_HTTP_DEVICE_INFO, info)});
  Silent(IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS);
  StartServer();
  Verify();
  ASSERT_EQ(phone().Get("/getinformation").status, 200);

  // The status answer comes from the test, twice.
  ClearReceived();
  Pending status(phone(), "/getstatus");
  // Waiting until the request is logged keeps the test from answering before the question was
  // asked.
  ASSERT_TRUE(WaitReceived(1));
  DeviceStatusRecord st = {};
  st.recmode = 1;
  st.drivemode = 1;
  SendHttp(AnswerRecord(IPC_MSG_ID_HTTP_DEVICE_STATUS, st));
  phone::Reply r = status.Take();
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("\"recmode\":1,"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("\"drivemode\":1}"), std::string::npos) << r.body;
  SendHttp(AnswerRecord(IPC_MSG_ID_HTTP_DEVICE_STATUS, st));  // nobody waits: dropped
  // Lets the mailbox thread take the second answer while no request is open. If its wake-up were
  // kept, the silent /getstatus at the end would give 200 instead of 400.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  // The information copy is as it was; a DONE wakes the request.
  RECORD_NET_SetAnswerWaitSeconds(1);
  OnRequest(IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION, {Answer(IPC_MSG_ID_HTTP_DONE)});
  r = phone().Get("/getinformation");
  ASSERT_EQ(r.status, 200);
  // DONE carries no record, so TZ84 can only come from the copy that the first /getinformation
  // left behind.
  EXPECT_NE(r.body.find("\"model\":\"TZ84\""), std::string::npos) << r.body;
  // The second status answer woke nobody later.
  EXPECT_EQ(phone().Get("/getstatus").status, 400);
}

TEST_F(NetMailboxTest, PlainAnswersWakeTheWaiter) {
  // SetUp registered a DONE for both requests; unless silenced, that would answer them before the
  // message under test does.
  Silent(IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_SET);
  Silent(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_STOP);
  StartServer();
  Verify();
  struct Case {
    const char* target;
    IPC_MESSAGE answer;
    long status;
  } cases[] = {
      {"/ldwslineset?width=1&height=1", Answer(IPC_MSG_ID_HTTP_DONE), 200},
      {"/ldwslineset?width=1&height=1", Answer(IPC_MSG_ID_HTTP_RECORD_STARTED), 200},
      {"/ldwslineset?width=1&height=1", Answer(IPC_MSG_ID_HTTP_RECORD_STOPPED), 200},
      {"/stopliveview", AnswerInt(IPC_MSG_ID_HTTP_RESULT, 5), 400},
      {"/stopliveview", AnswerInt(IPC_MSG_ID_HTTP_RESULT, 0), 200},
  };
  // DONE, RECORD_STARTED and RECORD_STOPPED wake the request as a success whatever it asked for,
  // while RESULT is judged by its value: 0 gives 200 and 5 gives 400. The log is cleared in each
  // round so that WaitReceived(1) means this round's request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ClearReceived();
    Pending p(phone(), c.target);
    ASSERT_TRUE(WaitReceived(1));
    SendHttp(c.answer);
    EXPECT_EQ(p.Take().status, c.status);
  }
}

TEST_F(NetMailboxTest, ServerStartAndStopMessages) {
  StartServer();
  SendHttp(Answer(IPC_MSG_ID_HTTP_SERVER_STOP));
  std::string address;
  // The message is handled later on the mailbox thread, so the port has to be polled.
  ASSERT_TRUE(WaitFor([&] { return BoardNetTcpAddress(80, &address) != 1; }, 30000)) << "the server is gone";
  SendHttp(Answer(IPC_MSG_ID_HTTP_SERVER_START));
  ASSERT_TRUE(WaitFor([&] { return BoardNetTcpAddress(80, &address) == 1; }, 30000)) << "a new server";
  SendHttp(Answer(IPC_MSG_ID_HTTP_SERVER_START));  // one runs: left alone
  phone::Client again("http://" + address);
  EXPECT_EQ(again.Get("/verifypassword?password=40917263").status, 200);
  // Stopping the thread destroys the server; a new start makes it again.
  ASSERT_EQ(RECORD_NET_HttpStop(), 0);
  // Not polled, unlike after the stop message: the port must be closed by the time
  // RECORD_NET_HttpStop returns.
  EXPECT_NE(BoardNetTcpAddress(80, &address), 1);
  StartServer();
  EXPECT_EQ(phone().Get("/verifypassword?password=40917263").status, 200);
}

// ---- Streaming: the test reads queue 7000 itself (no mailbox thread) ----

class NetStreamTest : public NetTest {
 protected:
  // The base class comes first because the streaming thread needs its queues. Clear comes last, so
  // that recorder calls made during set-up do not count in a test.
  void SetUp() override {
    NetTest::SetUp();
    recorder_ = PVXBB_Init(0);
    ASSERT_NE(recorder_, nullptr);
    ASSERT_EQ(RECORD_NET_StreamStart(recorder_), 0);
    pvxbb_test::Clear();
  }
  // The streaming thread was given recorder_, so it has to end before the recorder is released.
  // The handle is checked because TearDown also runs when SetUp stopped at a failed assertion.
  void TearDown() override {
    RECORD_NET_StreamStop();
    if (recorder_) PVXBB_Deinit(recorder_);
    NetTest::TearDown();
  }
  // Sends and gives the streaming answer (id 0: none within the wait).
  IPC_MESSAGE Exchange(int id, const void* data, int size) {
    // The answer carries the outcome of the recorder call, so once it has arrived that call is in
    // the log and Stream() can be read without waiting.
    SendStreamer(id, data, size);
    return NextOnHttpQueue();
  }
  std::vector<pvxbb_test::Call> Stream() { return pvxbb_test::Calls("PVXBB_StreamingControl"); }

  PVXBB_HANDLE recorder_ = nullptr;
};

// For /mnt/mmc/Normal/A.avi this makes /mnt/mmc/Normal and then a file holding "x". The path must
// contain a slash.
void MakeFile(const std::string& board_path) {
  ASSERT_EQ(BoardMkdirs(board_path.substr(0, board_path.rfind('/'))), 1);
  ASSERT_EQ(BoardWriteText(board_path, "x", O_WRONLY | O_CREAT | O_TRUNC), 1);
}

StreamInfo Info(const char* path, const char* name) {
  StreamInfo s;
  // The whole struct is sent as raw bytes, so padding and the unused ends of the texts are zeroed
  // too.
  memset(&s, 0, sizeof s);
  snprintf(s.mount, sizeof s.mount, "vod");
  s.port = 8554;
  snprintf(s.interface, sizeof s.interface, "wlan0");
  snprintf(s.path, sizeof s.path, "%s", path);
  snprintf(s.name, sizeof s.name, "%s", name);
  // 258 is 0x102 and would read as 2 if cut to one byte, so the value shows whether a request
  // narrowed it.
  s.video = 258;
  s.audio = 1;
  return s;
}

// FailNext sets what the recorder call returns, and the phone side must see the same outcome: -1
// gives an answer of -1 and one log line, 0 gives 0 and none. In the last case only 400 of the 480
// bytes are sent; the mismatch is logged, but the command still runs.
TEST_F(NetStreamTest, LiveStartBecomesCommandOne) {
  StreamInfo s = Info("", "");
  snprintf(s.mount, sizeof s.mount, "live");
  s.video = 0x103;  // sent as a byte
  struct Case {
    const char* what;
    int size;
    bool served;
  } cases[] = {{"refused", 480, false}, {"served", 480, true}, {"short message", 400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pvxbb_test::Clear();
    pvxbb_test::FailNext("PVXBB_StreamingControl", c.served ? 0 : -1);
    CaptureStdout out;
    IPC_MESSAGE m = Exchange(IPC_MSG_ID_STREAMER_STARTLIVE, &s, c.size);
    std::string log = out.Take();
    EXPECT_EQ(m.id, IPC_MSG_ID_HTTP_RESULT);
    EXPECT_EQ(IpcGetInt(m, 0), c.served ? 0 : -1);
    EXPECT_EQ(CountLines(log, "LIVE start fail"), c.served ? 0 : 1) << log;
    EXPECT_EQ(CountLines(log, "IPC_MSG_ID_STREAMER_STARTLIVE: IPC size mismatch! (400 != 480)"), c.size == 400)
        << log;
    auto calls = Stream();
    ASSERT_EQ(calls.size(), 1u);
    StreamingRequest r = calls[0].As<StreamingRequest>();
    EXPECT_EQ(r.command, 1);
    EXPECT_EQ(calls[0].Text("mount"), "live");
    EXPECT_EQ(r.port, 8554);
    EXPECT_STREQ(r.interface, "wlan0");
    // 0x103 keeps its low byte only, which is 3.
    EXPECT_EQ(r.video, 3);
    EXPECT_EQ(r.audio, 1);
    EXPECT_EQ(r.file, nullptr);
  }
}

// Each refused case must be stopped before the recorder is called, which the empty call log shows.
// The file in /mnt/userdata really exists, so its refusal is due to the place and not to a missing
// file. The climbing path starts with /mnt/mmc yet leads to that same file, so comparing the
// prefix alone would let it through.
TEST_F(NetStreamTest, RecordedFileMustLieOnACard) {
  MakeFile("/mnt/mmc/Normal/A.avi");
  MakeFile("/mnt/userdata/sysenv.dat");
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/Deep"), 1);
  // The directory part has 14 + 80 characters and the name 44; joined by a slash they make 139,
  // which has to be refused and not cut to fit.
  const std::string long_path = "/mnt/mmc/Deep/" + std::string(80, 'd');
  const std::string long_name = std::string(40, 'n') + ".avi";
  struct Case {
    const char* what;
    std::string path, name;
    bool started;
  } cases[] = {
      {"on the card", "/mnt/mmc/Normal", "A.avi", true},
      {"missing file", "/mnt/mmc/Normal", "B.avi", false},
      {"outside the cards", "/mnt/userdata", "sysenv.dat", false},
      {"climbing out", "/mnt/mmc/Normal/../../userdata", "sysenv.dat", false},
      {"longer than the buffer", long_path, long_name, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pvxbb_test::Clear();
    pvxbb_test::FailNext("PVXBB_StreamingControl", 0);
    StreamInfo s = Info(c.path.c_str(), c.name.c_str());
    CaptureStdout out;
    IPC_MESSAGE m = Exchange(IPC_MSG_ID_STREAMER_STARTVOD, &s, sizeof s);
    std::string log = out.Take();
    EXPECT_EQ(IpcGetInt(m, 0), c.started ? 0 : -1);
    EXPECT_EQ(CountLines(log, "VOD start fail"), c.started ? 0 : 1) << log;
    auto calls = Stream();
    ASSERT_EQ(calls.size(), c.started ? 1u : 0u);
    if (c.started) {
      StreamingRequest r = calls[0].As<StreamingRequest>();
      EXPECT_EQ(r.command, 2);
      EXPECT_EQ(calls[0].Text("file"), "/mnt/mmc/Normal/A.avi");
      EXPECT_EQ(calls[0].Text("mount"), "vod");
      // A recorded file's values go into fileVideo and fileAudio, and 258 arrives whole, unlike
      // the live value that is cut to a byte.
      EXPECT_EQ(r.fileVideo, 258);
      EXPECT_EQ(r.fileAudio, 1);
      EXPECT_EQ(r.list, nullptr);
    }
  }
  pvxbb_test::FailNext("PVXBB_StreamingControl", 0);  // used up below only when served
  StreamInfo s = Info("/mnt/mmc/Normal", "A.avi");
  CaptureStdout out;
  IPC_MESSAGE m = Exchange(IPC_MSG_ID_STREAMER_STARTVOD, &s, 300);
  EXPECT_EQ(IpcGetInt(m, 0), 0);
  EXPECT_EQ(CountLines(out.Take(), "IPC_MSG_ID_STREAMER_STARTVOD: IPC size mismatch! (300 != 480)"), 1);
}

TEST_F(NetStreamTest, PlayListOnlyWhenThisProcessMadeIt) {
  MakeFile("/mnt/mmc/Normal/A.avi");
  int32_t list = slist_new();
  ASSERT_NE(list, 0);
  ASSERT_EQ(slist_add(list, "/mnt/mmc/Normal/A.avi"), 1);
  ASSERT_EQ(slist_add(list, "/mnt/mmc/Normal/B.avi"), 1);
  StreamInfo s = Info("", "");
  // A number that slist_new did not return here. The request must be refused without touching it
  // as a list, so the result armed below is still unused when the real list follows.
  s.playList = list + 1000;
  pvxbb_test::FailNext("PVXBB_StreamingControl", 0);
  EXPECT_EQ(IpcGetInt(Exchange(IPC_MSG_ID_STREAMER_STARTVOD, &s, sizeof s), 0), -1) << "a list of no one";
  EXPECT_TRUE(Stream().empty());
  s.playList = list;
  EXPECT_EQ(IpcGetInt(Exchange(IPC_MSG_ID_STREAMER_STARTVOD, &s, sizeof s), 0), 0);
  auto calls = Stream();
  ASSERT_EQ(calls.size(), 1u);
  // Path and name are empty in this request, so the file is the list's first entry. B.avi was
  // never created, yet the list is accepted and still gives it at index 1; index 2 is past the end
  // and gives null.
  EXPECT_EQ(calls[0].Text("file"), "/mnt/mmc/Normal/A.avi");
  EXPECT_NE(calls[0].As<StreamingRequest>().list, nullptr);
  EXPECT_STREQ(RECORD_NET_VodListGet(1), "/mnt/mmc/Normal/B.avi");
  EXPECT_EQ(RECORD_NET_VodListGet(2), nullptr);
  slist_free(list);
}

// Live and recorded streams are both stopped with command 4, and the recorder's result decides the
// answer as it does for a start.
TEST_F(NetStreamTest, StopsTrackAndUnknownIds) {
  struct Case {
    int id;
    bool served;
  } stops[] = {{IPC_MSG_ID_STREAMER_STOPLIVE, false},
               {IPC_MSG_ID_STREAMER_STOPLIVE, true},
               {IPC_MSG_ID_STREAMER_STOPVOD, false},
               {IPC_MSG_ID_STREAMER_STOPVOD, true}};
  for (const Case& c : stops) {
    SCOPED_TRACE(c.id);
    pvxbb_test::Clear();
    pvxbb_test::FailNext("PVXBB_StreamingControl", c.served ? 0 : -1);
    CaptureStdout out;
    IPC_MESSAGE m = Exchange(c.id, nullptr, 0);
    EXPECT_EQ(IpcGetInt(m, 0), c.served ? 0 : -1);
    EXPECT_EQ(CountLines(out.Take(), "Streamer stop error"), c.served ? 0 : 1);
    auto calls = Stream();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].As<StreamingRequest>().command, 4);
  }
  // A track change is not answered; an unknown id is only logged.
  pvxbb_test::Clear();
  pvxbb_test::FailNext("PVXBB_StreamingControl", -1, 2);  // the change and the sentinel fail
  CaptureStdout out;
  const int32_t track = 2;
  SendStreamer(IPC_MSG_ID_STREAMER_CHANGEVODTRACK, &track, sizeof track);
  SendStreamer(8009, nullptr, 0);
  SendStreamer(IPC_MSG_ID_STREAMER_STOPLIVE, nullptr, 0);  // the sentinel
  IPC_MESSAGE m = NextOnHttpQueue();
  EXPECT_EQ(IpcGetInt(m, 0), -1) << "the first answer is the sentinel's";
  std::string log = out.Take();
  // 8009 is 1F49 in hexadecimal.
  EXPECT_EQ(CountLines(log, "bbStreamingMsgProc: Unknown IPC msg(1F49) received."), 1) << log;
  auto calls = Stream();
  // Messages are worked off in order and the sentinel's stop is called before its answer goes out,
  // so both calls are logged by now. The unknown id between them reached the log but not the
  // recorder.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].As<StreamingRequest>().command, 3);
  // The track number travels in fileVideo.
  EXPECT_EQ(calls[0].As<StreamingRequest>().fileVideo, 2);
}

}  // namespace
}  // namespace nettest

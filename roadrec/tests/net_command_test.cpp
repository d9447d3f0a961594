// The command, live-view, VOD, upload, volume and signal endpoints.
#include <thread>

#include "board/host_file.h"
#include "common/ipc_ids.h"
#include "common/records_net.h"
#include "net_fixture.h"
#include "roadrec/record_net.h"
#include "test_support.h"

namespace nettest {
namespace {

using NetCommandTest = NetTest;

// A phone client sends HTTP requests to the running server, and the tests check the reply status,
// the messages that reach the controller's side and the recording and VOD flags the endpoints
// share. Each test calls StartServer() and then Verify() before its first request. OnRequest()
// sets the controller's answer to a message id and Silent() withholds it, which is how refusals
// and timeouts are produced. The recording state decides what an endpoint may do: 0 is stopped, 1
// is a start still waiting for its answer and 2 is recording.
constexpr int kLiveStop = IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_STOP;
constexpr int kVodStop = IPC_MSG_ID_ROADCTL_NETWORK_VOD_STOP;
constexpr int kRecStart = IPC_MSG_ID_ROADCTL_NETWORK_RECORD_START_REQUEST;
constexpr int kRecStop = IPC_MSG_ID_ROADCTL_NETWORK_RECORD_STOP_REQUEST;

// A start first stops the live view and the VOD, then asks for recording. A stop does the same,
// but in state 0 it leaves out the last post because there is nothing to stop.
TEST_F(NetCommandTest, SetCommandsReachTheController) {
  StartServer();
  Verify();
  struct Case {
    const char* target;
    int state;  // recording state before
    long status;
    std::vector<int> posted;
    // A missing param is sent as 0.
    int32_t param;  // of the last post
    int after;      // recording state after
  } cases[] = {
      {"/setcommand?command=recstart&param=3", 0, 200, {kLiveStop, kVodStop, kRecStart}, 3, 2},
      {"/setcommand?command=recstart", 1, 200, {kLiveStop, kVodStop, kRecStart}, 0, 2},
      {"/setcommand?command=recstop&param=1", 2, 200, {kLiveStop, kVodStop, kRecStop}, 1, 0},
      {"/setcommand?command=recstop", 0, 200, {kLiveStop, kVodStop}, 0, 0},
      {"/setcommand?command=reboot&param=4", 2, 200, {IPC_MSG_ID_ROADCTL_NETWORK_SYSTEM_RESET_REQUEST}, 4, 2},
      {"/setcommand?command=format", 2, 200, {IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_SD_FORMAT}, 0, 2},
      {"/setcommand?command=confreset&param=9", 2, 200,
       {IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_SETTING_INNITIALIZATION}, 9, 2},
      {"/setcommand?command=selfdestruct&param=5", 2, 400, {}, 0, 2},
      {"/setcommand", 2, 400, {}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RECORD_NET_SetRecording(c.state);
    ClearReceived();
    EXPECT_EQ(phone().Get(c.target).status, c.status);
    // The signal is posted after whatever the command posted, so waiting for one message more than
    // expected also covers the rows that should post nothing.
    ASSERT_EQ(phone().Get("/sendsignal?signal=99").status, 200);  // the sentinel
    ASSERT_TRUE(WaitReceived(c.posted.size() + 1));
    std::vector<Got> got = Received();
    // Takes the sentinel off again before the ids are compared.
    got.pop_back();
    std::vector<int> ids;
    for (const Got& g : got) ids.push_back(g.id);
    EXPECT_EQ(ids, c.posted);
    // The payload is checked for messages that carry param. The list is empty for a refused
    // command and ends in the VOD stop for a recstop in state 0.
    if (!got.empty() && got.back().id != kLiveStop && got.back().id != kVodStop) {
      EXPECT_EQ(got.back().size, 4);
      EXPECT_EQ(got.back().Int(), c.param);
    }
    EXPECT_EQ(RECORD_NET_GetRecording(), c.after);
  }
}

// Each of the three posts of a start is its own round: the first that is not
// answered ends the request.
TEST_F(NetCommandTest, RecordStartStopsAtTheFirstUnansweredPost) {
  // Shortens the wait for an answer to one second, since the test has to sit through a full
  // timeout.
  RECORD_NET_SetAnswerWaitSeconds(1);
  Silent(kVodStop);
  StartServer();
  Verify();
  RECORD_NET_SetRecording(0);
  EXPECT_EQ(phone().Get("/setcommand?command=recstart").status, 400);
  // The live stop was answered and the VOD stop was not, so the record request is not sent and the
  // state stays 0.
  EXPECT_EQ(ReceivedIds(), (std::vector<int>{kLiveStop, kVodStop}));
  EXPECT_EQ(RECORD_NET_GetRecording(), 0);
}

TEST_F(NetCommandTest, RecordStartWaitsForTheFileList) {
  StartServer();
  Verify();
  RECORD_NET_SetFileListBusy(1);
  long status = 0;
  // The request blocks while the list is busy, so it runs on its own thread. status is read after
  // join(), which makes the access to it ordered.
  std::thread request([&] { status = phone().Get("/setcommand?command=recstart").status; });
  // While the list is busy nothing is asked (a sentinel shows the order).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Received().empty());
  RECORD_NET_SetFileListBusy(0);
  request.join();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(ReceivedIds(), (std::vector<int>{kLiveStop, kVodStop, kRecStart}));
}

// Checks the size before the bytes are read as a StreamInfo. It uses EXPECT because the ASSERT
// macros cannot be used in a function that returns a value.
StreamInfo Live(const Got& g) {
  EXPECT_EQ(g.size, 480);
  return g.As<StreamInfo>();
}

TEST_F(NetCommandTest, LiveViewStartsRecordingThenTheStream) {
  StartServer();
  Verify();
  // In state 0 the endpoint has to start recording itself, so two messages are expected, and the
  // state ends at 2.
  RECORD_NET_SetRecording(0);
  ASSERT_EQ(phone().Get("/startliveview?mount=live&port=8554&ipaddress=192.168.1.20&video=3&audio=1").status, 200);
  std::vector<Got> got = Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, kRecStart);
  EXPECT_EQ(got[0].Int(), 0);
  EXPECT_EQ(got[1].id, IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_START);
  StreamInfo s = Live(got[1]);
  StreamInfo want;
  // Clears the padding and the tail of each string too, since the memcmp below compares every byte
  // of the struct.
  memset(&want, 0, sizeof want);
  snprintf(want.ip, sizeof want.ip, "192.168.1.20");
  want.port = 8554;
  // Not part of the query: the server fills in the interface.
  snprintf(want.interface, sizeof want.interface, "wlan0");
  snprintf(want.mount, sizeof want.mount, "live");
  want.video = 3;
  want.audio = 1;
  EXPECT_EQ(memcmp(&s, &want, sizeof s), 0) << "zero-filled but for the keys";
  EXPECT_EQ(RECORD_NET_GetRecording(), 2);

  // While recording, only the stream; the controller's error is the phone's.
  struct Case {
    const char* what;
    const char* query;
    int32_t result;  // the controller's answer to 1169
    long status;
    const char* line;
  } cases[] = {
      {"no mount", "port=8554&video=1", 0, 400, "mount() port(8554) video(1) audio(0)"},
      {"port 0", "mount=live&port=0&video=1", 0, 400, "mount(live) port(0) video(1) audio(0)"},
      {"no video", "mount=live&port=8554&audio=1", 0, 400, "mount(live) port(8554) video(0) audio(1)"},
      {"refused", "mount=live&port=8554&video=1", 3, 400, "LIVE Start IPC Error(3)"},
      {"started", "mount=live&port=8554&video=1", 0, 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set on each pass, so the error 3 of the refused row does not carry over to the row after it.
    OnRequest(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_START, {AnswerInt(IPC_MSG_ID_HTTP_RESULT, c.result)});
    ClearReceived();
    CaptureStdout out;
    EXPECT_EQ(phone().Get(std::string("/startliveview?") + c.query).status, c.status);
    std::string log = out.Take();
    if (*c.line) {
      EXPECT_EQ(CountLines(log, c.line), 1) << log;
    }
    // A 400 has two sources. Bad arguments are refused before anything is posted, while the
    // refused row did reach the controller and got error 3 back, so its message is expected.
    const bool posted = c.result != 0 || c.status == 200;
    EXPECT_EQ(ReceivedIds(), posted ? std::vector<int>{IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_START} : std::vector<int>{});
  }
}

TEST_F(NetCommandTest, LiveViewWaitsForRecordingBounded) {
  RECORD_NET_SetAnswerWaitSeconds(1);
  StartServer();
  Verify();
  // In state 1 the endpoint waits for the start already under way and sends no second one. When
  // the wait runs out it answers 400.
  RECORD_NET_SetRecording(1);  // a start that never came
  EXPECT_EQ(phone().Get("/startliveview?mount=live&port=8554&video=1").status, 400);
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(RECORD_NET_GetRecording(), 1) << "left as it was";
  // An unanswered start from state 0 leaves state 1.
  Silent(kRecStart);
  RECORD_NET_SetRecording(0);
  EXPECT_EQ(phone().Get("/startliveview?mount=live&port=8554&video=1").status, 400);
  EXPECT_EQ(ReceivedIds(), std::vector<int>{kRecStart});
  EXPECT_EQ(RECORD_NET_GetRecording(), 1);
}

TEST_F(NetCommandTest, StopAndChangeLiveView) {
  StartServer();
  Verify();
  RECORD_NET_SetRecording(0);
  // With nothing recording, a stop has already got what it wants and succeeds, but a change has no
  // stream to act on and fails. Neither sends a message.
  EXPECT_EQ(phone().Get("/stopliveview").status, 200);
  EXPECT_EQ(phone().Get("/changeliveview").status, 400);
  EXPECT_TRUE(Received().empty()) << "no message in state 0";
  RECORD_NET_SetRecording(2);
  OnRequest(kLiveStop, {AnswerInt(IPC_MSG_ID_HTTP_RESULT, -2)});
  CaptureStdout out;
  EXPECT_EQ(phone().Get("/stopliveview").status, 400);
  EXPECT_EQ(CountLines(out.Take(), "LIVE Stop IPC Error(-2)"), 1);
  OnRequest(kLiveStop, {AnswerInt(IPC_MSG_ID_HTTP_RESULT, 0)});
  EXPECT_EQ(phone().Get("/stopliveview").status, 200);
  ASSERT_EQ(phone().Get("/changeliveview?video=2").status, 200);
  // Three messages: the stop refused with -2, the stop accepted, and the change at index 2.
  ASSERT_TRUE(WaitReceived(3));
  std::vector<Got> got = Received();
  EXPECT_EQ(got[0].id, kLiveStop);
  EXPECT_EQ(got[2].id, IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_CHANGE);
  StreamInfo want;
  memset(&want, 0, sizeof want);
  // Everything else stays zero, the interface included, unlike the start message.
  want.video = 2;
  StreamInfo s = Live(got[2]);
  EXPECT_EQ(memcmp(&s, &want, sizeof s), 0) << "only the video";
}

TEST_F(NetCommandTest, RecordedFileStreamsWithTheVodFlag) {
  StartServer();
  Verify();
  const char* start = "/startrecordvod?name=A.avi&path=/mnt/mmc/Normal&mount=vod&port=8554&video=1&audio=1";
  CaptureStdout refused;
  // The state is not set first: the one the fixture begins with counts as recording, and these two
  // refusals depend on it.
  EXPECT_EQ(phone().Get(start).status, 400) << "refused while recording";
  EXPECT_EQ(phone().Get("/stoprecordvod").status, 400);
  std::string log = refused.Take();
  EXPECT_EQ(CountLines(log, "Recording now! Stop recording first!"), 1);
  EXPECT_EQ(CountLines(log, "Recording now! No vod is running!"), 1);
  RECORD_NET_SetRecording(0);
  EXPECT_EQ(phone().Get("/stoprecordvod").status, 200) << "no VOD: nothing to stop";
  EXPECT_TRUE(Received().empty());
  ASSERT_EQ(phone().Get(start).status, 200);
  EXPECT_EQ(RECORD_NET_GetVodRunning(), 1);
  // A second start succeeds without a new message, which the count of two below confirms.
  EXPECT_EQ(phone().Get(start).status, 200) << "already running";
  ASSERT_EQ(phone().Get("/stoprecordvod").status, 200);
  EXPECT_EQ(RECORD_NET_GetVodRunning(), 0);
  std::vector<Got> got = Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, IPC_MSG_ID_ROADCTL_NETWORK_VOD_START);
  StreamInfo s = Live(got[0]);
  EXPECT_STREQ(s.name, "A.avi");
  EXPECT_STREQ(s.path, "/mnt/mmc/Normal");
  EXPECT_STREQ(s.mount, "vod");
  EXPECT_STREQ(s.interface, "wlan0");
  EXPECT_EQ(s.video, 1);
  EXPECT_EQ(got[1].id, kVodStop);
  // The controller's errors.
  OnRequest(IPC_MSG_ID_ROADCTL_NETWORK_VOD_START, {AnswerInt(IPC_MSG_ID_HTTP_RESULT, -1)});
  CaptureStdout out;
  EXPECT_EQ(phone().Get(start).status, 400);
  EXPECT_EQ(CountLines(out.Take(), "VOD Start IPC Error(-1)"), 1);
  EXPECT_EQ(RECORD_NET_GetVodRunning(), 0);
}

// The volume runs from 0 to 5, with 6 and -1 just outside. A missing track or volume is refused
// and not read as 0, while a missing signal is sent as 0.
TEST_F(NetCommandTest, TrackVolumeAndSignal) {
  StartServer();
  Verify();
  struct Case {
    const char* target;
    long status;
    int posted;  // 0: none
    int32_t value;
  } cases[] = {
      {"/changevtrack?track=3", 200, IPC_MSG_ID_ROADCTL_NETWORK_VOD_CHANGEVTRACK, 3},
      {"/changevtrack", 400, 0, 0},
      {"/testvolume?volume=0", 200, IPC_MSG_ID_ROADCTL_NETWORK_VOLUME_TEST, 0},
      {"/testvolume?volume=5", 200, IPC_MSG_ID_ROADCTL_NETWORK_VOLUME_TEST, 5},
      {"/testvolume?volume=6", 400, 0, 0},
      {"/testvolume?volume=-1", 400, 0, 0},
      {"/testvolume", 400, 0, 0},
      {"/sendsignal?signal=7", 200, IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL, 7},
      {"/sendsignal", 200, IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ClearReceived();
    EXPECT_EQ(phone().Get(c.target).status, c.status);
    ASSERT_EQ(phone().Get("/sendsignal?signal=99").status, 200);  // the sentinel
    const size_t n = c.posted ? 2 : 1;
    ASSERT_TRUE(WaitReceived(n));
    std::vector<Got> got = Received();
    // Stops here on a wrong count, since the checks below index into the list.
    ASSERT_EQ(got.size(), n);
    if (c.posted) {
      EXPECT_EQ(got[0].id, c.posted);
      EXPECT_EQ(got[0].size, 4);
      EXPECT_EQ(got[0].Int(), c.value);
    }
    // The signal rows use the same id as the sentinel, so the value 99 is what tells them apart.
    EXPECT_EQ(got.back().Int(), 99);
  }
}

TEST_F(NetCommandTest, UploadsAreReportedWithTheirStoredPath) {
  StartServer();
  Verify();
  struct Case {
    const char* target;
    int posted;
  } cases[] = {
      {"/newfirmware", IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE},
      {"/newbinaryfile", IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ClearReceived();
    // Both parts are needed: the file key gives the name and the upload part the content. The two
    // requests at the end leave out one each and must be refused.
    phone::Reply r = phone().PostMultipart(c.target, {{"file", "image.bin", ""}, {"upload", "FWDATA", "image.bin"}});
    EXPECT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(WaitReceived(1));
    Got g = Received()[0];
    EXPECT_EQ(g.id, c.posted);
    // Uses the whole payload as the path, so a terminator sent along with it would end up in the
    // name and the file lookup would fail.
    const std::string path(g.data.begin(), g.data.end());
    EXPECT_EQ(path.rfind("/mnt/mmc/", 0), 0u) << path;
    EXPECT_EQ(static_cast<size_t>(g.size), path.size());
    // Reads the file back through the host path, which shows that the reported path is where the
    // content was really stored.
    EXPECT_EQ(HostFileText(Host(path)), "FWDATA");
  }
  // Removes the report of the last good upload, so the final check sees just what the two refused
  // requests sent.
  ClearReceived();
  EXPECT_EQ(phone().PostMultipart("/newfirmware", {{"upload", "FWDATA", "image.bin"}}).status, 400) << "no file key";
  EXPECT_EQ(phone().Get("/newfirmware?file=image.bin").status, 400) << "nothing uploaded";
  EXPECT_TRUE(Received().empty());
}

}  // namespace
}  // namespace nettest

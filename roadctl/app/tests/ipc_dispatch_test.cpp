// The dispatcher of queue 1000: each message in, the post, forward or answer
// out; the stored stream parameters and the record take-over.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "common/field_text.h"
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/records.h"
#include "driver_doubles.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_adas.h"
#include "roadctl/app_ipc.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_wifi.h"
#include "drivers/manager/device_drv.h"

namespace {

using ctltest::AppHarness;
using ctltest::Posted;

// Copies raw bytes into a string, so that zero bytes in the middle count in a comparison. Whole
// records are compared this way, padding included, which is why the tests zero a record with
// memset before they fill in its fields.
std::string Bytes(const void* data, size_t n) { return std::string(static_cast<const char*>(data), n); }

// The integers become the message's data in their order. Without a list the message carries no
// data, and many handlers treat that differently from a carried zero.
IPC_MESSAGE Message(int32_t id, std::vector<int32_t> ints = {}) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  IpcPutInts(&m, ints.data(), static_cast<int>(ints.size()));
  return m;
}

// Sets the data and the size by hand, so a test can send a size that fits no record. The copy has
// no bound of its own: the size must not exceed the data array of the message. A size of 0 gives a
// message without data.
IPC_MESSAGE Data(int32_t id, const void* data, size_t size) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  memcpy(m.data, data, size);
  m.size = static_cast<int32_t>(size);
  return m;
}

// Sends the record's memory as it is, so T must be a plain struct without pointers or owning
// members. Its size in the message is sizeof(T), padding included.
template <class T>
IPC_MESSAGE Record(int32_t id, const T& record) {
  return Data(id, &record, sizeof(record));
}

// For the ids that carry a name. The rows below expect the posted length without the NUL, for
// example 5 for "a.avi".
IPC_MESSAGE Text(int32_t id, const char* text) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  IpcPutText(&m, text);
  return m;
}

// A full set of stream parameters. It is zeroed first, so that two copies are equal byte for byte
// even where no field is set. The quotes belong to the SSID and passphrase values, and tests
// search the log for the passphrase text to show that it is not printed.
StreamInfo WifiStream() {
  StreamInfo s;
  memset(&s, 0, sizeof(s));
  SetFieldText(s.ip, "224.1.1.1");
  s.port = 9010;
  SetFieldText(s.interface, "wlan0");
  SetFieldText(s.mount, "/live");
  s.video = 1;
  SetFieldText(s.encoder, "H264");
  s.width = 640;
  s.height = 480;
  s.bitrate = 512000;
  s.fps = 15;
  SetFieldText(s.ssid, "\"ROVA_AP\"");
  SetFieldText(s.passphrase, "\"secretpass1\"");
  return s;
}

// Most tests call the dispatcher directly on the test's own thread and then look at what it left
// behind: posts, messages on other queues, driver calls, log lines and stored state. No waiting is
// needed there, because the dispatcher has returned by then.
class IpcDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.Prepare();  // the state as AppInit gives it: recordStatus -1, ...
    // Cleared after Prepare, because several tests compare the complete list of calls and must see
    // just those the dispatcher made.
    h_.Calls().Clear();
    h_.ClearLog();
  }
  AppIpcResult Dispatch(const IPC_MESSAGE& m) { return AppIpcDispatch(m); }
  // Takes what is on the queue and expects exactly one message. With none it returns an empty
  // message with id 0, so the caller's checks fail instead of reading past an empty vector. EXPECT
  // is used because the ASSERT macros need a function that returns void.
  IPC_MESSAGE One(int32_t type) {
    std::vector<IPC_MESSAGE> got = h_.TakeIpc(type);
    EXPECT_EQ(got.size(), 1u) << "queue " << type;
    return got.empty() ? IpcMake(0, 0) : got[0];
  }
  // The check takes the messages it finds, and it stops at the first queue that is not empty. An
  // expected message must therefore be fetched with One before this is called.
  bool NothingSent() {
    for (int32_t type : kIpcQueueTypes)
      if (!h_.TakeIpc(type).empty()) return false;
    return true;
  }
  // Takes a copy under the lock, so the comparison afterwards works on a fixed state. The mutex is
  // not recursive: a test that already holds it must not call this.
  std::string StoredBytes() {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    return Bytes(AppGetStreamInfo(), sizeof(StreamInfo));
  }
  // Index 0 is the front camera. The answer to LDWS_LINE_GET takes its width and height from here,
  // in the controller's copy of the record.
  void SetFront(int32_t width, int32_t height) {
    h_.Record().resolution.captureWidth[0] = width;
    h_.Record().resolution.captureHeight[0] = height;
  }

  // gtest creates a new fixture object for each test, so this member is built anew as well.
  AppHarness h_;
};

// One message and everything it may post. Both lists are complete: an empty one means that the
// thread must receive nothing. In a Posted the two numbers after the id are the arguments, and the
// flag tells that a payload goes along. The second number is then its length, so "a.avi" gives 0,
// 5, true.
struct PostCase {
  const char* what;
  IPC_MESSAGE in;
  std::vector<Posted> ui;    // posts to the state machine
  std::vector<Posted> adas;  // posts to the ADAS thread
};

// The rows that only post, one of each kind.
TEST_F(IpcDispatchTest, RowsPostToTheStateMachineOrTheAdasThread) {
  // Fewer bytes than an integer has: they are the low ones and the rest counts as zero. On a
  // little-endian machine 05 01 reads as 0x0105, which is 261.
  const uint8_t two_bytes[] = {0x05, 0x01};
  const std::string long_name(900, 'f');
  // A name without any NUL in the data and with a size of 900. The handler has to find the end by
  // itself, and the row expects it to cut the name to 799 characters.
  IPC_MESSAGE long_text = IpcMake(IPC_MSG_TYPE_ROADCTL, IPC_MSG_ID_ROADCTL_ENCODING_GSENSOR_STOPPED);
  memset(long_text.data, 'f', sizeof(long_text.data));
  long_text.size = 900;
  // The row with this record expects the post to carry its whole size of 264 bytes, while the same
  // id without data posts no payload at all.
  NETDEVICE_CONFIG config;
  memset(&config, 0xff, sizeof(config));
  // Some rows differ by their data alone. FILECOUNT without data posts 7777, but a carried 0 stays
  // 0. NETWORK_SIGNAL posts a session end for 1 and nothing for 2 or for no data. The 5 of
  // SD_FILE_INDEX_FULL is not passed on. Rows with two empty lists still count as handled.
  const PostCase cases[] = {
      {"reset", Message(IPC_MSG_ID_ROADCTL_RESET), {{APP_MSG_ID_SYSTEM_RESET, 0, 0, false}}, {}},
      {"plain", Message(IPC_MSG_ID_ROADCTL_SD_FORMAT_CANCEL), {{APP_MSG_ID_UI_SD_FORMAT_CANCEL, 0, 0, false}}, {}},
      {"plain with data", Message(IPC_MSG_ID_ROADCTL_LCD_ON, {9}), {{APP_MSG_ID_UI_LCD_ON, 0, 0, false}}, {}},
      {"first integer",
       Message(IPC_MSG_ID_ROADCTL_SD_FORMAT_NOTI, {2}),
       {{APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI, 2, 0, false}},
       {}},
      {"first integer of two",
       Message(IPC_MSG_ID_ROADCTL_EXIT_PLAY, {1, 7}),
       {{APP_MSG_ID_UI_EXIT_PLAY, 1, 0, false}},
       {}},
      {"first integer without data",
       Message(IPC_MSG_ID_ROADCTL_SD_FORMAT_NOTI),
       {{APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI, 0, 0, false}},
       {}},
      {"first integer from two bytes",
       Data(IPC_MSG_ID_ROADCTL_SD_FORMAT, two_bytes, 2),
       {{APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0x0105, 0, false}},
       {}},
      {"card index full",
       Message(IPC_MSG_ID_ROADCTL_SD_FILE_INDEX_FULL, {5}),
       {{APP_MSG_ID_UI_SD_ERROR, 0, 0, false}},
       {}},
      {"two integers",
       Message(IPC_MSG_ID_ROADCTL_PARK_EVENT_NOTIFICATION, {3, 4}),
       {{APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION, 3, 4, false}},
       {}},
      {"two integers, one carried",
       Message(IPC_MSG_ID_ROADCTL_PARK_EVENT_NOTIFICATION, {3}),
       {{APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION, 3, 0, false}},
       {}},
      {"alive", Message(IPC_MSG_ID_ROADCTL_ENCODING_ALIVE), {{APP_MSG_ID_UI_ENCODING_ALIVE, 0, 0, false}}, {}},
      {"key enable", Message(IPC_MSG_ID_ROADCTL_KEY_ENABLE), {{APP_MSG_ID_UI_KEY_ENABLE, 0, 0, false}}, {}},
      {"volume test",
       Message(IPC_MSG_ID_ROADCTL_NETWORK_VOLUME_TEST, {4}),
       {{APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST, 4, 0, false}},
       {}},
      {"ISP set",
       Message(IPC_MSG_ID_ROADREC_ENCODING_ISP_SET, {7}),
       {{APP_MSG_ID_UI_ENCODING_ISP_SET, 7, 0, false}},
       {}},
      {"file name",
       Text(IPC_MSG_ID_ROADCTL_ENCODING_GSENSOR_STOPPED, "a.avi"),
       {{APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED, 0, 5, true}},
       {}},
      {"file name cut", long_text, {{APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED, 0, 799, true}}, {}},
      {"file name missing",
       Message(IPC_MSG_ID_ROADCTL_ENCODING_MOTION_STOPPED),
       {{APP_MSG_ID_UI_ENCODING_MOTION_STOPPED, 0, 0, true}},
       {}},
      {"firmware",
       Text(IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE, "TZ84_FW.bin"),
       {{APP_MSG_ID_UI_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE, 0, 11, true}},
       {}},
      {"binary",
       Text(IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE, "x.bin"),
       {{APP_MSG_ID_UI_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE, 0, 5, true}},
       {}},
      {"remote settings",
       Record(IPC_MSG_ID_ROADCTL_NETWORK_SET_CONFIGURATION, config),
       {{APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_STOP, 0, 264, true}},
       {}},
      {"remote settings without data",
       Message(IPC_MSG_ID_ROADCTL_NETWORK_SET_CONFIGURATION),
       {{APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_STOP, 0, 0, false}},
       {}},
      {"file count",
       Message(IPC_MSG_ID_ROADCTL_ENCODING_FILECOUNT, {12}),
       {{APP_MSG_ID_UI_ENCODING_FILECOUNT, 12, 0, false}},
       {}},
      {"file count without data",
       Message(IPC_MSG_ID_ROADCTL_ENCODING_FILECOUNT),
       {{APP_MSG_ID_UI_ENCODING_FILECOUNT, 7777, 0, false}},
       {}},
      {"file count of zero",
       Message(IPC_MSG_ID_ROADCTL_ENCODING_FILECOUNT, {0}),
       {{APP_MSG_ID_UI_ENCODING_FILECOUNT, 0, 0, false}},
       {}},
      {"signal 1",
       Message(IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL, {1}),
       {{APP_MSG_ID_UI_NETWORK_SESSION_END, 0, 0, false}},
       {}},
      {"signal 2", Message(IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL, {2}), {}, {}},
      {"signal without data", Message(IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL), {}, {}},
      {"session end",
       Message(IPC_MSG_ID_ROADCTL_NETWORK_SESSION_END),
       {{APP_MSG_ID_UI_NETWORK_SESSION_END, 0, 0, false}},
       {}},
      {"decoder ADAS start",
       Message(IPC_MSG_ID_ROADCTL_DECODING_ADAS_START),
       {},
       {{APP_ADAS_MSG_ID_DECODER_START, 0, 0, false}}},
      {"decoder ADAS stop",
       Message(IPC_MSG_ID_ROADCTL_DECODING_ADAS_STOP),
       {},
       {{APP_ADAS_MSG_ID_DECODER_STOP, 0, 0, false}}},
      {"end", Message(IPC_MSG_ID_ROADCTL_END), {}, {}},
      {"power off", Message(IPC_MSG_ID_ROADCTL_POWER_OFF), {}, {}},
  };
  for (const PostCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The result tells that the id has a row, not that something was posted, so the rows without
    // posts expect it too.
    EXPECT_EQ(Dispatch(c.in), APP_IPC_HANDLED);
    EXPECT_EQ(h_.Queued(), c.ui);
    EXPECT_EQ(h_.Queued(APP_MSG_TYPE_ADAS), c.adas);
    // Queued only looks at the posts. They have to be taken here, or the next row would find them
    // in front of its own.
    h_.TakePosts();
    h_.TakePosts(APP_MSG_TYPE_ADAS);
    // None of these rows may send a message to another process.
    EXPECT_TRUE(NothingSent());
  }
}

TEST_F(IpcDispatchTest, CarriedNamesArePostedWithTheirNul) {
  Dispatch(Text(IPC_MSG_ID_ROADCTL_ENCODING_MANUAL_STOPPED, "20240506-070809_FO_C.avi"));
  std::vector<SYSTEM_MESSAGE> posts = h_.TakePosts();
  ASSERT_EQ(posts.size(), 1u);
  // Written as a number, so the test also fails when the constant itself changes its value.
  EXPECT_EQ(posts[0].id, 375);
  // The name has 24 characters, and the NUL makes 25 bytes. With the NUL in the payload the
  // receiver can read it as a C string.
  EXPECT_EQ(Bytes(posts[0].payload, 25), std::string("20240506-070809_FO_C.avi") + '\0');
}

// Runs each message at level 1 and again at level 2, and the line may appear only the second time.
// The texts are checked as they stand, even where they differ from the constant or from the other
// lines: SD_FORMAT is logged as SD1_FORMAT, and the park event line starts with "app Ui msg".
TEST_F(IpcDispatchTest, LogLinesNameTheMessage) {
  struct LogCase {
    IPC_MESSAGE in;
    const char* line;
  } cases[] = {
      {Message(IPC_MSG_ID_ROADCTL_LCD_ON), "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_LCD_ON\n"},
      {Message(IPC_MSG_ID_ROADCTL_SD_FORMAT, {1}), "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_SD1_FORMAT\n"},
      {Message(IPC_MSG_ID_ROADCTL_EXIT_PLAY, {1}), "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_EXIT_PLAY(menuOn:1)\n"},
      {Message(IPC_MSG_ID_ROADCTL_ENCODING_CALLBACK_ERROR, {3}),
       "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_ENCODING_CALLBACK_ERROR. error_type:3\n"},
      {Message(IPC_MSG_ID_ROADCTL_VOICE_SETTING_CHANGE, {2}),
       "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_VOICE_SETTING_CHANGE(2)\n"},
      {Text(IPC_MSG_ID_ROADCTL_ENCODING_MANUAL_STOPPED, "x.avi"),
       "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_ENCODING_MANUAL_STOPPED(x.avi)\n"},
      {Message(IPC_MSG_ID_ROADCTL_PARK_EVENT_NOTIFICATION, {3, 4}),
       "[APP] app Ui msg : IPC_MSG_ID_ROADCTL_PARK_EVENT_NOTIFICATION. g:3, m:4\n"},
      {Message(IPC_MSG_ID_ROADREC_ENCODING_ISP_SET, {7}),
       "[APP] app ipc msg : IPC_MSG_ID_ROADREC_ENCODING_ISP_SET(7)\n"},
      {Message(IPC_MSG_ID_ROADCTL_ENCODING_FILECOUNT),
       "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_ENCODING_FILECOUNT(7777)\n"},
      {Message(IPC_MSG_ID_ROADCTL_DECODING_ADAS_START), "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_DECODING_ADAS_START\n"},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.line);
    h_.SetLogLevel(1);
    // The log is emptied before each of the two runs. Otherwise a line from an earlier case or
    // level could be taken for this one.
    h_.ClearLog();
    Dispatch(c.in);
    EXPECT_EQ(h_.Log().find(c.line), std::string::npos) << "level 2 only";
    h_.SetLogLevel(2);
    h_.ClearLog();
    Dispatch(c.in);
    EXPECT_NE(h_.Log().find(c.line), std::string::npos) << h_.Log();
  }
}

// Tells apart the two ways in which a message leads to nothing. Dropped ids are expected and leave
// no trace, while unknown ids are reported with their number.
TEST_F(IpcDispatchTest, SilentAndUnknownIds) {
  // A high level, so that a line hidden by the level could not pass for silence.
  h_.SetLogLevel(4);
  // The braces turn the enumerator into an int32_t. A list in a range-for needs a single type, and
  // an enumerator beside plain integers would not compile.
  for (int32_t id : {1114, 1124, int32_t{IPC_MSG_ID_ROADCTL_GUI_ALIVE}}) {
    SCOPED_TRACE(id);
    h_.ClearLog();
    EXPECT_EQ(Dispatch(Message(id, {1})), APP_IPC_DROPPED);
    EXPECT_EQ(h_.Log(), "");
  }
  // At this low level the line for an unknown id must still appear.
  h_.SetLogLevel(-1);
  // Among them 1208 and 4052, each just past the last id the next test walks through, as well as
  // zero and a negative number.
  for (int32_t id : {1300, 1055, 1208, 4000, 4052, 0, -5}) {
    SCOPED_TRACE(id);
    h_.ClearLog();
    EXPECT_EQ(Dispatch(Message(id)), APP_IPC_UNKNOWN);
    EXPECT_EQ(h_.Log(), "[APP] app ipc msg : Unknown msg - " + std::to_string(id) + "\n");
  }
  EXPECT_TRUE(h_.Queued().empty());
  EXPECT_TRUE(NothingSent());
}

// Every id of queue 1000 that has a name has a row; the numbers between them
// have none (but the two that are dropped without a line).
TEST_F(IpcDispatchTest, EveryNamedIdOfTheQueueIsHandled) {
  // The ids are walked by number and not by a list of names. An id in this range that gets a name
  // but no row in the dispatcher therefore fails here.
  std::vector<int32_t> ids;
  for (int32_t id = 1001; id <= 1207; ++id) ids.push_back(id);
  ids.push_back(4051);
  for (int32_t id : ids) {
    SCOPED_TRACE(id);
    AppIpcResult want = APP_IPC_UNKNOWN;
    if (IpcMsgIdKnown(id)) want = id == IPC_MSG_ID_ROADCTL_GUI_ALIVE ? APP_IPC_DROPPED : APP_IPC_HANDLED;
    // These two come after the lookup by name and override its result: they are dropped whatever
    // IpcMsgIdKnown says.
    if (id == 1114 || id == 1124) want = APP_IPC_DROPPED;
    // The message has no data, so this also runs every row with an empty message, which each of
    // them must cope with.
    EXPECT_EQ(Dispatch(Message(id)), want);
    // Many rows post or send something. Emptying all queues in each turn keeps them from filling
    // up over some two hundred ids.
    h_.TakePosts();
    h_.TakePosts(APP_MSG_TYPE_ADAS);
    for (int32_t type : kIpcQueueTypes) h_.TakeIpc(type);
  }
}

// ---- The record take-over ----

TEST_F(IpcDispatchTest, WholeRecordIsTakenOver) {
  ROADREC_INFO recorder;
  // Zeroed as a whole, since the take-over is checked byte for byte, including padding and fields
  // not set here.
  memset(&recorder, 0, sizeof(recorder));
  SetFieldText(recorder.version, "0.20");
  recorder.recordStatus = 1;
  recorder.resolution.captureWidth[0] = 1920;
  struct Case {
    int32_t id;
    std::vector<Posted> posts;
  } cases[] = {
      {IPC_MSG_ID_ROADCTL_ENCODING_STARTED, {{APP_MSG_ID_UI_ENCODING_STARTED, 0, 0, false}}},
      {IPC_MSG_ID_ROADCTL_ENCODING_DRIVE_STARTED, {{APP_MSG_ID_UI_ENCODING_STARTED_2, 0, 0, false}}},
      {IPC_MSG_ID_ROADCTL_ENCODING_GSENSOR_STARTED, {{APP_MSG_ID_UI_ENCODING_GSENSOR_STARTED, 0, 0, false}}},
      {IPC_MSG_ID_ROADCTL_ENCODING_SD_ALL_NEED_FORMAT, {{APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT_2, 0, 0, false}}},
      {IPC_MSG_ID_ROADCTL_ENCODING_ERROR_RESTARTED, {{APP_MSG_ID_UI_ENCODING_ERROR_RESTARTED, 0, 0, false}}},
      {IPC_MSG_ID_ROADCTL_ENCODING_UPDATE, {}}};
  // The messages differ in what they post, but each must replace the whole record. ENCODING_UPDATE
  // is the one that takes the record over without a post.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Puts the controller's record back to its start state. Without this the copy made by the
    // previous case could hide a handler that copies nothing.
    h_.Prepare();
    // Gives each case a record of its own, so that a stale copy would differ.
    recorder.eventStatus = c.id;
    Dispatch(Record(c.id, recorder));
    EXPECT_EQ(Bytes(&h_.Record(), sizeof(ROADREC_INFO)), Bytes(&recorder, sizeof(recorder)));
    EXPECT_EQ(h_.Queued(), c.posts);
    h_.TakePosts();
  }
}

// Only a whole record replaces the controller's; the post goes out anyway.
TEST_F(IpcDispatchTest, PartOfARecordIsRefused) {
  SetFieldText(h_.Record().version, "mine");
  h_.Record().recordStatus = 0;
  // Taken after the two fields are set, so the comparison shows that these values survive as well.
  const ROADREC_INFO before = h_.Record();
  // A byte pattern that differs from the record, so even a partial copy would show.
  std::vector<uint8_t> junk(800, 0x77);
  // The size must match exactly. No data, a start of the record, and 771 and 773 bytes, one on
  // either side of 772, are refused alike. A longer message is not cut to fit, unlike the stream
  // parameters further down.
  for (size_t size : {size_t{0}, size_t{4}, size_t{771}, size_t{773}, size_t{800}}) {
    SCOPED_TRACE(size);
    h_.ClearLog();
    Dispatch(Data(IPC_MSG_ID_ROADCTL_ENCODING_STARTED, junk.data(), size));
    EXPECT_EQ(Bytes(&h_.Record(), sizeof(ROADREC_INFO)), Bytes(&before, sizeof(before)));
    // The error line names the message and the size it really had, for example "carries 771
    // bytes".
    EXPECT_NE(h_.Log().find("[APP] [ERROR] app ipc msg : IPC_MSG_ID_ROADCTL_ENCODING_STARTED carries " +
                            std::to_string(size) + " bytes"),
              std::string::npos)
        << h_.Log();
    EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{APP_MSG_ID_UI_ENCODING_STARTED, 0, 0, false}}));
    h_.TakePosts();
  }
}

// The take-over and the stream store wait while another thread holds the lock.
TEST_F(IpcDispatchTest, CopiesWaitForTheLock) {
  ROADREC_INFO recorder{};
  const StreamInfo stream = WifiStream();
  // The first three write under the lock, the record or the stream parameters. The last two only
  // read, but they need it as well, or they could answer with a half-written record.
  const IPC_MESSAGE inputs[] = {
      Record(IPC_MSG_ID_ROADCTL_ENCODING_STARTED, recorder), Record(IPC_MSG_ID_ROADCTL_NETWORK_STREAM_INFO, stream),
      Record(IPC_MSG_ID_ROADCTL_NETWORK_INFO, stream), Message(IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_GET),
      Message(IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION)};
  for (const IPC_MESSAGE& in : inputs) {
    SCOPED_TRACE(in.id);
    std::atomic<bool> done{false};
    // Taken before the thread starts, so the dispatcher cannot get to the data first.
    std::unique_lock<std::mutex> lock(AppRecordInfoMutex());
    std::thread dispatcher([&] {
      AppIpcDispatch(in);
      done = true;
    });
    // Gives the dispatcher time to run into the lock. One that does not lock would finish within
    // this time and set the flag. A slow machine cannot make a correct dispatcher fail here,
    // because it cannot finish while the lock is held.
    usleep(50 * 1000);
    EXPECT_FALSE(done.load());
    // Must come before the join: the dispatcher waits for this lock, and joining it first would
    // hang the test.
    lock.unlock();
    dispatcher.join();
    EXPECT_TRUE(done.load());
  }
}

// ---- The clock update ----

IPC_MESSAGE ClockUpdate(int year, int month, int day, int hour, int minute, int second) {
  WIRE_TM t;
  memset(&t, 0, sizeof(t));
  if (year) {
    // The fields follow struct tm: years count from 1900 and months from 0, so May 2024 is 124 and
    // 4.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // As for mktime, a negative value leaves it to the library to find out whether summer time
    // applies.
    t.tm_isdst = -1;
  }
  return Record(IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE, t);
}

TEST_F(IpcDispatchTest, ClockIsSetFromTheNewestRecordingAfterAReset) {
  // Makes the clock driver report a reset, the condition for setting the clock at all.
  h_.Calls().Answer("CRtc::CheckRTCReset", 1);
  Dispatch(ClockUpdate(2024, 5, 6, 7, 8, 9));
  // The whole list is compared, so the order counts too: check, voice prompt, set the clock, clear
  // the reset mark, start the timer. The mark is cleared only after the clock has its new time.
  // The time set is one minute past the recording's, 07:08:09 becoming 07:09:09.
  EXPECT_EQ(h_.Calls().All(),
            (std::vector<std::string>{"CRtc::CheckRTCReset()", "AppPlayWav(62, 0)",
                                      "CSpeaker::GetVolume()", "CAudio::Play(62, -1, -1, 50)",
                                      "CRtc::SetSystemRtcTime(2024/05/06 07:09:09, 1)", "CRtc::ClearRTCReset()",
                                      "StartTimer(21, 14400000)"}));
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_TIME_ADJUST), 14400000);
  std::string log = h_.Log();
  EXPECT_NE(log.find("Last File Time : 2024/05/06 - 07:08:09\n"), std::string::npos) << log;
  EXPECT_NE(log.find("New Adjust Time : 2024/05/06 - 07:09:09\n"), std::string::npos) << log;
  // Across midnight and the year's end.
  h_.Calls().Clear();
  // Adding the minute must carry through every field: 23:59:30 on 31 December 2029 becomes
  // 00:00:30 on 1 January 2030.
  Dispatch(ClockUpdate(2029, 12, 31, 23, 59, 30));
  EXPECT_EQ(h_.Calls().Find("CRtc::SetSystemRtcTime(2030/01/01 00:00:30, 1)"), 4);  // after the check and the prompt
}

TEST_F(IpcDispatchTest, ClockOutsideTheYearsOrWithoutResetIsLeftAlone) {
  const std::string at_line(76, '@');
  // The cases in which the clock must stay as it is. Without a reset even a good time is only
  // logged. After a reset the year must lie in 2020 to 2034, and 2019 and 2040 do not. An all-zero
  // record reads as year 1900 because tm_year counts from there, while a message without data is
  // reported as an empty card.
  struct Case {
    const char* what;
    int reset;
    IPC_MESSAGE in;
    const char* line;  // a line that must be in the log
    bool skipped;      // the at-sign block
  } cases[] = {
      {"empty card", 0, ClockUpdate(0, 0, 0, 0, 0, 0), "Last File Time : NONE. Empty SD\n", false},
      {"empty card after a reset", 1, ClockUpdate(0, 0, 0, 0, 0, 0), "Year(1900) is out of range(2020~2034)\n", true},
      {"2040", 1, ClockUpdate(2040, 1, 1, 0, 0, 0), "Year(2040) is out of range(2020~2034)\n", true},
      {"2019", 1, ClockUpdate(2019, 12, 31, 23, 59, 59), "Year(2019) is out of range(2020~2034)\n", true},
      {"no reset", 0, ClockUpdate(2024, 5, 6, 7, 8, 9), "Last File Time : 2024/05/06 - 07:08:09\n", false},
      {"no data", 1, Message(IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE), "Last File Time : NONE. Empty SD\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h_.Calls().Clear();
    // Removes the answer of the previous case before the new one is set.
    h_.Calls().ClearAnswers();
    h_.Calls().Answer("CRtc::CheckRTCReset", c.reset);
    h_.SetLogLevel(2);
    h_.ClearLog();
    Dispatch(c.in);
    std::string log = h_.Log();
    EXPECT_NE(log.find("app ipc msg : IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE(RTC reset:" + std::to_string(c.reset) +
                       ")\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    // Compares found with expected, so the block must also be absent in the cases that do not
    // skip.
    EXPECT_EQ(log.find(at_line + "\n") != std::string::npos, c.skipped) << log;
    if (c.skipped) {
      EXPECT_NE(log.find("Encoder detect latest time. but roadctl skip it.\n"), std::string::npos);
    }
    // The check is the only call allowed: no prompt, no new time, no clearing of the reset mark.
    EXPECT_EQ(h_.Calls().All(), std::vector<std::string>{"CRtc::CheckRTCReset()"});
    // A period of 0 shows that the adjust timer was not started.
    EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_TIME_ADJUST), 0);
  }
  // Without the clock driver only the lines.
  rtcDrv = nullptr;
  h_.Calls().Clear();
  h_.ClearLog();
  Dispatch(ClockUpdate(2024, 5, 6, 7, 8, 9));
  // Without a driver not even the reset check is called, and the log reports the reset as 0.
  EXPECT_TRUE(h_.Calls().All().empty());
  EXPECT_NE(h_.Log().find("(RTC reset:0)"), std::string::npos);
}

// ---- ADAS ----

TEST_F(IpcDispatchTest, AdasResultOnlyWhileRecordingInDrive) {
  // Of the four pairs of status and mode only 1 and 0 let the result through. A message without
  // data is still posted then, with both values 0.
  struct Case {
    int32_t recordStatus, recordMode;
    IPC_MESSAGE in;
    std::vector<Posted> adas;
  } cases[] = {
      {1, 0, Message(IPC_MSG_ID_ROADCTL_ENCODING_ADAS_UPDATE, {5, 6}), {{APP_ADAS_MSG_ID_RESULT, 5, 6, false}}},
      {1, 0, Message(IPC_MSG_ID_ROADCTL_ENCODING_ADAS_UPDATE), {{APP_ADAS_MSG_ID_RESULT, 0, 0, false}}},
      {1, 1, Message(IPC_MSG_ID_ROADCTL_ENCODING_ADAS_UPDATE, {5, 6}), {}},
      {0, 0, Message(IPC_MSG_ID_ROADCTL_ENCODING_ADAS_UPDATE, {5, 6}), {}},
      {0, 1, Message(IPC_MSG_ID_ROADCTL_ENCODING_ADAS_UPDATE, {5, 6}), {}},
  };
  for (const Case& c : cases) {
    // The condition is read from the controller's own state.
    h_.Info().recordStatus = c.recordStatus;
    h_.Info().recordMode = c.recordMode;
    // The recorder's record says nothing here.
    h_.Record().recordStatus = 1 - c.recordStatus;
    Dispatch(c.in);
    EXPECT_EQ(h_.Queued(APP_MSG_TYPE_ADAS), c.adas) << c.recordStatus << "/" << c.recordMode;
    h_.TakePosts(APP_MSG_TYPE_ADAS);
  }
  // A result goes to the ADAS thread alone, so the state machine's queue stays empty.
  EXPECT_TRUE(h_.Queued().empty());
}

// The GPS bit of the status byte becomes the second argument of AppSetAdasSpeed, and the other
// bits make no difference. With all three bits set it is 1, with kUserDataDc alone it is 0.
TEST_F(IpcDispatchTest, DecoderSpeedStateTakesTheGpsBit) {
  struct Case {
    uint8_t status;
    const char* call;
  } cases[] = {
      {kUserDataGps, "AppSetAdasSpeed(1, 1, 70, 0, 0, 0, 0)"},
      {kUserDataDc, "AppSetAdasSpeed(1, 0, 70, 0, 0, 0, 0)"},
      {kUserDataAcc | kUserDataDc | kUserDataGps, "AppSetAdasSpeed(1, 1, 70, 0, 0, 0, 0)"},
      {0, "AppSetAdasSpeed(1, 0, 70, 0, 0, 0, 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    UserDataRecord u;
    memset(&u, 0, sizeof(u));
    u.tag = 'R';
    u.status = c.status;
    h_.Calls().Clear();
    Dispatch(Record(IPC_MSG_ID_ROADCTL_DECODING_ADAS_UPDATE, u));
    // The 70 does not come from the message: apart from tag and status the record is zero.
    EXPECT_EQ(h_.Calls().All(), std::vector<std::string>{c.call});
    EXPECT_EQ(h_.Queued(APP_MSG_TYPE_ADAS), (std::vector<Posted>{{APP_ADAS_MSG_ID_DECODER_UPDATE, 0, 0, false}}));
    h_.TakePosts(APP_MSG_TYPE_ADAS);
  }
  // Without data: no GPS.
  h_.Calls().Clear();
  Dispatch(Message(IPC_MSG_ID_ROADCTL_DECODING_ADAS_UPDATE));
  EXPECT_EQ(h_.Calls().All(), std::vector<std::string>{"AppSetAdasSpeed(1, 0, 70, 0, 0, 0, 0)"});
}

// ---- Stream parameters ----

TEST_F(IpcDispatchTest, WifiStreamParametersAreStoredAndForwarded) {
  // NETWORK_INFO is both stored and passed on to the recorder, under an id of the recorder's own
  // queue.
  const StreamInfo s = WifiStream();
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_INFO, s));
  EXPECT_EQ(StoredBytes(), Bytes(&s, sizeof(s)));
  IPC_MESSAGE m = One(IPC_MSG_TYPE_ROADREC);
  EXPECT_EQ(m.id, IPC_MSG_ID_ROADREC_NETWORK_STREAM_INFO);
  // An ASSERT, because the next check reads 480 bytes from the data and makes no sense with
  // another size.
  ASSERT_EQ(m.size, 480);
  EXPECT_EQ(Bytes(m.data, 480), Bytes(&s, sizeof(s)));
  std::string log = h_.Log();
  EXPECT_NE(log.find("224.1.1.1"), std::string::npos) << log;
  EXPECT_NE(log.find("9010"), std::string::npos);
  EXPECT_NE(log.find("/live"), std::string::npos);
  EXPECT_NE(log.find("\"ROVA_AP\""), std::string::npos);
  // The SSID may be logged, the passphrase may not, although both are in the record that was
  // stored and sent.
  EXPECT_EQ(log.find("secretpass1"), std::string::npos);
  EXPECT_TRUE(h_.Queued().empty());
}

// Any size is accepted here. Of 800 bytes the first 480 are kept, and what a short message does
// not reach becomes zero.
TEST_F(IpcDispatchTest, StreamRecordsAreCutOrFilledToTheirSize) {
  std::vector<uint8_t> big(800, 0x42);
  Dispatch(Data(IPC_MSG_ID_ROADCTL_NETWORK_STREAM_INFO, big.data(), big.size()));
  EXPECT_EQ(StoredBytes(), std::string(480, '\x42'));
  // The store still holds 0x42 everywhere from the message before. After these 36 bytes the other
  // 444 must be zero, so a short record does not mix with the old one.
  Dispatch(Data(IPC_MSG_ID_ROADCTL_NETWORK_STREAM_INFO, big.data(), 36));
  StreamInfo want;
  memset(&want, 0, sizeof(want));
  memset(&want, 0x42, 36);
  EXPECT_EQ(StoredBytes(), Bytes(&want, sizeof(want)));
  // NETWORK_STREAM_INFO is only stored. Unlike NETWORK_INFO it is neither forwarded nor posted.
  EXPECT_TRUE(NothingSent());
  EXPECT_TRUE(h_.Queued().empty());
}

// The requests build on each other: each one works on the parameters that the one before has
// stored, so their order matters.
TEST_F(IpcDispatchTest, PhoneStreamRequestsStoreAndPost) {
  StreamInfo s = WifiStream();
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_STREAM_INFO, s));
  EXPECT_NE(h_.Log().find("ip:224.1.1.1, port:9010, mount:/live, video:1, width:640, height:480\n"),
            std::string::npos);

  // Live view: stored whole.
  StreamInfo live = s;
  SetFieldText(live.ip, "192.168.1.2");
  live.port = 5000;
  live.audio = 1;
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_START, live));
  EXPECT_EQ(StoredBytes(), Bytes(&live, sizeof(live)));
  EXPECT_NE(h_.Log().find("LIVEVIEW ip:192.168.1.2, port:5000, audio:1\n"), std::string::npos);

  // A change takes video, bit rate and frame rate only.
  StreamInfo change;
  // Every field gets a foreign value first. If the handler took over more than the three fields
  // set below, the 0x33 bytes would show up in the store.
  memset(&change, 0x33, sizeof(change));
  change.video = 2;
  change.bitrate = 1000000;
  change.fps = 30;
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_CHANGE, change));
  // The expected state starts from the live view's parameters, because the change must leave
  // address, port and audio as they were.
  StreamInfo want = live;
  want.video = 2;
  want.bitrate = 1000000;
  want.fps = 30;
  EXPECT_EQ(StoredBytes(), Bytes(&want, sizeof(want)));
  EXPECT_NE(h_.Log().find("LIVEVIEW change channel:2, bitrate:1000000, fps:30\n"), std::string::npos);

  // Recorded-file streaming: stored whole.
  StreamInfo vod = s;
  SetFieldText(vod.path, "/mnt/mmc/Normal");
  SetFieldText(vod.name, "a.avi");
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_VOD_START, vod));
  EXPECT_EQ(StoredBytes(), Bytes(&vod, sizeof(vod)));
  EXPECT_NE(h_.Log().find("VOD ip:224.1.1.1, port:9010, encfourcc:H264, width:640, height:480, bitrate:512000, "
                          "fps:15\n"),
            std::string::npos);
  EXPECT_NE(h_.Log().find("VOD path:/mnt/mmc/Normal, file:a.avi\n"), std::string::npos);

  // Three posts for four messages, in the order of the requests: NETWORK_STREAM_INFO at the start
  // posts nothing. The posts carry no parameters, these stay in the store.
  EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{APP_MSG_ID_UI_NETWORK_LIVE_START, 0, 0, false},
                                              {APP_MSG_ID_UI_NETWORK_LIVE_CHANGE, 0, 0, false},
                                              {APP_MSG_ID_UI_NETWORK_VOD_START, 0, 0, false}}));
  EXPECT_TRUE(NothingSent());
  // The log was not cleared since the start of the test, so this covers all the messages above.
  EXPECT_EQ(h_.Log().find("secretpass1"), std::string::npos);
}

// ---- Phone requests ----

TEST_F(IpcDispatchTest, DeviceInformationAnswer) {
  // Fills the store first, since the answer takes the SSID, the passphrase and the interface name
  // for the MAC address from it.
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_INFO, WifiStream()));
  h_.TakeIpc(IPC_MSG_TYPE_ROADREC);
  // The file ends with a newline, which must not appear in the answer.
  h_.board().WriteFile("/sys/class/net/wlan0/address", "00:11:22:33:44:55\n");
  // Two connected rear cameras together with the front one make the "3" expected for vchannels.
  h_.Calls().Answer("DeviceDrvRearsConnect", 2);
  ctltest::SetCyclopsVersionText("6.1.2");
  h_.ClearLog();
  Dispatch(Message(IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION));
  IPC_MESSAGE m = One(IPC_MSG_TYPE_HTTP);
  EXPECT_EQ(m.id, IPC_MSG_ID_HTTP_DEVICE_INFO);
  ASSERT_EQ(m.size, 340);
  DeviceInfoRecord r;
  memcpy(&r, m.data, sizeof(r));
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  // The release text depends on the machine that runs the test, so it is asked for here and cut to
  // 31 characters like the answer's field.
  const std::string os = ("Linux " + std::string(u.release)).substr(0, 31);
  EXPECT_EQ(FieldText(r.name), "roadctl");
  EXPECT_EQ(FieldText(r.company), "ROVA");
  EXPECT_EQ(FieldText(r.model), "TZ84_(EN)");
  EXPECT_EQ(FieldText(r.version), "1.00.003");
  EXPECT_EQ(FieldText(r.osversion), os);
  EXPECT_EQ(FieldText(r.protocol), "RTP/RTSP");
  EXPECT_EQ(FieldText(r.vchannels), "3");
  EXPECT_EQ(FieldText(r.macaddress), "00:11:22:33:44:55");
  EXPECT_EQ(FieldText(r.speedcamver), "6.1.2");
  EXPECT_EQ(FieldText(r.ssid), "\"ROVA_AP\"");
  // The answer carries the passphrase to the phone. It must be missing from the log line only,
  // which is checked at the end.
  EXPECT_EQ(FieldText(r.netpasswd), "\"secretpass1\"");
  // Texts are NUL-terminated and the rest is zero.
  DeviceInfoRecord want;
  memset(&want, 0, sizeof(want));
  SetFieldText(want.name, "roadctl");
  SetFieldText(want.company, "ROVA");
  SetFieldText(want.model, "TZ84_(EN)");
  SetFieldText(want.version, "1.00.003");
  SetFieldText(want.osversion, os.c_str());
  SetFieldText(want.protocol, "RTP/RTSP");
  SetFieldText(want.vchannels, "3");
  SetFieldText(want.macaddress, "00:11:22:33:44:55");
  SetFieldText(want.speedcamver, "6.1.2");
  SetFieldText(want.ssid, "\"ROVA_AP\"");
  SetFieldText(want.netpasswd, "\"secretpass1\"");
  // The field checks above stop at the NUL. This one also finds stray bytes behind a text.
  EXPECT_EQ(Bytes(&r, sizeof(r)), Bytes(&want, sizeof(want)));
  std::string log = h_.Log();
  EXPECT_NE(log.find("Get Information roadctl, ROVA, TZ84_(EN), 1.00.003, " + os +
                     ", RTP/RTSP, 3, 00:11:22:33:44:55, 6.1.2, \"ROVA_AP\"\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("secretpass1"), std::string::npos);
  EXPECT_TRUE(h_.Queued().empty());
}

// The interface name comes from the stored stream parameters, which the phone
// can set: only an interface's own address file is read.
TEST_F(IpcDispatchTest, MacAddressOnlyForInterfaceNames) {
  h_.board().WriteFile("/sys/class/net/wlan0/address", "00:11:22:33:44:55\n");
  h_.board().WriteFile("/sys/class/net/a.b_c-1/address", "aa:bb:cc:dd:ee:ff\n");
  h_.board().WriteFile("/sys/class/net/abcdefghijklmno/address", "01:02:03:04:05:06\n");
  // These two files lie where a name with ".." would lead. The name ".." gives
  // /sys/class/net/../address, which is /sys/class/address, and "../.." ends at /sys/address. If a
  // name were used unchecked, "leak" would come back as the address.
  h_.board().WriteFile("/sys/class/address", "leak\n");
  h_.board().WriteFile("/sys/address", "leak\n");
  // Allowed are letters, digits, dots, hyphens and underscores in the rows here, up to 15
  // characters, the longest interface name on Linux. The names "." and "..", a slash, a space, a
  // newline, an empty name and 16 characters give no address.
  struct Case {
    const char* name;
    const char* mac;
  } cases[] = {
      {"wlan0", "00:11:22:33:44:55"},
      {"a.b_c-1", "aa:bb:cc:dd:ee:ff"},
      {"abcdefghijklmno", "01:02:03:04:05:06"},  // 15 characters
      {"abcdefghijklmnop", ""},                  // 16
      {"", ""},
      {"..", ""},
      {".", ""},
      {"../..", ""},
      {"wlan0/../..", ""},
      {"wlan 0", ""},
      {"wlan0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char out[32];
    // Filled with a mark, so the check below can tell that the whole buffer was written, also when
    // the name is refused and the text comes out empty.
    memset(out, 'x', sizeof(out));
    EXPECT_EQ(AppWifiGetMacAddress(out, sizeof(out), c.name), c.mac[0] ? 1 : 0);
    EXPECT_EQ(FieldText(out), c.mac);
    EXPECT_EQ(Bytes(out, 32).find('x'), std::string::npos);
    // The same through the phone's answer (whose field holds 15 characters).
    if (strlen(c.name) >= sizeof(StreamInfo::interface)) continue;
    StreamInfo s = WifiStream();
    SetFieldText(s.interface, c.name);
    // LIVEVIEW_START is used because it stores the record whole and sends nothing to the recorder.
    // It does post, so the posts are taken at the end of the turn.
    Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_START, s));
    Dispatch(Message(IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION));
    DeviceInfoRecord r;
    IpcGetRecord(One(IPC_MSG_TYPE_HTTP), &r);
    EXPECT_EQ(FieldText(r.macaddress), c.mac);
    h_.TakePosts();
  }
  // An interface without an address file leaves the text as it was.
  char out[32] = "kept";
  // The name itself is allowed and only its file is missing. That returns 0 like a refused name,
  // but does not clear the buffer.
  EXPECT_EQ(AppWifiGetMacAddress(out, sizeof(out), "eth1"), 0);
  EXPECT_STREQ(out, "kept");
  // A name that fills its field (no NUL) is no name.
  StreamInfo s = WifiStream();
  memset(s.interface, 'a', sizeof(s.interface));
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_START, s));
  Dispatch(Message(IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION));
  DeviceInfoRecord r;
  IpcGetRecord(One(IPC_MSG_TYPE_HTTP), &r);
  EXPECT_EQ(FieldText(r.macaddress), "");
}

TEST_F(IpcDispatchTest, DeviceStatusAnswer) {
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_INFO, WifiStream()));
  h_.TakeIpc(IPC_MSG_TYPE_ROADREC);
  ROADCTL_INFO& info = h_.Info();
  info.bootCounter[0] = 7;
  info.recordStatus = 1;
  info.gpsState = 2;
  // Voltage and acceleration go out as whole hundredths: 12.5 becomes 1250 and -1.5 becomes -150.
  // The temperature is sent unscaled. The fractions chosen here are exact in binary, so no
  // rounding blurs the results.
  info.voltage = 12.5f;
  info.temperature = 41;
  info.gX = 0.25f;
  info.gY = -1.5f;
  info.gZ = 1.03125f;
  info.setupHelperAngle = -3;
  info.recordMode = 1;
  h_.Calls().Answer("DeviceDrvRearsConnect", 1);
  ctltest::SetCyclopsVersionText("6.1.2");
  h_.ClearLog();
  Dispatch(Message(IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS));
  IPC_MESSAGE m = One(IPC_MSG_TYPE_HTTP);
  EXPECT_EQ(m.id, IPC_MSG_ID_HTTP_DEVICE_STATUS);
  ASSERT_EQ(m.size, 108);
  DeviceStatusRecord r;
  memcpy(&r, m.data, sizeof(r));
  EXPECT_EQ(r.bootCounter, 7);
  EXPECT_EQ(r.recmode, 1);
  EXPECT_EQ(r.gpsstatus, 2);
  EXPECT_EQ(r.voltage, 1250);
  EXPECT_EQ(r.temperature, 41);
  EXPECT_EQ(r.g_sensor_x, 25);
  EXPECT_EQ(r.g_sensor_y, -150);
  // The fraction is dropped, not rounded.
  EXPECT_EQ(r.g_sensor_z, 103);  // 103.125, cut
  EXPECT_EQ(r.rearcam, 1);
  EXPECT_EQ(r.degree, -3);
  EXPECT_EQ(FieldText(r.speedcamver), "6.1.2");
  EXPECT_EQ(FieldText(r.ssid), "\"ROVA_AP\"");
  EXPECT_EQ(r.drivemode, 1);
  EXPECT_NE(h_.Log().find("Get Status gps(2) volt(1250) temp(41) rear(1) ongps(6.1.2) degree(-3) "
                          "ssid(\"ROVA_AP\") drivemode(1)\n"),
            std::string::npos)
      << h_.Log();
  // Drive mode, and values that are no numbers.
  info.recordMode = 0;
  info.voltage = NAN;
  // Converting a float that does not fit an integer is undefined in C++, so such values need a
  // rule before the cast. NaN and infinity are sent as 0, while the finite but huge 1e30 is held
  // at the largest integer.
  info.gX = -INFINITY;
  info.gY = 1e30f;
  Dispatch(Message(IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS));
  IpcGetRecord(One(IPC_MSG_TYPE_HTTP), &r);
  EXPECT_EQ(r.drivemode, 0);
  EXPECT_EQ(r.voltage, 0);
  EXPECT_EQ(r.g_sensor_x, 0);
  EXPECT_EQ(r.g_sensor_y, INT32_MAX);
}

TEST_F(IpcDispatchTest, LdwsLineGetAnswersTheFrontPictureAndTheStoredLines) {
  SetFront(1920, 1080);
  SetAdasHorizonValue(500);
  Dispatch(Message(IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_GET));
  IPC_MESSAGE m = One(IPC_MSG_TYPE_HTTP);
  EXPECT_EQ(m.id, IPC_MSG_ID_HTTP_LDWS_CALIBRATION);
  ASSERT_EQ(m.size, 20);
  // Only the horizon is set in this test. The other two are asked for, so the test does not depend
  // on their start values.
  const int32_t bonnet = GetAdasBonnetValue(), center = GetAdasCenterValue();
  EXPECT_EQ(IpcGetInt(m, 0), 1920);
  EXPECT_EQ(IpcGetInt(m, 1), 1080);
  EXPECT_EQ(IpcGetInt(m, 2), 500);
  EXPECT_EQ(IpcGetInt(m, 3), bonnet);
  EXPECT_EQ(IpcGetInt(m, 4), center);
  EXPECT_NE(h_.Log().find("Get LDWS 1920 x 1080:  500, " + std::to_string(bonnet) + ", " + std::to_string(center) +
                          "\n"),
            std::string::npos);
}

// Every row posts the update and gets its answer, even if none of its values was stored. The phone
// is therefore not told that a value was refused.
TEST_F(IpcDispatchTest, LdwsLineSetStoresWhatFitsAndAlwaysAnswers) {
  SetFront(1920, 1080);
  // Each line is judged by itself, and a refused one keeps its old value, so the rows depend on
  // their order. A horizon of 1081 in a picture 1080 high leaves the 500 of the first row, while
  // bonnet and centre of the same message are stored. The edges themselves are allowed. The last 0
  // for the centre comes from the row of zeros.
  struct Case {
    const char* what;
    LdwsCalibration in;
    int32_t horizon, bonnet, center;  // stored afterwards
  } cases[] = {
      {"all fit", {1920, 1080, 500, 900, 960}, 500, 900, 960},
      {"horizon below the picture", {1920, 1080, 1081, 700, 1000}, 500, 700, 1000},
      {"at the edges", {1920, 1080, 1080, 1080, 1920}, 1080, 1080, 1920},
      {"zero", {0, 0, 0, 0, 0}, 0, 0, 0},
      {"centre too far right", {1920, 1080, 10, 20, 1921}, 10, 20, 0},
      {"negative", {1920, 1080, -1, -20, -5}, 10, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h_.ClearLog();
    Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_SET, c.in));
    EXPECT_EQ(GetAdasHorizonValue(), c.horizon);
    EXPECT_EQ(GetAdasBonnetValue(), c.bonnet);
    EXPECT_EQ(GetAdasCenterValue(), c.center);
    EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{APP_MSG_ID_UI_NETWORK_ADAS_SET_UPDATE, 0, 0, false}}));
    h_.TakePosts();
    IPC_MESSAGE m = One(IPC_MSG_TYPE_HTTP);
    EXPECT_EQ(m.id, IPC_MSG_ID_HTTP_DONE);
    // The answer is a bare acknowledgement without data.
    EXPECT_EQ(m.size, 0);
    char line[96];
    snprintf(line, sizeof(line), "Set LDWS %d x %d:  %d, %d, %d\n", c.in.width, c.in.height, c.in.horizon,
             c.in.bonnet, c.in.center);
    // The line shows the values as they were received, including those that were not stored.
    EXPECT_NE(h_.Log().find(line), std::string::npos) << h_.Log();
  }
}

TEST_F(IpcDispatchTest, BookmarkAndTrackAreForwardedToTheRecorder) {
  BookmarkRecord b;
  memset(&b, 0, sizeof(b));
  // The reserved fields get values too, because the record must reach the recorder byte for byte
  // and not just with the fields that are logged.
  memset(b.reserved0, 0x61, 16);
  b.channel = 1;
  b.index = 2;
  b.reserved136 = 9;
  b.offset = 3;
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_BOOKMARK_START, b));
  IPC_MESSAGE m = One(IPC_MSG_TYPE_ROADREC);
  EXPECT_EQ(m.id, IPC_MSG_ID_ROADREC_NETWORK_BOOKMARK);
  ASSERT_EQ(m.size, 144);
  EXPECT_EQ(Bytes(m.data, 144), Bytes(&b, sizeof(b)));
  EXPECT_NE(h_.Log().find("Bookmark channel:1, index:2, offset:3\n"), std::string::npos);

  // Of the two integers only the first is forwarded, so the recorder gets 4 bytes with the value
  // 3.
  Dispatch(Message(IPC_MSG_ID_ROADCTL_NETWORK_VOD_CHANGEVTRACK, {3, 99}));
  m = One(IPC_MSG_TYPE_ROADREC);
  EXPECT_EQ(m.id, IPC_MSG_ID_ROADREC_NETWORK_VOD_CHANGEVTRACK);
  EXPECT_EQ(m.size, 4);
  EXPECT_EQ(IpcGetInt(m, 0), 3);
  EXPECT_TRUE(h_.Queued().empty());
}

TEST_F(IpcDispatchTest, CredentialsAreForwardedToTheWifiProcess) {
  NETDEVICE_NETCONFIG c;
  memset(&c, 0, sizeof(c));
  SetFieldText(c.ssid, "MyAP");
  SetFieldText(c.password, "password123");
  // Raised so that the more detailed lines are written as well. The password must not be in any of
  // them, but the SSID is expected.
  h_.SetLogLevel(3);
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_SET_NETCONFIGURATION, c));
  IPC_MESSAGE m = One(IPC_MSG_TYPE_CONNECT);
  EXPECT_EQ(m.id, IPC_MSG_ID_ROADLINK_CONNECT_RECONFIG);
  ASSERT_EQ(m.size, 96);
  EXPECT_EQ(Bytes(m.data, 96), Bytes(&c, sizeof(c)));
  EXPECT_NE(h_.Log().find("MyAP"), std::string::npos);
  EXPECT_EQ(h_.Log().find("password123"), std::string::npos);
  // The same size, at most 96 bytes.
  std::vector<uint8_t> big(800, 0x41);
  // A short record is forwarded at its own size and not filled up with zeros: 40 bytes stay 40,
  // while 800 are cut to 96.
  Dispatch(Data(IPC_MSG_ID_ROADCTL_NETWORK_SET_NETCONFIGURATION, big.data(), 40));
  EXPECT_EQ(One(IPC_MSG_TYPE_CONNECT).size, 40);
  Dispatch(Data(IPC_MSG_ID_ROADCTL_NETWORK_SET_NETCONFIGURATION, big.data(), 800));
  EXPECT_EQ(One(IPC_MSG_TYPE_CONNECT).size, 96);
  // Nothing to forward.
  h_.ClearLog();
  Dispatch(Message(IPC_MSG_ID_ROADCTL_NETWORK_SET_NETCONFIGURATION));
  EXPECT_TRUE(NothingSent());
  EXPECT_NE(h_.Log().find("[ERROR] "), std::string::npos);
}

// The two backdoor messages switch a flag in the controller's state. SET_INFORMATION writes the
// name to the log without the password, and none of the three posts or sends anything.
TEST_F(IpcDispatchTest, BackdoorAndSetInformation) {
  Dispatch(Message(IPC_MSG_ID_ROADCTL_BACKDOOR_ENTER));
  EXPECT_EQ(h_.Info().backdoor, 1);
  Dispatch(Message(IPC_MSG_ID_ROADCTL_BACKDOOR_EXIT));
  EXPECT_EQ(h_.Info().backdoor, 0);
  DeviceInfoRecord r;
  memset(&r, 0, sizeof(r));
  SetFieldText(r.name, "phone");
  SetFieldText(r.netpasswd, "hidden-pass");
  Dispatch(Record(IPC_MSG_ID_ROADCTL_NETWORK_SET_INFORMATION, r));
  EXPECT_NE(h_.Log().find("phone"), std::string::npos);
  EXPECT_EQ(h_.Log().find("hidden-pass"), std::string::npos);
  EXPECT_TRUE(h_.Queued().empty());
  EXPECT_TRUE(NothingSent());
}

// ---- The thread ----

TEST_F(IpcDispatchTest, ThreadHandlesEveryMessageInTurn) {
  // The lines searched for below are written from level 2 on.
  h_.SetLogLevel(2);
  AppStart();
  IPC_MESSAGE in[] = {Message(1300), Message(IPC_MSG_ID_ROADCTL_LCD_ON), Message(1114),
                      Message(IPC_MSG_ID_ROADCTL_SD_FORMAT_NOTI, {1})};
  for (const IPC_MESSAGE& m : in) ASSERT_EQ(IPCMessageSend(m), 1);
  // Waits for the line of the last message. The thread takes the messages in turn, so the three
  // before it are done by then.
  ASSERT_TRUE(ctltest::WaitFor(
      [&] { return h_.Log().find("app ipc msg : IPC_MSG_ID_ROADCTL_SD_FORMAT_NOTI(1)\n") != std::string::npos; }));
  // The thread ends after the message it is handling.
  AppDestroy(1);
  // Checked after AppDestroy and not right after the wait, because the line in the log alone does
  // not prove that the last post is already in the queue.
  EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{APP_MSG_ID_UI_LCD_ON, 0, 0, false},
                                              {APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI, 1, 0, false}}));
  std::vector<std::string> lines = ctltest::Lines(h_.Log());
  int run = ctltest::FindLine(lines, "[APP] run IPC App Thread");
  int unknown = ctltest::FindLine(lines, "[APP] app ipc msg : Unknown msg - 1300");
  int lcd = ctltest::FindLine(lines, "[APP] app ipc msg : IPC_MSG_ID_ROADCTL_LCD_ON");
  int stop = ctltest::FindLine(lines, "[APP] stop IPC App Thread");
  // A missing start line would make the comparisons below meaningless. From here each position
  // must be greater than the one before, which proves both that the line is there and that the
  // order is right.
  ASSERT_GE(run, 0);
  EXPECT_GT(unknown, run);
  EXPECT_GT(lcd, unknown);
  EXPECT_GT(stop, lcd);
}

}  // namespace

// The controller's senders and posts: what each puts into its message.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "common/field_text.h"
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/records.h"
#include "drivers/gps/gps.h"
#include "drivers/sdcard/sdcard.h"
#include "roadctl/app_send.h"
#include "drivers/manager/device_drv.h"

namespace {

using ctltest::AppHarness;
using ctltest::Posted;

// Calls the controller's senders and compares what arrives, byte for byte, with what they were
// given. There are two routes: IPC messages, which hold their data inside a fixed 800-byte area
// and go to another program's queue, and posts to the controller's own threads, which carry two
// parameters and an optional payload. Where a sender reports a result, 1 stands for sent and 0 for
// refused, except for the user data callback, which gives 0 in both cases. Taking messages from
// the harness removes them, so a test can first take what it expects and then check that nothing
// else is waiting.
std::string Bytes(const void* data, size_t n) { return std::string(static_cast<const char*>(data), n); }

// The data of a message beyond its size is zero.
bool TailIsZero(const IPC_MESSAGE& m) {
  // A negative size is treated as 0, so the loop never indexes before the data and the whole area
  // has to be zero.
  for (int i = m.size < 0 ? 0 : m.size; i < IPC_MESSAGE_DATA_SIZE; ++i)
    if (m.data[i]) return false;
  return true;
}

// The bytes repeat every 37 positions, which makes data shifted by a few bytes visible. With seed
// 'a' the values run from 97 to 133 before the cast, so none is zero and a lost byte cannot pass
// for the message's zero fill.
std::string Pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 37);
  return s;
}

class SendTest : public ::testing::Test {
 protected:
  void SetUp() override { h_.SetLogLevel(3); }

  // The one message on that queue.
  IPC_MESSAGE One(int32_t type) {
    // A count other than one is recorded as a failure, but the test goes on, because ASSERT cannot
    // be used in a function that returns a value. With no message a blank one is returned, so that
    // the caller's checks fail instead of an empty vector being indexed.
    std::vector<IPC_MESSAGE> got = h_.TakeIpc(type);
    EXPECT_EQ(got.size(), 1u) << "queue " << type;
    if (got.empty()) return IpcMake(0, 0);
    EXPECT_EQ(got[0].type, type);
    EXPECT_TRUE(TailIsZero(got[0])) << "id " << got[0].id;
    return got[0];
  }
  // Looking at the IPC queues also takes what is found there, so call this only after the expected
  // messages have been read.
  bool Nothing() {
    for (int32_t type : kIpcQueueTypes)
      if (!h_.TakeIpc(type).empty()) return false;
    return h_.Queued().empty() && h_.Queued(APP_MSG_TYPE_ADAS).empty();
  }

  AppHarness h_;
};

TEST_F(SendTest, RecordCommandCarriesTheWholeRecord) {
  SetFieldText(h_.Record().version, "9.87");
  h_.Record().resolution.captureWidth[0] = 1920;
  EXPECT_EQ(AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_START), 1);
  IPC_MESSAGE m = One(IPC_MSG_TYPE_ROADREC);
  EXPECT_EQ(m.id, IPC_MSG_ID_ROADREC_ENCODING_START);
  // An ASSERT, since the next line compares a fixed 772 bytes and means nothing for a message of
  // another size.
  ASSERT_EQ(m.size, 772);
  EXPECT_EQ(Bytes(m.data, 772), Bytes(&h_.Record(), 772));
  EXPECT_NE(h_.Log().find("IPC_MSG_TYPE_ROADREC - command:4001, type:4000, id:4001, size:772\n"), std::string::npos);
}

struct DataCase {
  const char* what;
  // One signature for all rows; senders with another argument order or an extra argument are
  // adapted by UserData and Streaming below.
  int (*send)(int32_t id, int size, const void* data);
  int32_t type;
  int32_t id;
  int length;
  // False passes a null pointer while the length stays as given, which tests a size that promises
  // data that is not there.
  bool with_data;
  int result;
  int size;  // the size sent (when result is 1)
};

int UserData(int32_t id, int size, const void* data) { return AppRecordIPCUserDataCommand(id, data, size); }
int Streaming(int32_t id, int size, const void* data) {
  // Integer division turns the id into its queue type: 7005 / 1000 * 1000 = 7000, and 8001 gives
  // 8000.
  return AppRecordIPCStreamingInfoCommand(id / 1000 * 1000, id, size, data);
}

// Every data sender: the bytes it is given, within the 800 bytes of a message.
TEST_F(SendTest, DataSendersCopyTheirBytes) {
  // The limits are tested on both sides: 800 bytes pass, 801 and negative lengths are refused. A
  // null pointer with a length is handled in two ways: user data is refused (0), while the
  // streaming and connect senders still send, with the size set to 0.
  const DataCase cases[] = {
      {"user data", UserData, 4000, 4042, 338, true, 1, 338},
      {"script", UserData, 4000, 4062, 128, true, 1, 128},
      {"one value", UserData, 4000, 4052, 4, true, 1, 4},
      {"user data of 800", UserData, 4000, 4042, 800, true, 1, 800},
      {"user data too long", UserData, 4000, 4042, 801, true, 0, 0},
      {"user data without data", UserData, 4000, 4052, 4, false, 0, 0},
      {"user data negative", UserData, 4000, 4052, -4, true, 0, 0},
      {"live stop without data", Streaming, 8000, 8001, 0, false, 1, 0},
      {"done, size but no data", Streaming, 7000, 7005, 5, false, 1, 0},
      {"device information", Streaming, 7000, 7001, 340, true, 1, 340},
      {"mailbox too long", Streaming, 7000, 7001, 801, true, 0, 0},
      {"mailbox negative", Streaming, 7000, 7001, -1, true, 0, 0},
      {"credentials", AppConnectIPCDataCommand, 9000, 9003, 96, true, 1, 96},
      {"connect start", AppConnectIPCDataCommand, 9000, 9001, 0, false, 1, 0},
      {"connect without data", AppConnectIPCDataCommand, 9000, 9002, 10, false, 1, 0},
      {"connect too long", AppConnectIPCDataCommand, 9000, 9003, 900, true, 0, 0},
      {"file transfer data", AppWifiIPCDataCommand, 5000, 5001, 3, true, 1, 3},
      {"file transfer too long", AppWifiIPCDataCommand, 5000, 5001, 801, true, 0, 0},
  };
  // As long as the largest length in the table, 900, so a sender that did copy too much would
  // still read valid memory.
  const std::string data = Pattern(900, 'a');
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each row, so that a "refused" found below comes from this row's call.
    h_.ClearLog();
    EXPECT_EQ(c.send(c.id, c.length, c.with_data ? data.data() : nullptr), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(Nothing());
      EXPECT_NE(h_.Log().find("refused"), std::string::npos);
      continue;
    }
    IPC_MESSAGE m = One(c.type);
    EXPECT_EQ(m.id, c.id);
    ASSERT_EQ(m.size, c.size);
    // The size sent is used here, not the length asked for, so the rows with a size but no data
    // compare two empty strings.
    EXPECT_EQ(Bytes(m.data, c.size), data.substr(0, c.size));
  }
}

TEST_F(SendTest, StreamInfoSendsTheStoredParameters) {
  {
    // The inner block releases the lock before the sender is called. The sender takes the same
    // mutex, which is not recursive, so holding it across the call would block the test for good.
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    SetFieldText(AppGetStreamInfo()->ip, "224.1.1.1");
    AppGetStreamInfo()->port = 9010;
  }
  EXPECT_EQ(AppRecordIPCStreamInfoCommand(), 1);
  IPC_MESSAGE m = One(IPC_MSG_TYPE_ROADREC);
  EXPECT_EQ(m.id, IPC_MSG_ID_ROADREC_NETWORK_STREAM_INFO);
  ASSERT_EQ(m.size, 480);
  EXPECT_EQ(Bytes(m.data, 480), Bytes(AppGetStreamInfo(), 480));
}

TEST_F(SendTest, PlayerCommandIsBare) {
  EXPECT_EQ(AppPlayerIPCCommand(IPC_MSG_ID_ROADPLAY_STOP), 1);
  IPC_MESSAGE m = One(IPC_MSG_TYPE_ROADPLAY);
  EXPECT_EQ(m.id, IPC_MSG_ID_ROADPLAY_STOP);
  // Only the id travels; unlike the recorder's commands, no record is attached.
  EXPECT_EQ(m.size, 0);
  EXPECT_NE(h_.Log().find("IPC_MSG_TYPE_ROADPLAY - 3008\n"), std::string::npos);
}

TEST_F(SendTest, FileRequestCarriesTypeAndNameWithoutItsNul) {
  EXPECT_EQ(AppWifiIPCFileCommand(5001, 2, "/mnt/mmc/Event/a.avi"), 1);
  IPC_MESSAGE m = One(IPC_MSG_TYPE_WIFI);
  // 4 bytes of file type plus the 20 characters of the name. The NUL is not counted; the check of
  // 21 bytes below finds it in the zero fill behind the data.
  EXPECT_EQ(m.size, 4 + 20);
  EXPECT_EQ(IpcGetInt(m, 0), 2);
  EXPECT_EQ(Bytes(m.data + 4, 21), std::string("/mnt/mmc/Event/a.avi") + '\0');
  EXPECT_NE(h_.Log().find("IPC_MSG_TYPE_WIFI - command:5001, fileType:2, filename:/mnt/mmc/Event/a.avi\n"),
            std::string::npos);
  // The longest name that keeps a NUL behind it, and one more.
  EXPECT_EQ(AppWifiIPCFileCommand(5001, 1, std::string(795, 'n').c_str()), 1);
  // 4 + 795 = 799 leaves the last of the 800 bytes as the NUL. A name of 796 would fill the area
  // completely and is refused, as is a null name.
  EXPECT_EQ(One(IPC_MSG_TYPE_WIFI).size, 799);
  EXPECT_EQ(AppWifiIPCFileCommand(5001, 1, std::string(796, 'n').c_str()), 0);
  EXPECT_EQ(AppWifiIPCFileCommand(5001, 1, nullptr), 0);
  EXPECT_TRUE(Nothing());
}

TEST_F(SendTest, RecordPostsCarryACopy) {
  SDCARD_MASSAGE sd{1, 30436, -1, 0};
  GPS_GPRMC fix;
  // Every byte gets the same non-zero value, so the 65 bytes can be checked without naming a
  // field.
  memset(&fix, 0x5a, sizeof(fix));
  SPEEDCAM_INFO camera{3, 80, 45, 0, 300};
  EXPECT_EQ(AppUiSDStatusCommand(APP_MSG_ID_UI_SD_STATUS, sd), 1);
  EXPECT_EQ(AppUiGpsRMCCommand(APP_MSG_ID_UI_GPS_TIME_SYNC, fix), 1);
  EXPECT_EQ(AppUiSpeedCamCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW, camera), 1);
  // The caller's records may change at once.
  sd.sd1Status = 0;
  memset(&fix, 0, sizeof(fix));
  camera.limit = 0;
  std::vector<SYSTEM_MESSAGE> posts = h_.TakePosts();
  ASSERT_EQ(posts.size(), 3u);
  // The expected values are written out again, because the originals have just been changed; a
  // post that merely pointed to them would now show the new values.
  const SDCARD_MASSAGE sd_sent{1, 30436, -1, 0};
  const SPEEDCAM_INFO camera_sent{3, 80, 45, 0, 300};
  EXPECT_EQ(posts[0].id, 205);
  // For a post with a payload, param2 is the payload's length in bytes: 16 for the card record, 65
  // for the fix and 20 for the camera. param1 stays 0 in all three.
  EXPECT_EQ(posts[0].param2, 16);
  EXPECT_EQ(Bytes(posts[0].payload, 16), Bytes(&sd_sent, 16));
  EXPECT_EQ(posts[1].id, 244);
  EXPECT_EQ(posts[1].param2, 65);
  EXPECT_EQ(Bytes(posts[1].payload, 65), std::string(65, '\x5a'));
  EXPECT_EQ(posts[2].id, 246);
  EXPECT_EQ(posts[2].param2, 20);
  EXPECT_EQ(Bytes(posts[2].payload, 20), Bytes(&camera_sent, 20));
  for (const SYSTEM_MESSAGE& p : posts) EXPECT_EQ(p.param1, 0);
  // The second card's -1 is logged in hexadecimal, hence ffffffff.
  EXPECT_NE(h_.Log().find("APP_MSG_TYPE_UI sd status - 205, sd1:1, sd2:ffffffff\n"), std::string::npos);
}

// param2 counts the characters without the NUL, yet the payload includes it: "a.avi" gives 5, and
// 6 bytes can be read. A null name is no error; the post goes out with length 0 and no payload.
TEST_F(SendTest, NamePostsCarryTheNameAndItsNul) {
  EXPECT_EQ(AppUiRecDoneCommand(APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED, nullptr), 1);
  EXPECT_EQ(AppUiRecDoneCommand(APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED, "a.avi"), 1);
  EXPECT_EQ(AppUiFirmUpCommand(APP_MSG_ID_UI_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE, "TZ84_FW.bin"), 1);
  std::vector<SYSTEM_MESSAGE> posts = h_.TakePosts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].param2, 0);
  EXPECT_EQ(posts[0].payload, nullptr);
  EXPECT_EQ(posts[1].param2, 5);
  EXPECT_EQ(Bytes(posts[1].payload, 6), std::string("a.avi") + '\0');
  EXPECT_EQ(posts[2].id, 437);
  EXPECT_EQ(posts[2].param2, 11);
  EXPECT_EQ(Bytes(posts[2].payload, 12), std::string("TZ84_FW.bin") + '\0');
  EXPECT_NE(h_.Log().find("APP_MSG_TYPE_UI RecDone:373, filename:a.avi\n"), std::string::npos);
  EXPECT_NE(h_.Log().find("APP_MSG_TYPE_UI Firm Up:437, filename:TZ84_FW.bin\n"), std::string::npos);
}

TEST_F(SendTest, NetConfigPostIsOneByteLongerThanTheRecord) {
  NETDEVICE_CONFIG config;
  // Filled with 0xff so that the zero byte added behind the 264 bytes of the record stands out.
  // param2 still says 264, and that extra byte is not counted.
  memset(&config, 0xff, sizeof(config));
  EXPECT_EQ(AppUiNetConfigCommand(APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_STOP, &config), 1);
  EXPECT_EQ(AppUiNetConfigCommand(APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_STOP, nullptr), 1);
  std::vector<SYSTEM_MESSAGE> posts = h_.TakePosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].param2, 264);
  EXPECT_EQ(Bytes(posts[0].payload, 265), std::string(264, '\xff') + '\0');
  EXPECT_EQ(posts[1].param2, 0);
  EXPECT_EQ(posts[1].payload, nullptr);
}

TEST_F(SendTest, AdasPostsGoToTheAdasThread) {
  EXPECT_EQ(AppAdasCommand(1003), 1);
  EXPECT_EQ(AppAdasParamCommand(1001, 5), 1);
  EXPECT_EQ(AppAdas2ParamCommand(1001, 3, 4), 1);
  // The posts must be missing from the default queue as well as present, in call order, in the
  // ADAS one. Parameters that a sender does not take arrive as 0.
  EXPECT_TRUE(h_.Queued().empty());
  EXPECT_EQ(h_.Queued(APP_MSG_TYPE_ADAS),
            (std::vector<Posted>{{1003, 0, 0, false}, {1001, 5, 0, false}, {1001, 3, 4, false}}));
  EXPECT_NE(h_.Log().find("APP_MSG_TYPE_ADAS - 1001, parameter1:3, parameter2:4\n"), std::string::npos);
}

TEST_F(SendTest, UserDataWaitsForTheRecordersFirstReport) {
  UserDataRecord data;
  memset(&data, 0x11, sizeof(data));
  h_.Record().recordStatus = -1;
  // The callback returns 0 whether it sends or not, so only the queue shows the difference.
  EXPECT_EQ(AppRecordUserDataCallBack(&data, sizeof(data)), 0);
  EXPECT_TRUE(Nothing());
  // Any report will do: user data is sent with status 0 as well as 1, and only the initial -1
  // holds it back.
  for (int32_t status : {0, 1}) {
    h_.Record().recordStatus = status;
    EXPECT_EQ(AppRecordUserDataCallBack(&data, sizeof(data)), 0);
    IPC_MESSAGE m = One(IPC_MSG_TYPE_ROADREC);
    EXPECT_EQ(m.id, IPC_MSG_ID_ROADREC_ENCODING_USERDATA_UPDATE);
    ASSERT_EQ(m.size, 338);
    EXPECT_EQ(Bytes(m.data, 338), Bytes(&data, 338));
  }
}

TEST_F(SendTest, GsensorEventStartSetsTheLedThenSends) {
  EXPECT_EQ(AppRecordGsensorEventStart(), 1);
  // Comparing the whole list also rules out a second mode change.
  EXPECT_EQ(h_.LedModes(), std::vector<int>{8});
  IPC_MESSAGE m = One(IPC_MSG_TYPE_ROADREC);
  EXPECT_EQ(m.id, IPC_MSG_ID_ROADREC_ENCODING_GSENSOR);
  EXPECT_EQ(m.size, 772);
  // Without the LED driver the command still goes out.
  ledDrv = nullptr;
  EXPECT_EQ(AppRecordGsensorEventStart(), 1);
  EXPECT_EQ(One(IPC_MSG_TYPE_ROADREC).id, IPC_MSG_ID_ROADREC_ENCODING_GSENSOR);
}

// These functions give no result, so the proof is that all queues stay empty after the calls. A
// null sensitivity record must be accepted too.
TEST_F(SendTest, GuiNotificationsSendNothing) {
  GPS_SENSITIVITY sense{};
  SPEEDCAM_INFO camera{};
  AppGuiIPCNotificationCommand(2006);
  AppGuiIPCNotificationParamCommand(2006, 1);
  AppGuiIPCCommand(2030);
  AppGuiIPCParamCommand(2030, 1);
  AppGuiIPC2ParamsCommand(2030, 1, 2);
  AppGuiIPCGPSSenseParamCommand(2040, &sense);
  AppGuiIPCGPSSenseParamCommand(2040, nullptr);
  AppGuiSpeedCamIPCCommand(2041, camera);
  EXPECT_TRUE(Nothing());
}

// The record and the stream parameters are copied for sending under their
// lock only.
TEST_F(SendTest, RecordCopiesWaitForTheLock) {
  // Plain function pointers, so the lambda may capture nothing; it is there only to supply the id
  // that AppRecordIPCCommand needs.
  int (*const senders[])() = {[] { return AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_START); },
                              AppRecordIPCStreamInfoCommand, AppRecordGsensorEventStart};
  for (int (*send)() : senders) {
    std::atomic<bool> done{false};
    // Taken before the thread starts; otherwise the sender could copy the record and finish before
    // the lock is held.
    std::unique_lock<std::mutex> lock(AppRecordInfoMutex());
    std::thread sender([&] {
      send();
      done = true;
    });
    // Gives a sender that ignores the lock time to finish and be noticed. One that waits cannot
    // finish however long this takes, so a slow machine causes no false failure.
    usleep(50 * 1000);
    // EXPECT rather than ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the whole program.
    EXPECT_FALSE(done.load());
    // Has to come before the join, which would otherwise wait forever for a sender that is itself
    // waiting for this lock.
    lock.unlock();
    sender.join();
    EXPECT_TRUE(done.load());
    // Exactly one message per sender; taking it also empties the queue for the next round.
    EXPECT_EQ(h_.TakeIpc(IPC_MSG_TYPE_ROADREC).size(), 1u);
  }
}

}  // namespace

/*
 * Checks what the bridge does with the messages of queue 4000, one at a time through the fixture's
 * Run. Each test builds a message, dispatches it and looks at the posts, the log lines, the
 * messages to other queues, the calls that reached the fakes and the stored copies of the records.
 * Records are mostly compared whole, byte by byte, so a field changed by mistake fails a test just
 * as a missing change does. The last test leaves Run aside and dispatches directly while a second
 * thread reads the copies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <map>
#include <set>
#include <string>

#include "bridge_fixture.h"
#include "common/field_text.h"
#include "common/ipc_ids.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"

namespace {

// The record message each id of queue 4000 posts; ids not named post nothing.
const std::map<int, int> kPosts = {
    {4001, 201}, {4002, 202}, {4003, 203}, {4004, 204}, {4005, 205}, {4006, 206}, {4007, 207}, {4008, 208},
    {4009, 209}, {4010, 210}, {4011, 211}, {4012, 212}, {4013, 213}, {4014, 214}, {4015, 215}, {4016, 216},
    {4017, 217}, {4018, 218}, {4019, 219}, {4020, 220}, {4021, 221}, {4022, 222}, {4023, 223}, {4024, 224},
    {4025, 225}, {4026, 226}, {4027, 227}, {4028, 228}, {4029, 229}, {4030, 230}, {4031, 232}, {4032, 233},
    {4033, 234}, {4034, 235}, {4035, 237}, {4036, 238}, {4037, 239}, {4038, 240}, {4039, 241}, {4044, 245},
    {4045, 246}, {4046, 247}, {4047, 248}, {4048, 249}, {4049, 250}, {4050, 251}, {4053, 252}, {4054, 254},
    {4059, 255},
};
// Ids between 4001 and 4065 that must be reported as unknown. An id in neither table, such as 4042
// or 4057, is handled but posts nothing, so a new id needs an entry only where it posts or is
// unknown.
const std::set<int> kUnknown = {4040, 4041, 4051, 4060, 4063, 4065};

std::string UnknownLine(long id) { return "[RECORD] Record ipc msg : Unknown msg : " + std::to_string(id); }

// Walks every id with the same record, even those that expect another type, because only the post
// and the unknown line matter here. Only 4053 carries a payload, the 136 bytes of its file record.
TEST_F(BridgeTest, EveryIdPostsItsRecordMessage) {
  const ROADREC_INFO info = SampleInfo();
  for (int id = 4001; id <= 4065; ++id) {
    BridgeResult r;
    Run(Carrying(id, info), &r);
    auto post = kPosts.find(id);
    if (post == kPosts.end()) {
      EXPECT_TRUE(r.posts.empty()) << id;
    } else {
      // This has to stop the test on failure, since the next line takes the first element.
      ASSERT_EQ(r.posts.size(), 1u) << id;
      const SYSTEM_MESSAGE& p = r.posts[0];
      EXPECT_EQ(p.type, 200) << id;
      EXPECT_EQ(p.id, post->second) << id;
      EXPECT_EQ(p.param1, 0) << id;
      EXPECT_EQ(p.param2, id == 4053 ? 136 : 0) << id;
      EXPECT_EQ(p.payload != nullptr, id == 4053) << id;
    }
    EXPECT_TRUE(r.system.empty()) << id;
    EXPECT_EQ(CountLines(r.log, UnknownLine(id)), kUnknown.count(id) ? 1 : 0) << id << "\n" << r.log;
    // An unknown id may leave its log line and nothing else.
    if (kUnknown.count(id)) {
      EXPECT_TRUE(r.toCtl.empty() && r.toStreamer.empty() && r.calls.empty()) << id;
    }
  }
}

// 4000 and 4066 are the direct neighbours of the handled range; the others lie far from it on both
// sides. The messages carry no data, so the id alone must decide.
TEST_F(BridgeTest, IdsOutsideTheQueueAreUnknown) {
  for (int id : {-1, 0, 1111, 4000, 4066, 100000}) {
    BridgeResult r;
    Run(MakeMessage(4000, id, nullptr, 0), &r);
    EXPECT_EQ(CountLines(r.log, UnknownLine(id)), 1) << id;
    EXPECT_TRUE(r.posts.empty()) << id;
  }
}

// The "ipc msg : NAME" line of each id and the level it needs.
TEST_F(BridgeTest, NameLineLevels) {
  std::map<int, int> levels;
  for (int id = 4001; id <= 4037; ++id) levels[id] = 2;
  // Overrides part of the loop above, so the order matters: 4002 to 4006 end at level 1, while
  // 4001 and 4007 stay at 2.
  for (int id = 4002; id <= 4006; ++id) levels[id] = 1;
  for (int id = 4043; id <= 4050; ++id) levels[id] = 2;
  levels[4042] = 4;
  levels[4052] = 2;
  levels[4054] = 2;
  levels[4061] = 4;
  ROADREC_INFO info = SampleInfo();
  info.userDataEnable = 0;
  for (const auto& [id, level] : levels) {
    const std::string line = std::string("[RECORD] ipc msg : ") + IpcMsgIdName(id);
    BridgeResult quiet, shown;
    // Two runs pin the level exactly. For 4042, at level 4, the line must be missing at 3 and
    // appear once at 4.
    Run(Carrying(id, info), &quiet, level - 1);
    Run(Carrying(id, info), &shown, level);
    EXPECT_EQ(CountLines(quiet.log, line), 0) << id << " below level " << level;
    EXPECT_EQ(CountLines(shown.log, line), 1) << id << " at level " << level;
  }
  // The preview pair and the bookmark have no line of their own (the post's
  // trace is at level 3).
  for (int id : {4038, 4039, 4058}) {
    BridgeResult r;
    Run(Carrying(id, info), &r, 2);
    EXPECT_EQ(r.log, "") << id;
  }
}

// A start command stores the sent record as the pending one and replaces its version with the
// recorder's own, leaving every other byte as sent.
TEST_F(BridgeTest, StartCommandsStampTheVersion) {
  for (int id : {4001, 4003, 4004, 4007}) {
    // Without the reset, the record left by the previous id could hide a command that stores
    // nothing.
    RecordResetRecords();
    const ROADREC_INFO sent = SampleInfo(id);
    BridgeResult r;
    Run(Carrying(id, sent), &r);
    ROADREC_INFO pending;
    RecordCopyPendingInfo(&pending);
    EXPECT_EQ(FieldText(pending.version), "0.20") << id;
    ROADREC_INFO expected = sent;
    // Five bytes are the text and its NUL. The rest of the old version stays behind it, so the
    // field holds "0.20", a NUL and then "build", and the byte comparison below counts on that.
    memcpy(expected.version, "0.20", 5);
    EXPECT_EQ(Bytes(&pending, sizeof pending), Bytes(&expected, sizeof expected)) << id;
    // The working copy is the record thread's to change.
    EXPECT_EQ(GetRecordInfo()->recordMode, 0) << id;
  }
}

// These ids store the record exactly as it came. The sender's "9.99-build" must survive, which is
// what sets them apart from the start commands.
TEST_F(BridgeTest, RestartCommandsCopyWithoutStamp) {
  for (int id : {4012, 4013, 4023}) {
    RecordResetRecords();
    const ROADREC_INFO sent = SampleInfo(id);
    BridgeResult r;
    Run(Carrying(id, sent), &r);
    ROADREC_INFO pending;
    RecordCopyPendingInfo(&pending);
    EXPECT_EQ(FieldText(pending.version), "9.99-build") << id;
    EXPECT_EQ(Bytes(&pending, sizeof pending), Bytes(&sent, sizeof sent)) << id;
  }
}

// The pending record is a single slot and not a queue: the later command wins, even under a
// different id. The seeds make recordMode differ between the two samples.
TEST_F(BridgeTest, ASecondStartReplacesThePendingRecord) {
  BridgeResult first, second;
  Run(Carrying(4001, SampleInfo(1)), &first);
  Run(Carrying(4003, SampleInfo(2)), &second);
  ROADREC_INFO pending;
  RecordCopyPendingInfo(&pending);
  EXPECT_EQ(pending.recordMode, SampleInfo(2).recordMode);
}

// Both ids take the whole picture-in-picture group, so a type change also brings the position and
// the front and rear parts. All other fields keep the values of the record pending before.
TEST_F(BridgeTest, PipChangesTakeOnlyThePipFields) {
  const struct {
    int id;
    const char* name;
  } cases[] = {{4033, "IPC_MSG_ID_ROADREC_ENCODING_PIP_TYPE_CHANGE"},
               {4034, "IPC_MSG_ID_ROADREC_ENCODING_PIP_POSITION_CHANGE"}};
  for (const auto& c : cases) {
    const ROADREC_INFO before = SampleInfo(1);
    // A pending record with other contents has to be in place first, or a handler that copied too
    // much could not be told from a correct one.
    RecordSetPendingInfo(before);
    const ROADREC_INFO sent = SampleInfo(2);
    BridgeResult r;
    Run(Carrying(c.id, sent), &r);
    ROADREC_INFO expected = before;
    expected.pip.pipType = sent.pip.pipType;
    expected.pip.pipPosition = sent.pip.pipPosition;
    expected.pip.front = sent.pip.front;
    for (int i = 0; i < 3; ++i) expected.pip.rear[i] = sent.pip.rear[i];
    ROADREC_INFO pending;
    RecordCopyPendingInfo(&pending);
    EXPECT_EQ(Bytes(&pending, sizeof pending), Bytes(&expected, sizeof expected)) << c.id;
    // Seed 2 gives pipType 3 + 2 = 5 and pipPosition 2 + 2 = 4.
    EXPECT_EQ(CountLines(r.log, std::string("[RECORD] ipc msg : ") + c.name + "(pipType:5,pipPosition:4)"), 1)
        << r.log;
  }
}

// Starts from seed 1 and sends seed 2, so only the microphone fields may move. The volume in the
// log line is 55 + 2 = 57.
TEST_F(BridgeTest, AudioEncoderSetTakesOnlyTheMicrophoneBytes) {
  const ROADREC_INFO before = SampleInfo(1);
  RecordSetPendingInfo(before);
  const ROADREC_INFO sent = SampleInfo(2);
  BridgeResult r;
  Run(Carrying(4037, sent), &r);
  ROADREC_INFO expected = before;
  expected.micVolume = sent.micVolume;
  expected.micMute = sent.micMute;
  ROADREC_INFO pending;
  RecordCopyPendingInfo(&pending);
  EXPECT_EQ(Bytes(&pending, sizeof pending), Bytes(&expected, sizeof expected));
  EXPECT_EQ(CountLines(r.log, "ipc msg : IPC_MSG_ID_ROADREC_ENCODING_AUDIO_ENCODER_SET(volume:57,mute:1)"), 1);
}

// The only command here that must change the working copy as well as the pending one. The two
// start from different seeds, so copying one over the other would show.
TEST_F(BridgeTest, OffReasonGoesIntoBothCopies) {
  const ROADREC_INFO working = SampleInfo(3), pendingBefore = SampleInfo(4);
  RecordSetInfo(working);
  RecordSetPendingInfo(pendingBefore);
  BridgeResult r;
  Run(Carrying(4043, SampleInfo(7)), &r);
  ROADREC_INFO a = working, b = pendingBefore, info, pending;
  // The message uses seed 7, and SampleInfo sets offReason to 9 + 7 = 16.
  a.offReason = b.offReason = 16;
  RecordCopyInfo(&info);
  RecordCopyPendingInfo(&pending);
  EXPECT_EQ(Bytes(&info, sizeof info), Bytes(&a, sizeof a));
  EXPECT_EQ(Bytes(&pending, sizeof pending), Bytes(&b, sizeof b));
  EXPECT_EQ(CountLines(r.log, "ipc msg : IPC_MSG_ID_ROADREC_ENCODING_OFFREASON_UPDATE(reason:16)"), 1);
  EXPECT_TRUE(r.posts.empty());
}

// The bytes run from 1 to 251 and then start again, so none is zero. A zero in a received copy
// therefore means that the byte was never filled.
UserDataRecord SampleUserData() {
  UserDataRecord u;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&u);
  for (size_t i = 0; i < sizeof u; ++i) bytes[i] = static_cast<unsigned char>(i % 251 + 1);
  return u;
}

// The same message is sent twice, first with the switch off and then with it on. While it is off,
// the record is logged and dropped before it reaches either the stored copy or the pipeline.
TEST_F(BridgeTest, UserDataReachesThePipelineOnlyWhileEnabled) {
  const UserDataRecord sent = SampleUserData();
  BridgeResult off;
  Run(Carrying(4042, sent), &off);
  // The fakes have to be asked before the next Run, which clears them.
  EXPECT_TRUE(FakeCallsNamed("RECORD_VVR_PutUserData").empty());
  EXPECT_EQ(CountLines(off.log, "ipc msg : IPC_MSG_ID_ROADREC_ENCODING_USERDATA_UPDATE(338)"), 1);
  EXPECT_EQ(CountLines(off.log, "User Data received. but it's disable."), 1);
  UserDataRecord copy;
  RecordCopyUserData(&copy);
  EXPECT_EQ(copy.tag, 0) << "the copy stays as it was";

  // The switch is read from the working record; the user-data message itself doesn't carry it.
  GetRecordInfo()->userDataEnable = 1;
  BridgeResult on;
  Run(Carrying(4042, sent), &on);
  auto calls = FakeCallsNamed("RECORD_VVR_PutUserData");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].bytes, Bytes(&sent, sizeof sent));
  RecordCopyUserData(&copy);
  EXPECT_EQ(Bytes(&copy, sizeof copy), Bytes(&sent, sizeof sent));
  EXPECT_TRUE(on.posts.empty());
}

// The bridge must take at most 338 bytes of user data, fill what is missing with zeros and treat a
// negative size as no data. The record is still passed on in each case, even when it is empty.
TEST_F(BridgeTest, RecordsShorterOrLongerThanTheirSize) {
  GetRecordInfo()->userDataEnable = 1;
  const UserDataRecord full = SampleUserData();
  unsigned char big[800];
  for (size_t i = 0; i < sizeof big; ++i) big[i] = static_cast<unsigned char>(0xA0 + i % 7);
  struct Case {
    int size;
    const void* data;
    size_t kept;
  } cases[] = {{100, &full, 100}, {0, nullptr, 0}, {800, big, 338}, {-4, &full, 0}, {5000, big, 338}};
  for (const Case& c : cases) {
    // MakeMessage is given no more than the 800 bytes that the buffer holds. The claimed size is
    // written afterwards, so a message can say 5000 without the test reading past its own array.
    IPC_MESSAGE m = MakeMessage(4000, 4042, c.data, c.size > 800 ? 800 : c.size);
    m.size = c.size;
    BridgeResult r;
    Run(m, &r);
    auto calls = FakeCallsNamed("RECORD_VVR_PutUserData");
    ASSERT_EQ(calls.size(), 1u) << c.size;
    // Size 100 expects 100 bytes of the record followed by 238 zeros; sizes 800 and 5000 expect
    // the first 338 bytes of the large buffer.
    std::string expected(338, '\0');
    if (c.kept > 0) memcpy(&expected[0], c.data, c.kept);
    EXPECT_EQ(calls[0].bytes, expected) << c.size;
  }
  // A start record cut short: what came, the rest zero, then the stamp.
  const ROADREC_INFO info = SampleInfo();
  BridgeResult r;
  // Only 20 bytes of the record are sent. The stamp goes in after the copy, so the version must be
  // there however little arrived.
  Run(MakeMessage(4000, 4001, &info, 20), &r);
  ROADREC_INFO pending, expected;
  memset(&expected, 0, sizeof expected);
  memcpy(&expected, &info, 20);
  memcpy(expected.version, "0.20", 5);
  RecordCopyPendingInfo(&pending);
  EXPECT_EQ(Bytes(&pending, sizeof pending), Bytes(&expected, sizeof expected));
}

// The post must own a copy of the record, because the message is gone by the time the post is
// read. Level 0 shows that the removal is logged even when the other lines are off.
TEST_F(BridgeTest, FileRemovePostsACopyOfTheRecord) {
  REMOVE_FILE_INFO sent;
  memset(&sent, 0, sizeof sent);
  sent.type = 2;
  sent.ch = 1;
  strcpy(sent.path, "/mnt/mmc/Event/20250101-10h00m00s_FO_E.avi");
  BridgeResult r;
  // Ending at 136 bytes, the payload size in param2 is that of the whole record and not of the
  // path's text.
  Run(Carrying(4053, sent), &r, 0);
  ASSERT_EQ(r.posts.size(), 1u);
  EXPECT_EQ(r.posts[0].id, 252);
  EXPECT_EQ(r.posts[0].param2, 136);
  ASSERT_NE(r.posts[0].payload, nullptr);
  EXPECT_EQ(Bytes(r.posts[0].payload, 136), Bytes(&sent, sizeof sent));
  EXPECT_TRUE(HasLine(r.log, "[RECORD] Record ipc msg : IPC_MSG_ID_ROADREC_ENCODING_FILE_REMOVE:"
                             "/mnt/mmc/Event/20250101-10h00m00s_FO_E.avi"))
      << r.log;
}

// The path field starts at byte 8 and is 128 bytes long. It is filled with 'a' and has no NUL, and
// the bytes behind it are 'b', so reading past the field would put a 'b' in the log.
TEST_F(BridgeTest, FileRemovePathWithoutNulIsLoggedBounded) {
  unsigned char data[800];
  memset(data, 'b', sizeof data);
  memset(data, 0, 8);
  memset(data + 8, 'a', 128);
  BridgeResult r;
  Run(MakeMessage(4000, 4053, data, 800), &r, 3);
  ASSERT_EQ(r.posts.size(), 1u);
  EXPECT_EQ(Bytes(r.posts[0].payload, 136), Bytes(data, 136));
  const std::string path(128, 'a');
  EXPECT_TRUE(HasLine(r.log, "[RECORD] Record ipc msg : IPC_MSG_ID_ROADREC_ENCODING_FILE_REMOVE:" + path));
  EXPECT_TRUE(HasLine(r.log, "[RECORD] RecordFileRemoveCommand : " + path));
  // This covers the whole log, so a fixed text with a small b, logged at level 3 or lower, would
  // fail it too.
  EXPECT_EQ(r.log.find('b'), std::string::npos) << r.log;
}

// Cleared before the fields are set, because the tests compare the whole record, including the
// bytes behind each text.
StreamInfo SampleStream() {
  StreamInfo s;
  memset(&s, 0, sizeof s);
  strcpy(s.ip, "192.168.1.1");
  s.port = 554;
  strcpy(s.mount, "live");
  strcpy(s.path, "/mnt/mmc/Normal");
  s.video = 1;
  s.width = 1920;
  return s;
}

// All three ids store the stream record, but each goes on differently: 4054 posts 254, 4055 logs
// the fields, and 4056 sends the record on to the streamer as message 8002.
TEST_F(BridgeTest, StreamRecordsAreCopied) {
  const StreamInfo sent = SampleStream();
  for (int id : {4054, 4055, 4056}) {
    // Clears the copy in each round, so that the one left by the previous id can't pass for this
    // one's.
    StreamInfo zero{};
    RecordSetStreamInfo(zero);
    BridgeResult r;
    Run(Carrying(id, sent), &r);
    StreamInfo copy;
    RecordCopyStreamInfo(&copy);
    EXPECT_EQ(Bytes(&copy, sizeof copy), Bytes(&sent, sizeof sent)) << id;
    if (id == 4054) {
      ASSERT_EQ(r.posts.size(), 1u);
      EXPECT_EQ(r.posts[0].id, 254);
    } else {
      EXPECT_TRUE(r.posts.empty()) << id;
    }
    if (id == 4055) {
      EXPECT_TRUE(HasLine(r.log, "[RECORD] Record ipc msg : IPC_MSG_ID_ROADREC_NETWORK_STREAM_INFO"));
      EXPECT_TRUE(HasLine(r.log, "[RECORD] ip:192.168.1.1, port:554, mount:live, video:1")) << r.log;
    }
    if (id == 4056) {
      EXPECT_TRUE(HasLine(r.log, "[RECORD] Record ipc msg : IPC_MSG_ID_ROADREC_NETWORK_VOD_START"));
      ASSERT_EQ(r.toStreamer.size(), 1u);
      EXPECT_EQ(r.toStreamer[0].type, 8000);
      EXPECT_EQ(r.toStreamer[0].id, 8002);
      EXPECT_EQ(r.toStreamer[0].size, 480);
      EXPECT_EQ(Bytes(r.toStreamer[0].data, 480), Bytes(&sent, sizeof sent));
    } else {
      EXPECT_TRUE(r.toStreamer.empty()) << id;
    }
  }
}

// The address fills its 32 bytes and the mount its 16, neither with a NUL. Each must stop at the
// end of its field in the log line.
TEST_F(BridgeTest, StreamTextsWithoutNulAreLoggedBounded) {
  StreamInfo sent = SampleStream();
  memset(sent.ip, 'x', sizeof sent.ip);
  memset(sent.mount, 'y', sizeof sent.mount);
  BridgeResult r;
  Run(Carrying(4055, sent), &r);
  EXPECT_TRUE(HasLine(r.log, "[RECORD] ip:" + std::string(32, 'x') + ", port:554, mount:" + std::string(16, 'y') +
                                 ", video:1"))
      << r.log;
}

// The streamer gets one four-byte track number whatever the incoming size. Size 8 sends 3 and
// drops the 99 behind it; size 0 sends 0, since the 7 in the buffer isn't part of the message.
TEST_F(BridgeTest, VodTrackSendsFourBytes) {
  const struct {
    int size;
    int32_t track;
    int32_t sent;
  } cases[] = {{4, 2, 2}, {8, 3, 3}, {0, 7, 0}};
  for (const auto& c : cases) {
    int32_t data[2] = {c.track, 99};
    BridgeResult r;
    Run(MakeMessage(4000, 4057, data, c.size), &r);
    ASSERT_EQ(r.toStreamer.size(), 1u) << c.size;
    EXPECT_EQ(r.toStreamer[0].id, 8004);
    EXPECT_EQ(r.toStreamer[0].size, 4);
    EXPECT_EQ(IntAt(r.toStreamer[0], 0), c.sent);
    EXPECT_EQ(IntAt(r.toStreamer[0], 1), 0);
    EXPECT_TRUE(HasLine(r.log, "[RECORD] Record ipc msg : IPC_MSG_ID_ROADREC_NETWORK_VOD_CHANGEVTRACK"));
  }
}

// Run's default level 4 is used, so the empty log shows that the message leaves no line even at
// that level.
TEST_F(BridgeTest, BookmarkIsDroppedSilently) {
  BridgeResult r;
  Run(Carrying(4058, SampleInfo()), &r);
  EXPECT_EQ(r.log, "");
  EXPECT_TRUE(r.posts.empty() && r.toCtl.empty() && r.toStreamer.empty() && r.toHttp.empty() && r.calls.empty());
}

// The reset line must appear at level 0. The second message reloads the tuning at once through the
// service call and posts nothing to the record thread.
TEST_F(BridgeTest, SessionResetAndIspUpdate) {
  BridgeResult reset;
  Run(MakeMessage(4000, 4059, nullptr, 0), &reset, 0);
  ASSERT_EQ(reset.posts.size(), 1u);
  EXPECT_EQ(reset.posts[0].id, 255);
  EXPECT_TRUE(HasLine(reset.log, "[RECORD] Record ipc msg : IPC_MSG_ID_ROADREC_NETWORK_SESSION_RESET"));

  BridgeResult isp;
  Run(Carrying(4052, SampleInfo()), &isp);
  auto calls = FakeCallsNamed("Record_isp_tuning_ver_reload");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ints, std::vector<int>{0});
  EXPECT_TRUE(isp.posts.empty());
}

// A name may take up to 32 bytes, and more is refused by size instead of being cut. A name of
// exactly 32 leaves no room for a NUL and loses its last character, an empty message passes an
// empty name, and text behind the first NUL is ignored.
TEST_F(BridgeTest, AudioDumpNames) {
  const std::string longest(32, 'n');  // no room for its NUL
  const struct {
    std::string data;
    bool passed;
    std::string name;
  } cases[] = {
      {std::string("dump.pcm\0", 9), true, "dump.pcm"},
      {"", true, ""},
      {std::string(33, 'n'), false, ""},
      {longest, true, std::string(31, 'n')},
      {std::string("a\0zzzz", 6), true, "a"},
  };
  for (const auto& c : cases) {
    BridgeResult r;
    Run(MakeMessage(4000, 4064, c.data.data(), static_cast<int>(c.data.size())), &r);
    EXPECT_TRUE(HasLine(r.log, "[RECORD] Record ipc msg : IPC_MSG_ID_ROADREC_TEST_AUDIO_DUMP"));
    auto calls = FakeCallsNamed("RECORD_VVR_AudioDump");
    if (!c.passed) {
      EXPECT_TRUE(calls.empty());
      EXPECT_TRUE(HasLine(r.log, "[RECORD] IPC_MSG_ID_ROADREC_TEST_AUDIO_DUMP: " + std::to_string(c.data.size()) +
                                     " is wrong???"))
          << r.log;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.data.size();
    EXPECT_EQ(calls[0].bytes, c.name);
    EXPECT_EQ(calls[0].ints, std::vector<int>{1}) << "the completion callback is handed over";
    EXPECT_TRUE(HasLine(r.log, "[RECORD] Record ipc msg : IPC_MSG_ID_ROADREC_TEST_AUDIO_DUMP [" + c.name + "]"));
  }
}

// Fills every step the record can hold, also those beyond count, so a handler that passes on too
// many is noticed. Names repeat after five steps and the seconds are 10, 11, 12 and so on.
AUTO_REC_CHANGE_SCRIPT Script(int count, int index) {
  AUTO_REC_CHANGE_SCRIPT s;
  memset(&s, 0, sizeof s);
  s.count = count;
  s.index = index;
  const char* names[] = {"INF", "EVT", "MAN", "PRK", "MOT"};
  for (int i = 0; i < kAutoRecStepMax; ++i) {
    strcpy(s.steps[i].name, names[i % 5]);
    s.steps[i].seconds = static_cast<uint32_t>(10 + i);
  }
  return s;
}

// Accepted scripts have 2 to 10 steps and an index from 0 to count - 1. The cases sit on both
// sides of these limits: count 1 and 11 are refused, and with count 3, index 2 starts while 3
// doesn't.
TEST_F(BridgeTest, AutoChangeScriptsOutsideTheirRangeAreRefused) {
  const struct {
    int count;
    int index;
    bool started;
  } cases[] = {{0, 0, false},  {1, 0, false},  {11, 0, false}, {-3, 0, false}, {1000, 0, false},
               {3, 3, false},  {3, -1, false}, {2, 0, true},   {3, 2, true},   {10, 9, true}};
  for (const auto& c : cases) {
    BridgeResult r;
    Run(Carrying(4062, Script(c.count, c.index)), &r, 0);
    auto calls = FakeCallsNamed("RecordAutoChangeStart");
    EXPECT_EQ(calls.size(), c.started ? 1u : 0u) << c.count << "/" << c.index;
    EXPECT_EQ(CountLines(r.log, "AUTO-REC-CHANGE : script refused"), c.started ? 0 : 1) << r.log;
    if (c.started) {
      // The fake lists the count, the index and then the seconds of the steps in use: count 3 with
      // index 2 gives 3, 2, 10, 11, 12.
      std::vector<int> ints{c.count, c.index};
      for (int i = 0; i < c.count; ++i) ints.push_back(10 + i);
      EXPECT_EQ(calls[0].ints, ints);
    }
  }
}

// The second name fills its eight bytes and the seconds behind it read as letters, so an unbounded
// read would give "ABCDEFGHAAAA". The fake ends each name with a bar, which makes such an overrun
// visible.
TEST_F(BridgeTest, AutoChangeNamesAreBoundedToTheirField) {
  AUTO_REC_CHANGE_SCRIPT s = Script(3, 0);
  memcpy(s.steps[1].name, "ABCDEFGH", 8);  // fills the field: no NUL
  s.steps[1].seconds = 0x41414141;         // "AAAA" right behind it
  BridgeResult r;
  Run(Carrying(4062, s), &r);
  auto calls = FakeCallsNamed("RecordAutoChangeStart");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].bytes, "INF|ABCDEFGH|MAN|");
  EXPECT_EQ(r.log, "") << "4062 says nothing when the script is sound";
}

// Only the count and the index arrive. The two steps must then read as zero, with 0 seconds and
// empty names, and not as leftovers of an earlier message.
TEST_F(BridgeTest, AutoChangeScriptCutShort) {
  int32_t head[2] = {2, 0};
  BridgeResult r;
  Run(MakeMessage(4000, 4062, head, sizeof head), &r);
  auto calls = FakeCallsNamed("RecordAutoChangeStart");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ints, (std::vector<int>{2, 0, 0, 0}));
  EXPECT_EQ(calls[0].bytes, "||");
}

// Whole records copied by the IPC thread while another thread reads them:
// a reader sees one whole record, never a mix of two.
TEST_F(BridgeTest, CopiesAreNeverTorn) {
  // The loop below dispatches 6000 messages outside any capture, so the log is turned down first.
  SetRecordLevel(-1);
  // Without the switch, user data is dropped before the copy and the reader would only ever see
  // zeros there.
  GetRecordInfo()->userDataEnable = 1;
  ROADREC_INFO a = SampleInfo(1), b = SampleInfo(2);
  UserDataRecord ua, ub;
  memset(&ua, 0x11, sizeof ua);
  memset(&ub, 0x22, sizeof ub);
  // Message 4001 stamps the version before the record can be read, so the reader has to compare
  // with stamped records and not with those sent.
  ROADREC_INFO stampedA = a, stampedB = b;
  RecordStampVersion(&stampedA);
  RecordStampVersion(&stampedB);
  const std::string pa = Bytes(&stampedA, sizeof a), pb = Bytes(&stampedB, sizeof b);
  // The reader may look before the first message is handled, so a record still all zero counts as
  // whole too.
  const std::string zeroInfo(sizeof a, '\0'), zeroUser(sizeof ua, '\0');
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      ROADREC_INFO p;
      RecordCopyPendingInfo(&p);
      std::string s = Bytes(&p, sizeof p);
      if (s != pa && s != pb && s != zeroInfo) ++torn;
      UserDataRecord u;
      RecordCopyUserData(&u);
      std::string t = Bytes(&u, sizeof u);
      if (t != Bytes(&ua, sizeof ua) && t != Bytes(&ub, sizeof ub) && t != zeroUser) ++torn;
    }
  });
  // Alternating the two records makes each message overwrite different contents; repeating one
  // record would hide a mix. Round 0 sends b and ub, round 1 a and ua.
  for (int i = 0; i < 3000; ++i) {
    RecordIpcDispatch(Carrying(4001, i % 2 ? a : b));
    RecordIpcDispatch(Carrying(4042, i % 2 ? ua : ub));
  }
  // The reader leaves its loop only on this flag, so it has to be set before the join.
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace

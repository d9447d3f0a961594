/*
 * Calls the recorder's send functions and reads back what lands on the queues: the message type,
 * id, size and bytes, and the log lines written on the way. The test process itself takes the
 * receiver's part, so a message must be collected before the next check on that queue. Public
 * messages are read with WaitMessage or DrainQueue, private posts through Collect or directly. The
 * last tests turn to the receiving side, first clearing the queue and then running the thread that
 * serves it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "bridge_fixture.h"
#include "common/wire_tm.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"

namespace {

using SenderTest = BridgeTest;

// The call is stored and not made at once, so that the loop can send one message and take it
// before the next goes out.
struct SendCase {
  const char* what;
  std::function<void()> send;
  int type;
  int id;
  int size;
  std::string data;  // the first size bytes
};

// Values are appended in the machine's own byte order, as they lie in a message.
std::string Ints(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) out.append(reinterpret_cast<const char*>(&v), 4);
  return out;
}

TEST_F(SenderTest, SizesAndData) {
  const ROADREC_INFO info = SampleInfo(5);
  // RecordAppIPCCommand takes no record as argument; it sends the one stored here, which the first
  // case compares byte for byte.
  RecordSetInfo(info);
  struct tm t {};
  // The fields agree with each other: 125 and 6 mean July 2025, the 14th is a Monday (1) and day
  // 194 of the year counted from 0. The wire form has 11 four-byte fields, hence the size 44
  // below.
  t.tm_year = 125;
  t.tm_mon = 6;
  t.tm_mday = 14;
  t.tm_hour = 9;
  t.tm_min = 30;
  t.tm_sec = 5;
  t.tm_wday = 1;
  t.tm_yday = 194;
  t.tm_gmtoff = 3600;
  const WIRE_TM wire = WireTmFromTm(t);
  // Both strings are over the limit for names and data, which is 799: the last of the 800 bytes
  // stays zero. Streaming data may fill all 800, so its 900 bytes are cut to 800.
  const std::string thousand(1000, 'f');
  const std::string eight(800, 'e');
  unsigned char stream[900];
  // The values count up and wrap after 255, so data sent from a wrong offset would not compare
  // equal.
  for (size_t i = 0; i < sizeof stream; ++i) stream[i] = static_cast<unsigned char>(i);

  // RecordIPCCommand also sends 772 bytes, but all zero and not the stored record. Streaming with
  // no data, size 0 or a negative size still sends an empty message, unlike the data-parameter
  // call, which then sends nothing.
  const SendCase cases[] = {
      {"AppIPCCommand", [] { RecordAppIPCCommand(1111); }, 1000, 1111, 772, Bytes(&info, sizeof info)},
      {"AppIPCParamCommand", [] { RecordAppIPCParamCommand(1112, -7); }, 1000, 1112, 4, Ints({-7})},
      {"AppIPC2ParamCommand", [] { RecordAppIPC2ParamCommand(1133, 3, 1); }, 1000, 1133, 8, Ints({3, 1})},
      {"AppIPCRtcCommand", [&] { RecordAppIPCRtcCommand(1105, t); }, 1000, 1105, 44, Bytes(&wire, sizeof wire)},
      {"RecDone name", [] { RecordAppIPCRecDoneCommand(1115, "/mnt/mmc/Normal/a_FO_N.avi"); }, 1000, 1115, 26,
       "/mnt/mmc/Normal/a_FO_N.avi"},
      {"RecDone 1000 characters", [&] { RecordAppIPCRecDoneCommand(1096, thousand.c_str()); }, 1000, 1096, 799,
       std::string(799, 'f')},
      {"RecDone no name", [] { RecordAppIPCRecDoneCommand(1101, nullptr); }, 1000, 1101, 0, ""},
      {"DataParam", [&] { RecordAppIPCDataParamCommand(7000, 7007, stream, 10); }, 7000, 7007, 10,
       Bytes(stream, 10)},
      {"DataParam 800", [&] { RecordAppIPCDataParamCommand(2000, 2001, eight.data(), 800); }, 2000, 2001, 799,
       std::string(799, 'e')},
      {"IPCCommand", [] { RecordIPCCommand(7000, 7009); }, 7000, 7009, 772, std::string(772, '\0')},
      {"Streaming", [&] { RecordIPCStreamingCommand(8000, 8002, 480, stream); }, 8000, 8002, 480,
       Bytes(stream, 480)},
      {"Streaming 900", [&] { RecordIPCStreamingCommand(1000, 1163, 900, stream); }, 1000, 1163, 800,
       Bytes(stream, 800)},
      {"Streaming no data", [] { RecordIPCStreamingCommand(7000, 7007, 4, nullptr); }, 7000, 7007, 0, ""},
      {"Streaming size 0", [&] { RecordIPCStreamingCommand(7000, 7010, 0, stream); }, 7000, 7010, 0, ""},
      {"Streaming negative", [&] { RecordIPCStreamingCommand(7000, 7010, -3, stream); }, 7000, 7010, 0, ""},
  };
  for (const SendCase& c : cases) {
    c.send();
    IPC_MESSAGE m;
    // Taking the message here keeps the cases apart: 7007 and 7010 occur more than once, and a
    // leftover would be read as the next case's result.
    ASSERT_TRUE(WaitMessage(c.type, c.id, &m, 1000)) << c.what;
    EXPECT_EQ(m.type, c.type) << c.what;
    EXPECT_EQ(m.size, c.size) << c.what;
    EXPECT_EQ(Bytes(m.data, static_cast<size_t>(c.size)), c.data) << c.what;
    // Zero after what was sent.
    EXPECT_EQ(Bytes(m.data + c.size, 800 - static_cast<size_t>(c.size)), std::string(800 - c.size, '\0'))
        << c.what;
  }
}

// The wire fields keep the raw counts, while the log line shows a calendar date: year 125 is
// printed as 2025 and month 11 as 12.
TEST_F(SenderTest, WireTimeFields) {
  struct tm t {};
  t.tm_year = 125;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  Capture out;
  RecordAppIPCRtcCommand(1105, t);
  std::string log = out.Take();
  IPC_MESSAGE m;
  ASSERT_TRUE(WaitMessage(1000, 1105, &m, 1000));
  EXPECT_EQ(IntAt(m, 0), 58);   // tm_sec
  EXPECT_EQ(IntAt(m, 5), 125);  // tm_year
  // Index 10 is the last of the 11 fields; it is 0 because the time was zeroed and no offset was
  // set.
  EXPECT_EQ(IntAt(m, 10), 0);   // zone field
  EXPECT_TRUE(HasLine(log,
                      "[RECORD] IPC_MSG_TYPE_ROADCTL : IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE(2025/12/31-23:59:58)"))
      << log;
}

// Null data, size 0 and a negative size are tried one by one, so that each reason to send nothing
// stands alone.
TEST_F(SenderTest, NothingSentWithoutData) {
  RecordAppIPCDataParamCommand(7000, 7007, nullptr, 10);
  RecordAppIPCDataParamCommand(7000, 7007, "x", 0);
  RecordAppIPCDataParamCommand(7000, 7007, "x", -1);
  EXPECT_TRUE(DrainQueue(7000).empty());
}

TEST_F(SenderTest, SenderLogLines) {
  SetRecordLevel(4);
  Capture out;
  RecordAppIPCCommand(1111);
  RecordAppIPCParamCommand(1116, 3);
  RecordAppIPC2ParamCommand(1133, 1, 2);
  RecordAppIPCRecDoneCommand(1115, "/mnt/mmc/Normal/x.avi");
  RecordIPCCommand(7000, 7010);
  std::string log = out.Take();
  EXPECT_EQ(CountLines(log, "[RECORD] IPC_MSG_TYPE_ROADCTL : 1111"), 1);
  EXPECT_TRUE(HasLine(log, "[RECORD] IPC_MSG_TYPE_ROADCTL : command:1116, param:3"));
  EXPECT_TRUE(HasLine(log, "[RECORD] IPC_MSG_TYPE_ROADCTL : command:1133, param1:1, param2:2"));
  EXPECT_TRUE(HasLine(log, "[RECORD] IPC_MSG_TYPE_ROADCTL : RecDone:1115, filename:/mnt/mmc/Normal/x.avi"));
  EXPECT_TRUE(HasLine(log, "[RECORD] IPC_MSG_TYPE_ROADCTL : 7010"));
  // The error-level lines also print at level 0, the traces do not.
  SetRecordLevel(0);
  // A new capture leaves out the level 4 lines. At level 0 the parameter command still prints and
  // the plain command does not.
  Capture quiet;
  RecordAppIPCCommand(1111);
  RecordAppIPCParamCommand(1116, 3);
  log = quiet.Take();
  EXPECT_EQ(CountLines(log, "IPC_MSG_TYPE_ROADCTL : 1111"), 0);
  EXPECT_EQ(CountLines(log, "command:1116, param:3"), 1);
}

TEST_F(SenderTest, PrivatePosts) {
  REMOVE_FILE_INFO rec;
  // The whole record is compared byte by byte below, so the bytes after the path must be zero and
  // not left to chance.
  memset(&rec, 0, sizeof rec);
  rec.type = 32;
  strcpy(rec.path, "/mnt/mmc/Jpg/x_FO_C.jpg");
  RecordCommand(228);
  RecordFileRemoveCommand(252, rec);
  RecordSystemParamCommand(101, 1085);
  RecordSystemCommand(101);
  BridgeResult r;
  Collect(&r);
  // Plain and file-remove commands arrive in one list and system commands in the other, both in
  // the order sent.
  ASSERT_EQ(r.posts.size(), 2u);
  EXPECT_EQ(r.posts[0].id, 228);
  EXPECT_EQ(r.posts[0].payload, nullptr);
  EXPECT_EQ(r.posts[1].id, 252);
  // param2 holds the payload's size, 136 bytes for this record. The plain command before it has no
  // payload.
  EXPECT_EQ(r.posts[1].param2, 136);
  EXPECT_EQ(Bytes(r.posts[1].payload, 136), Bytes(&rec, sizeof rec));
  ASSERT_EQ(r.system.size(), 2u);
  EXPECT_EQ(r.system[0].id, 101);
  EXPECT_EQ(r.system[0].param1, 1085);
  // The system command without a parameter arrives with param1 set to 0.
  EXPECT_EQ(r.system[1].param1, 0);
}

TEST_F(SenderTest, ClearTakesEveryWaitingMessage) {
  for (int id : {4001, 4002, 4061}) IPCMessageSend(MakeMessage(4000, id, nullptr, 0));
  Capture out;
  RecordClearIPCMsg();
  std::string log = out.Take();
  EXPECT_TRUE(DrainQueue(4000).empty());
  // Three log lines for three messages show that the clearing goes on until the queue is empty.
  EXPECT_EQ(CountLines(log, "[RECORD] [IPC MSG Clear] type:4000, id:"), 3);
  EXPECT_TRUE(HasLine(log, "[RECORD] [IPC MSG Clear] type:4000, id:4061, size:0"));
}

TEST_F(SenderTest, IpcThreadHandlesTheQueueUntilStopped) {
  // Stop gives 0 when there is no thread and 1 when it ended one, so it may be called again
  // without harm.
  EXPECT_EQ(RecordIpcThreadStop(), 0) << "no thread yet";
  SetRecordLevel(0);
  Capture out;
  unsigned long tid = 0;
  ASSERT_EQ(RecordIpcThreadStart(&tid), 0);
  EXPECT_NE(tid, 0u);
  EXPECT_TRUE(RecordIpcThreadRunning());
  IPCMessageSend(MakeMessage(4000, 4002, nullptr, 0));
  SYSTEM_MESSAGE post{};
  // Message 4002 comes out as post 202 on private type 200, which shows that the thread took it
  // from the queue and handled it.
  EXPECT_TRUE(WaitUntil([&] { return SystemMessageReceive(&post, 200, 1) > 0; }, 5000));
  EXPECT_EQ(post.id, 202);
  EXPECT_EQ(RecordIpcThreadStop(), 1);
  EXPECT_FALSE(RecordIpcThreadRunning());
  EXPECT_EQ(RecordIpcThreadStop(), 0);
  // The log is taken only after the stop, because the thread's last line is written when it ends.
  std::string log = out.Take();
  EXPECT_TRUE(HasLine(log, "[RECORD] run IPC Record Thread"));
  EXPECT_TRUE(HasLine(log, "[RECORD] stop IPC Record Thread"));
  // A stopped thread takes nothing more.
  IPCMessageSend(MakeMessage(4000, 4002, nullptr, 0));
  // The pause gives a thread that was still running time to take the message; no post may follow.
  usleep(50 * 1000);
  EXPECT_EQ(SystemMessageReceive(&post, 200, 1), 0);
}

}  // namespace

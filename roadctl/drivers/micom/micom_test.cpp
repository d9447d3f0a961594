// The microcontroller link against the simulated microcontroller of an
// in-process board, on its pseudo-terminal: the frames, the queue, the
// input-status poll (stepped, on the test clock) and the firmware download
// (the driver's own threads).
#include "drivers/micom/micom.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "drivers/base/live_board_test.h"
#include "board/board.h"
#include "board/board_file.h"
#include "board/host_file.h"
#include "libcomponent/libcomponent.h"
#include "libqjutil/qjutil_test_clock.h"
#include "sim/board.h"

namespace {

using ctltest::StdoutCapture;
using ctltest::WaitForText;

constexpr char kFirmware[] = "/mnt/userdata/fw.bin";

// The tests use the driver in two ways: stepped by hand through CommandOpen and CommandPass on the
// test clock, or run by its own threads in Upgrade. A test should not mix them, as both would read
// the same port.
class MicomTest : public drvtest::LiveBoardTest {
 protected:
  ~MicomTest() override {
    // The driver goes first, so its destructor joins the threads while the clock and the board are
    // still there.
    micom_.reset();
    Clock_TestStop();
  }
  CMicom* Make() {
    micom_ = std::make_unique<CMicom>(6, "Micom Driver");
    return micom_.get();
  }
  // An opened link on the test clock, stepped by the test.
  CMicom* Opened() {
    // The test clock starts before the port opens, so the send time and the later comparisons come
    // from the same clock.
    Clock_TestStart(1000000, 5000);
    CMicom* m = Make();
    EXPECT_EQ(m->CommandOpen(), 1);
    return m;
  }
  // The frames the microcontroller received from *from on, as "cmd reg data".
  std::vector<std::string> Frames(size_t* from) {
    std::vector<std::string> out;
    for (const sim::Event& e : board_.Events()) {
      if (e.index < *from || e.src != "micom" || e.Str("what") != "frame") continue;
      // Characters 3 to 10 of the hex text are bytes 1 to 3. The id is left out, because it
      // differs between attempts; *from moves past each frame, so the next call returns only newer
      // ones.
      out.push_back(e.Str("frame").substr(3, 8));
      *from = e.index + 1;
    }
    return out;
  }
  // Passes until done() holds (at most 10; each waits at most 1 s for its
  // answer). A case must change what done() looks at.
  template <class F>
  void PassUntil(CMicom* m, F done) {
    // Running out of passes is not reported here, so the caller has to check the state afterwards.
    for (int i = 0; i < 10 && !done(); ++i) m->CommandPass();
  }
  // Passes until the queue holds only the poll after the start-up requests.
  void StartUpDone(CMicom* m) {
    for (int i = 0; i < 20; ++i) {
      m->CommandPass();
      char v[12];
      m->GetVersion(v);
      // The version is tested as well because the very first start-up request also reads register
      // 3. The entry is then looked at, since a last start-up write would give a count of 1 too;
      // QueuePop leaves it in place.
      if (std::string(v) == "1.23" && m->QueueEmpty() == 1) {
        MICOM_CMD c{};
        m->QueuePop(&c);
        if (c.cmd == MICOM_CMD_REG_READ && c.reg == 3 && m->QueueEmpty() == 1) return;
      }
    }
    ADD_FAILURE() << "the start-up requests were not answered";
  }
  std::vector<int> Posts() {
    std::vector<int> ids;
    SYSTEM_MESSAGE msg;
    // This empties the message queue, so it also serves to discard posts between cases. The
    // receiver owns each payload and frees it.
    while (SystemMessageReceive(&msg, 100, 1) > 0) {
      ids.push_back(msg.id);
      bbMemFree(msg.payload);
    }
    return ids;
  }
  // The upgrade thread's end; what the driver said goes to standard error
  // when it does not come (standard output is the capture's).
  bool WaitForEnd(StdoutCapture& out) {
    if (WaitForText(out, "end Upgrade Thread", 60000)) return true;
    fprintf(stderr, "%s\n", out.Peek().c_str());
    return false;
  }
  // A 100-byte firmware file downloaded by the driver's own threads, after
  // the start-up requests: what the driver said.
  void Upgrade(std::string* text) {
    // The text comes back through a pointer because the ASSERT macros need a function returning
    // void. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, or they would carry on after a
    // failure here.
    WriteFirmware(100);
    CMicom* m = Make();
    StdoutCapture out;
    ASSERT_EQ(m->MicomUpgrade(kFirmware), 1);
    ASSERT_EQ(m->StartCommandThread(), 1);
    // Enable has to follow the start of the thread; before it, the driver refuses with 0.
    ASSERT_EQ(m->Enable(), 1);
    // This is the answer to the last start-up request, 60 being 0x3c, so command 11 is sent only
    // after the normal exchange has worked.
    ASSERT_TRUE(WaitForText(out, "[REG WRITE] - addr:9, data:3c"));
    m->SendCommand(MICOM_CMD_UPGRADE_RESET);
    ASSERT_TRUE(WaitForEnd(out));
    *text = out.Take();
  }
  void WriteFirmware(size_t size) {
    std::vector<unsigned char> bytes(size);
    // Stepping by 7 gives no value twice within 256 bytes, so a shifted or repeated block shows
    // up. Byte 0 is 3, and byte 64 is 451 - 256 = 195.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    // The copy is kept because a successful upgrade deletes the file.
    firmware_ = bytes;
    BoardMkdirs("/mnt/userdata");
    std::ofstream(board_.Host(kFirmware), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
  }
  std::vector<unsigned char> Image() {
    // The simulator writes what it received to a file on the host, and the test compares those
    // bytes.
    std::string path = board_.Host("/tmp/image.bin");
    EXPECT_TRUE(board_.Execute("micom image " + path).ok);
    std::string text = HostFileText(path);
    return std::vector<unsigned char>(text.begin(), text.end());
  }

  std::unique_ptr<CMicom> micom_;
  std::vector<unsigned char> firmware_;
};

// ---------------------------------------------------------------- frames

TEST_F(MicomTest, FramesNumberOneTo255ThenOneWithTheirChecksum) {
  CMicom* m = Make();
  std::vector<int> ids;
  // One frame more than there are ids, so the wrap is covered: index 254 carries 255 and index 255
  // carries 1. The data byte changes each time to vary the checksum.
  for (int i = 0; i < 256; ++i) {
    m->MakeCommand2Serial(MICOM_CMD{2, 3, static_cast<unsigned char>(i)});
    const unsigned char* f = m->RequestFrame();
    ids.push_back(f[0]);
    unsigned sum = 0;
    for (int b = 0; b < 7; ++b) sum += f[b];
    ASSERT_EQ(f[7], static_cast<unsigned char>(~sum)) << i;
    ASSERT_EQ(f[4] | f[5] | f[6], 0);
  }
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids[254], 255);
  EXPECT_EQ(ids[255], 1);
  for (int id : ids) EXPECT_NE(id, 0);
}

TEST_F(MicomTest, ResponseCheck) {
  CMicom* m = Make();
  m->MakeCommand2Serial(MICOM_CMD{2, 3, 0});  // id 1
  struct Case {
    const char* what;
    unsigned char frame[8];
    // With fixSum the frame gets a correct checksum, so a case about the id or the command is not
    // stopped by the sum before it gets there.
    bool fixSum;
    int want;
    const char* log;
  };
  // The frame with the bad checksum would need 0xC6: its bytes add up to 0x39. The debug text
  // carries a wrong sum on purpose and must be accepted all the same.
  const Case cases[] = {
      {"good", {1, 2, 3, 0x0b, 40, 0, 0, 0}, true, 2, ""},
      {"bad checksum", {1, 2, 3, 0x0b, 40, 0, 0, 0x11}, false, 0, "[RES ERROR] checksum - 11/"},
      {"other id", {2, 2, 3, 0x0b, 40, 0, 0, 0}, true, 0, "[RES ERROR] unqueID - 2/1,"},
      {"other cmd", {1, 3, 3, 0x0b, 40, 0, 0, 0}, true, 0, "[RES ERROR] cmd miss - 3/2,"},
      {"debug text", {0, 12, 'h', 'i', 0, 0, 0, 0x77}, false, 12, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char* r = m->ResponseFrame();
    memcpy(r, c.frame, 8);
    if (c.fixSum) r[7] = MicomChecksum(r);
    StdoutCapture out;
    EXPECT_EQ(m->CheckResponseValidate(), c.want);
    std::string text = out.Take();
    if (*c.log) {
      EXPECT_NE(text.find(c.log), std::string::npos) << text;
    }
  }
}

// ---------------------------------------------------------------- queue

TEST_F(MicomTest, QueueKeepsTwentyAndRefusesUnknownCommands) {
  CMicom* m = Make();
  StdoutCapture out;
  // Each write has its own register number, which shows afterwards which entry was dropped.
  for (int i = 0; i < 21; ++i) m->SendCommand(MICOM_CMD_REG_WRITE, static_cast<unsigned char>(i), 0x10);
  EXPECT_EQ(m->QueueEmpty(), 20);
  MICOM_CMD c{};
  ASSERT_EQ(m->QueuePop(&c), 1);
  EXPECT_EQ(c.reg, 1);  // register 0's write was dropped
  EXPECT_EQ(m->SendCommand(13), 0);
  EXPECT_EQ(m->SendCommand(200, 1, 2), 0);
  // The queue is still full, so this push drops another old entry and the count stays at 20. The
  // two refused commands before it changed nothing.
  EXPECT_EQ(m->SendCommand(MICOM_CMD_RESET), 1);
  EXPECT_EQ(m->QueueEmpty(), 20);
  std::string text = out.Take();
  EXPECT_NE(text.find("[PUSH ERROR!!!] QUEUE FULL(20) delete cmd - cmd:3, reg:0, data:10"), std::string::npos);
  EXPECT_NE(text.find("[SEND ERROR!!!] command error - 13\n"), std::string::npos);
  EXPECT_NE(text.find("[SEND ERROR!!!] command error - 200, 1, 2\n"), std::string::npos);
  for (int i = 0; i < 20; ++i) m->QueueDelete();
  EXPECT_EQ(m->QueueEmpty(), 0);
  EXPECT_EQ(m->QueuePop(&c), 0);
  m->QueueDelete();  // an empty queue stays empty
  EXPECT_EQ(m->MicomCommandSendDone(), 0);
}

TEST_F(MicomTest, ConstructedStateAndThreadlessEnable) {
  CMicom* m = Make();
  char v[12];
  m->GetVersion(v);
  EXPECT_STREQ(v, "0.00");
  EXPECT_EQ(m->GetMicomReady(), 1);
  EXPECT_EQ(m->GetMicomACC(), 1);
  EXPECT_EQ(m->GetMicomDC(), 1);
  EXPECT_EQ(m->GetMicomKey(), 0);
  EXPECT_EQ(m->GetMicomTemperature(), 0);
  EXPECT_EQ(m->QueueEmpty(), 0);
  StdoutCapture out;
  // The thread was not started, so both calls must be refused.
  EXPECT_EQ(m->Enable(), 0);
  EXPECT_EQ(m->Disable(), 0);
  std::string text = out.Take();
  EXPECT_NE(text.find("Command thread enable error - already destroy"), std::string::npos);
  EXPECT_NE(text.find("Command thread disable error - already destroy"), std::string::npos);
}

// ---------------------------------------------------------------- command mode

TEST_F(MicomTest, StartUpRequestsInOrderThenThePoll) {
  StdoutCapture out;
  CMicom* m = Opened();
  // Opening the port only queues the requests; nothing is sent before the first pass.
  EXPECT_EQ(m->QueueEmpty(), 5);
  // Starting at 0 includes the frames sent during StartUpDone. Seven frames are the five start-up
  // requests and two polls, the second of which shows that the poll renews itself.
  size_t from = 0;
  StartUpDone(m);
  std::vector<std::string> frames;
  for (int i = 0; i < 10 && frames.size() < 7; ++i) {
    m->CommandPass();
    std::vector<std::string> more = Frames(&from);
    frames.insert(frames.end(), more.begin(), more.end());
  }
  ASSERT_GE(frames.size(), 7u);
  const std::vector<std::string> want = {"02 03 00", "01 00 00", "02 00 00", "03 02 a5", "03 09 3c", "02 03 00",
                                         "02 03 00"};
  // More frames than seven may have been collected, so only the first seven are compared.
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 7), want);
  std::string text = out.Take();
  EXPECT_NE(text.find("[VERSION] - 1.23\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[REG WRITE] - addr:2, data:a5"), std::string::npos);
  EXPECT_NE(text.find("[REG READ] - addr:0, data:0"), std::string::npos);
  EXPECT_NE(text.find("start Command Thread - 6"), std::string::npos);
  std::string status = board_.Status().data;
  EXPECT_NE(status.find("\"port\":\"9600 8N1\""), std::string::npos) << status;
  EXPECT_NE(status.find("\"9\":60"), std::string::npos) << status;
}

TEST_F(MicomTest, InputStatusFollowsTheBoard) {
  CMicom* m = Opened();
  StartUpDone(m);
  struct Case {
    std::vector<std::string> ctl;
    int dc, acc, key, temp;
    const char* line;
  };
  // The cases build on each other: the temperature of 50 and the ignition switched off remain
  // until a later case changes them. 0x03 is DC with ACC, 0x09 is DC with the key.
  const Case cases[] = {
      {{"temp 50"}, 1, 1, 0, 50, "input status(0x03) - DC:IN, ACC:IN, RESET:NONE, KEY:UP, UP:NONE, Temp:50"},
      {{"acc off"}, 1, 0, 0, 50, "input status(0x01) - DC:IN, ACC:OUT,"},
      {{"key event down"}, 1, 0, 1, 50, "input status(0x09) - DC:IN, ACC:OUT, RESET:NONE, KEY:DOWN,"},
      {{"key event up", "acc on", "temp -12"}, 1, 1, 0, -12, "input status(0x03) - DC:IN, ACC:IN, RESET:NONE, KEY:UP, UP:NONE, Temp:-12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    for (const std::string& l : c.ctl) Ctl(l);
    StdoutCapture out;
    // The poll queued after the last answer, sent and answered.
    PassUntil(m, [&] {
      // DC stays 1 throughout, so waiting for it would prove nothing. Each case changes at least
      // one of these three values, which forces a real pass.
      return m->GetMicomACC() == c.acc && m->GetMicomKey() == c.key && m->GetMicomTemperature() == c.temp;
    });
    std::string text = out.Take();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_EQ(m->GetMicomDC(), c.dc);
    EXPECT_EQ(m->GetMicomACC(), c.acc);
    EXPECT_EQ(m->GetMicomKey(), c.key);
    EXPECT_EQ(m->GetMicomTemperature(), c.temp);
    EXPECT_EQ(m->GetMicomReady(), 1);
  }
}

// A wrong answer changes nothing; 20 s without a good one sends the head again.
TEST_F(MicomTest, BadAnswersAndSilenceResendTheHead) {
  struct Case {
    const char* fault;
    const char* log;
  };
  // Silence and a short answer leave no error line, because CommandPass drops anything but 8 bytes
  // before checking it.
  const Case cases[] = {{"silent", ""},
                        {"badsum", "[RES ERROR] checksum"},
                        {"wrongid", "[RES ERROR] unqueID"},
                        {"short", ""}};
  CMicom* m = Opened();
  StartUpDone(m);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // The ignition is switched off behind the fault, so a wrongly accepted answer would be seen as
    // ACC going to 0.
    Ctl("acc off");
    Ctl(std::string("micom ") + c.fault);
    // Counting from here keeps the frames of earlier cases out of the comparison below.
    size_t from = board_.EventCount();
    StdoutCapture out;
    m->CommandPass();  // sends the poll, the answer is lost
    m->CommandPass();
    EXPECT_EQ(m->GetMicomACC(), 1);
    EXPECT_EQ(m->QueueEmpty(), 1);
    // 19 s lies under the limit of 20 s and the further 2 s go past it, so the time-out is tested
    // from both sides.
    Clock_TestAdvanceMs(19000);
    m->CommandPass();
    EXPECT_EQ(out.Peek().find("[TIMEOUT]"), std::string::npos);
    if (*c.log) {
      EXPECT_NE(out.Peek().find(c.log), std::string::npos) << out.Peek();
    }
    Clock_TestAdvanceMs(2000);
    m->CommandPass();  // gives up waiting
    // The pass that gives up does not send; the repeat needs at least one more.
    PassUntil(m, [&] { return m->GetMicomACC() == 0; });  // sends again, answered
    std::string text = out.Take();
    EXPECT_NE(text.find("[TIMEOUT] uniqueID:"), std::string::npos) << text;
    EXPECT_EQ(m->GetMicomACC(), 0);
    std::vector<std::string> frames = Frames(&from);
    ASSERT_GE(frames.size(), 2u);
    // Both attempts read register 3. Their ids differ, but Frames leaves those out.
    EXPECT_EQ(frames[0], "02 03 00");
    EXPECT_EQ(frames[1], "02 03 00");
    // Without this the next case would begin with ACC at 0, and its check for an unchanged 1 would
    // fail.
    Ctl("acc on");
    PassUntil(m, [&] { return m->GetMicomACC() == 1; });
  }
}

TEST_F(MicomTest, UnsolicitedDebugTextLeavesTheQueue) {
  CMicom* m = Opened();
  StartUpDone(m);
  m->CommandPass();  // the poll is outstanding now
  int queued = m->QueueEmpty();
  StdoutCapture out;
  // Six characters fill bytes 2 to 7, including the place where other frames have their checksum.
  Ctl("micom debug hello!");
  // The answer to the outstanding poll may come before the text, so several passes are allowed.
  for (int i = 0; i < 5 && out.Peek().find("[DEBUG]") == std::string::npos; ++i) m->CommandPass();
  EXPECT_NE(out.Take().find("[DEBUG] - hello!\n"), std::string::npos);
  // The text must not remove the poll. If the poll is answered meanwhile, a new one takes its
  // place, so the count does not fall.
  EXPECT_GE(m->QueueEmpty(), queued);
}

// ---------------------------------------------------------------- download

TEST_F(MicomTest, DownloadOfOneHundredBytes) {
  std::string text;
  ASSERT_NO_FATAL_FAILURE(Upgrade(&text));
  CMicom* m = micom_.get();
  EXPECT_NE(text.find("[CMD SEND] MICOM_CMD_UPGRADE_RESET"), std::string::npos);
  EXPECT_NE(text.find("[UPGRADE] /mnt/userdata/fw.bin firmware file open. size:128"), std::string::npos);
  EXPECT_NE(text.find("[UPGRADE] write data ack receive ok 64/128"), std::string::npos);
  EXPECT_NE(text.find("[UPGRADE] write data ack receive ok 128/128"), std::string::npos);
  EXPECT_NE(text.find("[UPGRADE] UPGRADE COMPLETE. OK"), std::string::npos) << text;
  EXPECT_NE(text.find("file delete success"), std::string::npos);
  // Exactly one post is expected, from the end of the upgrade.
  EXPECT_EQ(Posts(), std::vector<int>{322});
  // The file must be gone after the successful download.
  EXPECT_NE(access(board_.Host(kFirmware).c_str(), F_OK), 0);
  EXPECT_EQ(m->IsCommandAlive(), 0);
  std::vector<unsigned char> want = firmware_;
  // The 100 bytes are sent as two full blocks, so the expected image has 28 zero bytes at its end.
  want.resize(128, 0);
  EXPECT_EQ(Image(), want);
  // Two blocks at the load address and 64 bytes on, each with its XOR.
  std::vector<std::string> addresses, xors;
  for (const sim::Event& e : board_.Events()) {
    if (e.src != "micom") continue;
    if (e.Str("what") == "bootloader" && e.Str("step") == "address") addresses.push_back(e.Str("address"));
    if (e.Str("what") == "block") xors.push_back(e.Str("xor"));
  }
  EXPECT_EQ(addresses, (std::vector<std::string>{"0x8900", "0x8940"}));
  ASSERT_EQ(xors.size(), 2u);
  for (int b = 0; b < 2; ++b) {
    // The XOR starts from the length byte, 63 for a block of 64.
    unsigned char x = 63;
    for (int i = 0; i < 64; ++i) x ^= want[b * 64 + i];
    char hex[8];
    snprintf(hex, sizeof(hex), "0x%02x", x);
    EXPECT_EQ(xors[b], hex) << b;
  }
  std::string status = board_.Status().data;
  EXPECT_NE(status.find("\"port\":\"9600 8E1\""), std::string::npos) << status;
}

// A negative answer in a write step starts the download over from offset 0.
TEST_F(MicomTest, NegativeAnswerRestartsTheDownload) {
  // The three refusals meet the driver while it waits in steps 5, 7 and 9, and all of them lead to
  // Restart.
  for (const char* step : {"write", "address", "data"}) {
    SCOPED_TRACE(step);
    Ctl(std::string("micom nack ") + step);
    std::string text;
    ASSERT_NO_FATAL_FAILURE(Upgrade(&text));
    EXPECT_NE(text.find("the download starts again"), std::string::npos) << text;
    EXPECT_NE(text.find("[UPGRADE] UPGRADE COMPLETE. OK"), std::string::npos);
    std::vector<unsigned char> want = firmware_;
    want.resize(128, 0);
    // An equal image shows that the restart went back to the first block together with its
    // address; a skipped or doubled block would differ.
    EXPECT_EQ(Image(), want);
    // Destroying the driver joins its threads and closes the port before the next round makes a
    // new one. The posts are emptied so that they do not pile up.
    micom_.reset();
    Posts();
    // Back to command mode for the next case.
    ASSERT_NE(board_.Status().data.find("\"mode\":\"command\""), std::string::npos);
  }
}

TEST_F(MicomTest, FirmwareThatCannotBeReadEndsWithInit) {
  CMicom* m = Make();
  // Both values are set to 0 first; finding 1 afterwards shows that the failure path ran Init.
  m->SetMicomReady(0);
  m->SetMicomACC(0);
  StdoutCapture out;
  ASSERT_EQ(m->MicomUpgrade("/mnt/userdata/missing.bin"), 1);
  // The step is called directly, without a thread. The port opens first, so the failure comes from
  // the missing file, error 2.
  EXPECT_EQ(m->UpgradeOpen(), 0);
  EXPECT_NE(out.Take().find("[UPGRADE Error] /mnt/userdata/missing.bin firmware file stat error:2("),
            std::string::npos);
  EXPECT_EQ(m->GetMicomReady(), 1);
  EXPECT_EQ(m->GetMicomACC(), 1);
}

// The path has a 128-byte field: a longer one is refused, not copied past it.
TEST_F(MicomTest, OverlongFirmwarePathRefused) {
  CMicom* m = Make();
  // The directory part has 14 characters and 113 follow, so with the terminator the path fills the
  // 128 bytes exactly. One more character must be refused.
  std::string path = "/mnt/userdata/" + std::string(113, 'a');  // 127 bytes
  EXPECT_EQ(m->MicomUpgrade(path.c_str()), 1);
  StdoutCapture out;
  EXPECT_EQ(m->MicomUpgrade((path + "b").c_str()), 0);
  EXPECT_NE(out.Take().find("MicomUpgrade - refused"), std::string::npos);
  EXPECT_EQ(m->MicomUpgrade(nullptr), 0);
}

}  // namespace

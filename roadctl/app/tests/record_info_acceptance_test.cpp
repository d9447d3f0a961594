// On a board root: the filled record goes out with the start command, and a
// peer on the shared queue (ipcpeer, as the recorder would) receives 772
// bytes that decode, offset by offset, to the factory configuration.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app_harness.h"
#include "common/ipc_ids.h"
#include "roadctl/app_record_info.h"
#include "roadctl/app_send.h"

namespace {

using ctltest::AppHarness;

// Little-endian fields of the received bytes.
struct Wire {
  // Raw bytes of the received record; both readers use at(), so an offset past the end throws
  // instead of reading stray memory.
  std::string b;
  // Builds the value from the highest byte down. The bytes C0 CF 6A 00 at offset 152 give
  // 0x006ACFC0, which is 7000000. The cast to uint8_t stops a byte of 0x80 or more from being
  // sign-extended over the others, and the final cast to int32_t turns FF FF FF FF into -1.
  int64_t I32(int off) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(off + i));
    return static_cast<int32_t>(v);
  }
  // Unsigned, so the result runs from 0 to 255 and a one-byte row in the table can't expect a
  // negative value.
  int64_t U8(int off) const { return static_cast<uint8_t>(b.at(off)); }
};

// A run of equal neighbours: entry i lies at offset + i * width. captureWidth, with offset 184,
// width 4 and count 4, covers 184, 188, 192 and 196, all expected to be 1920.
struct Field {
  const char* name;
  int offset;
  int width;  // 1 or 4
  int count;  // consecutive entries of that width
  int64_t value;
};

// The record is filled, then sent, and only then is the peer started, so the message has to wait
// in the queue until the peer reads it. The checks work on the peer's dump file rather than on the
// sender's memory.
TEST(RecordInfoAcceptance, APeerReceivesTheFilledRecordWithTheStartCommand) {
  AppHarness h;
  h.Prepare();
  // Must come before the send, since the start command carries the record this call fills.
  ASSERT_EQ(AppRecordInfoInit(1, 0), 1);
  ASSERT_EQ(AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_START), 1);

  std::string dump = h.board().Host("/tmp/record.bin");
  std::string out = h.board().Host("/tmp/ipcpeer.txt");
  // The peer takes the message by type and id and writes its payload to the dump file; its printed
  // output goes to a separate text file, which the checks below quote on failure.
  pid_t peer = h.board().Spawn({std::string(BB_BIN_DIR) + "/ipcpeer", "recv", "--type", "4000", "--id", "4001",
                                "--timeout", "20", "--file", dump},
                               out);
  ASSERT_GT(peer, 0);
  // Waiting for a clean exit comes before reading either file, as the peer may still be writing
  // them until then.
  ASSERT_EQ(h.board().WaitExit(peer, 30000), 0) << ctltest::ReadHostFile(out);
  EXPECT_NE(ctltest::ReadHostFile(out).find("type=4000 id=4001 size=772"), std::string::npos)
      << ctltest::ReadHostFile(out);
  Wire w{ctltest::ReadHostFile(dump)};
  // Stops the test here on a wrong length. The last row reads four bytes at 768, ending exactly at
  // 772, so a shorter dump would make at() throw.
  ASSERT_EQ(w.b.size(), 772u);

  // Offsets are written out as numbers, not taken from the struct, so a moved or resized member
  // fails here even if sender and header still agree. Some rows check each other: the PCnt values
  // are GOP minus one (30 - 1 = 29), and the sdRatio[0] ratios add up to 100 (60 + 10 + 20 + 0 +
  // 10). Array strides show as well: pip.rear[2] starts at 632, which is 560 + 2 * 36. The rtcTm
  // rows follow struct tm, so month 2 is March and year 124 is 2024; the exact seconds need a
  // board clock that stands still.
  const Field fields[] = {
      {"recordMode", 12, 4, 1, 0},
      {"recordStatus (no report yet)", 20, 4, 1, -1},
      {"fixedSizeType", 32, 1, 1, 0},
      {"rearNum", 36, 1, 1, 0},
      {"rearConnect", 37, 1, 3, 0},
      {"rearIndex", 40, 1, 3, 0},
      {"rearResolution", 44, 4, 3, -1},
      {"timelapseDrive", 56, 1, 1, 0},
      {"timelapsePark", 57, 1, 1, 0},
      {"timelapseDriveCapFPS", 58, 1, 4, 2},
      {"timelapseParkCapFPS", 62, 1, 4, 1},
      {"timelapseDriveEncFPS", 66, 1, 4, 2},
      {"timelapseParkEncFPS", 70, 1, 4, 1},
      {"timelapseDrivePlayFPS", 74, 1, 4, 30},
      {"timelapseParkPlayFPS", 78, 1, 4, 30},
      {"timelapseDriveGOP", 82, 1, 4, 30},
      {"timelapseParkGOP", 86, 1, 4, 30},
      {"timelapseDrivePCnt", 90, 1, 4, 29},
      {"timelapseParkPCnt", 94, 1, 4, 29},
      {"timelapseDriveDuration", 100, 4, 1, 900},
      {"timelapseParkDuration", 104, 4, 1, 1800},
      {"frontMotionSense", 108, 1, 1, 2},
      {"frontMotionParam[0]", 112, 4, 1, 6},
      {"frontMotionParam[1]", 116, 4, 1, 10},
      {"rearMotionEnable", 120, 1, 1, 1},
      {"rearMotionSense", 121, 1, 3, 2},
      {"rearMotionParam[0]", 124, 4, 1, 6},
      {"rearMotionParam[0][1]", 128, 4, 1, 10},
      {"rearMotionParam[2][0]", 140, 4, 1, 6},
      {"memoryManage", 148, 1, 1, 0},
      {"driveFrontBitrate", 152, 4, 1, 7000000},
      {"driveRearBitrate", 156, 4, 1, 5000000},
      {"parkFrontBitrate", 160, 4, 1, 7000000},
      {"parkRearBitrate", 164, 4, 1, 5000000},
      {"driveCapFPS, parkCapFPS, driveEncFPS, parkEncFPS", 168, 1, 16, 30},
      {"captureWidth", 184, 4, 4, 1920},
      {"captureHeight", 200, 4, 4, 1080},
      {"driveEncWidth", 216, 4, 4, 1920},
      {"driveEncHeight", 232, 4, 4, 1080},
      {"parkEncWidth", 248, 4, 4, 1920},
      {"parkEncHeight", 264, 4, 4, 1080},
      {"fixedDrv[0]", 280, 4, 1, 62586880},
      {"fixedDrv[1-3]", 284, 4, 3, 0},
      {"fixedEvt[0]", 296, 4, 1, 31326208},
      {"fixedPark[0]", 312, 4, 1, 31326208},
      {"fixedUser[0]", 328, 4, 1, 62586880},
      {"fixedJpeg[0]", 344, 4, 1, 524288},
      {"fixedParkEvt[0]", 360, 4, 1, 31326208},
      {"fixedParkEvt[1-3]", 364, 4, 3, 0},
      {"driveDuration", 376, 4, 1, 60000},
      {"reserved 380", 380, 4, 1, 0},
      {"eventPreDuration", 384, 4, 1, 10000},
      {"eventDuration", 388, 4, 1, 20000},
      {"reserved 392", 392, 4, 1, 0},
      {"parkPreDuration", 396, 4, 1, 10000},
      {"parkDuration", 400, 4, 1, 20000},
      {"userPreDuration", 404, 4, 1, 10000},
      {"userDuration", 408, 4, 1, 50000},
      {"parkEventPreDuration", 412, 4, 1, 10000},
      {"parkEventDuration", 416, 4, 1, 20000},
      {"userDataRate", 420, 4, 1, 0},
      {"userDataEnable", 424, 1, 1, 0},
      {"speedUnit", 425, 1, 1, 0},
      {"fixedEnable", 426, 1, 1, 1},
      {"sdRatio[0].ratioDrive", 428, 4, 1, 60},
      {"sdRatio[0].ratioPark", 432, 4, 1, 10},
      {"sdRatio[0].ratioEvent", 436, 4, 1, 20},
      {"sdRatio[0].ratioManual", 440, 4, 1, 0},
      {"sdRatio[0].numManual", 444, 4, 1, 10},
      {"sdRatio[0].numEventJpeg", 448, 4, 1, 0},
      {"sdRatio[0].numUserJpeg", 452, 4, 1, 100},
      {"sdRatio[0].ratioParkEvent", 456, 4, 1, 10},
      {"sdRatio[0] inf, evt, park, user enables", 460, 1, 4, 1},
      {"sdRatio[0].ejpegEnable", 464, 1, 1, 0},
      {"sdRatio[0].ujpegEnable", 465, 1, 1, 1},
      {"sdRatio[0].parkEvtEnable", 466, 1, 1, 1},
      {"sdRatio[1] (no second card)", 468, 4, 10, 0},
      {"tempOn", 516, 1, 1, 0},
      {"adas", 517, 1, 1, 0},
      {"offReason", 518, 1, 1, 0},
      {"pipType (front alone)", 520, 1, 1, 2},
      {"pipPosition", 521, 1, 1, 0},
      {"pip.front startx, starty", 524, 4, 2, 0},
      {"pip.front width", 532, 4, 1, 480},
      {"pip.front height", 536, 4, 1, 320},
      {"pip.front enable", 540, 4, 1, 1},
      {"pip.front flip", 544, 4, 1, 0},
      {"pip.front top", 548, 4, 1, 1},
      {"pip.front lr, zoom", 552, 4, 2, 0},
      {"pip.rear[0] startx", 560, 4, 1, 240},
      {"pip.rear[0] starty", 564, 4, 1, 0},
      {"pip.rear[0] width", 568, 4, 1, 240},
      {"pip.rear[0] height", 572, 4, 1, 160},
      {"pip.rear[0] enable", 576, 4, 1, 1},
      {"pip.rear[0] top", 584, 4, 1, 2},
      {"pip.rear[2] startx", 632, 4, 1, 240},
      {"pip.rear[2] top", 656, 4, 1, 2},
      {"adasParam", 668, 4, 9, 0},
      {"micVolume", 704, 1, 1, 100},
      {"micMute", 705, 1, 1, 0},
      {"sdInfo", 708, 4, 3, 0},
      {"returnMute", 720, 1, 1, 0},
      {"nightVision (driving)", 721, 1, 1, 0},
      {"parkIR", 722, 1, 1, 0},
      {"frontWDR", 723, 1, 1, 0},
      {"gpsTest", 724, 1, 1, 0},
      {"rtcTm seconds", 728, 4, 1, 8},
      {"rtcTm minutes", 732, 4, 1, 7},
      {"rtcTm hours", 736, 4, 1, 6},
      {"rtcTm day", 740, 4, 1, 5},
      {"rtcTm month 0-11", 744, 4, 1, 2},
      {"rtcTm years since 1900", 748, 4, 1, 124},
      {"rtcTm weekday", 752, 4, 1, 2},
      {"rtcTm zone", 768, 4, 1, 0},
  };
  // EXPECT rather than ASSERT lets one run list every wrong field.
  for (const Field& f : fields)
    for (int i = 0; i < f.count; ++i) {
      int off = f.offset + i * f.width;
      // Prints the computed offset too, because a row with a count above 1 shares one name among
      // its entries.
      EXPECT_EQ(f.width == 1 ? w.U8(off) : w.I32(off), f.value) << f.name << " at " << off;
    }
  // First and last byte of each stretch between fields, both included. Byte 43, for example, lies
  // between rearIndex, which ends at 42, and rearResolution, which is aligned to 44. Requiring
  // zeros catches a record sent with leftover memory in its padding. When a field is added inside
  // a gap, the range here must shrink with it.
  const int gaps[][2] = {{33, 35},   {43, 43},   {98, 99},   {109, 111}, {149, 151}, {427, 427}, {467, 467},
                         {508, 515}, {519, 519}, {522, 523}, {689, 691}, {701, 703}, {706, 707}, {725, 727}};
  for (const auto& g : gaps)
    for (int i = g[0]; i <= g[1]; ++i) EXPECT_EQ(w.U8(i), 0) << "gap byte " << i;
}

}  // namespace

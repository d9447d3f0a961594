// The pipeline's callbacks and control paths over the real recorder library
// (its journal shows the records handed over), in a fresh board root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_file.h"
#include "roadrec/record_info.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_callback.h"
#include "roadrec/record_vvr_run.h"
#include "vvr_setup_fixture.h"

namespace {

// What the callbacks reported up.
std::vector<std::string> g_up;
// Answers of the isRecord and isDrive hooks below; a test sets one to 0 to act out a stopped
// recording or parking.
int g_isRecord = 1, g_isDrive = 1;

// Starts from the hooks now installed and replaces six of them, so the others keep their values.
// Each reporting hook adds one line of text to g_up, which lets a test compare both the number of
// reports and their arguments.
void Hand() {
  RecordVvrCallbacks up = RECORD_VVR_Callbacks();
  up.motionEventCheck = [](int channel, int level) {
    g_up.push_back("motion " + std::to_string(channel) + " " + std::to_string(level));
    return 1;
  };
  up.adasReport = [](int kind, int channel) {
    g_up.push_back("adas " + std::to_string(kind) + " " + std::to_string(channel));
  };
  up.stopCallback = [](int code, const char* text) {
    g_up.push_back("stop " + std::to_string(code) + " " + text);
    return 0;
  };
  up.netPost = [](int status) { g_up.push_back("net " + std::to_string(status)); };
  up.isRecord = [] { return g_isRecord; };
  up.isDrive = [] { return g_isDrive; };
  RECORD_VVR_SetCallbacks(up);
}

// Gives the four bytes of v, lowest first, as the status files hold them: 130 becomes 82 00 00 00
// in hex.
std::string Word(uint32_t v) {
  std::string b(4, '\0');
  for (int k = 0; k < 4; ++k) b[size_t(k)] = char((v >> (8 * k)) & 0xff);
  return b;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// missing file and an empty one look the same here.
std::string HostText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CallbackTest : public VvrSetupTest {
 protected:
  // The globals outlive a test, so each one starts with no reports and in the state "recording and
  // driving".
  void SetUp() override {
    VvrSetupTest::SetUp();
    g_up.clear();
    g_isRecord = g_isDrive = 1;
    Hand();
  }
  // Replaces the whole content, so a short text leaves no bytes of a longer one behind.
  void WriteHost(const std::string& board, const std::string& bytes) {
    std::ofstream out(root_.Host(board), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
};

// The threshold itself counts as motion: with 50, level 49 is silent and 50 is reported.
// 4000000000 does not fit a signed int and must still compare as large. A threshold of 0 turns
// channel 1 off, even at level 1000, and channels -1 and 4 report nothing.
TEST_F(CallbackTest, MotionAtTheThreshold) {
  RECORD_VVR_SetMotionParam(0, VvrMotionParam{50, 0});
  RECORD_VVR_SetMotionParam(1, VvrMotionParam{0, 0});
  struct Case {
    int channel;
    unsigned level;
    bool reported;
  } cases[] = {{0, 49, false}, {0, 50, true}, {0, 4000000000u, true}, {1, 0, false},
               {1, 1000, false}, {-1, 100, false}, {4, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel) + " " + std::to_string(c.level));
    g_up.clear();
    EXPECT_EQ(RECORD_VVR_Motion_Callback(nullptr, c.channel, c.level), 0);
    EXPECT_EQ(g_up.size(), c.reported ? 1u : 0u);
  }
}

// The same number means different things in the two callbacks: result 1 is GO (report kind 1) for
// stop-and-go but LEFT (kind 2) for the lane, whose RIGHT is kind 3. STOP, WAIT and ETC are logged
// without a report. When not recording or not driving, even a GO or LEFT leaves neither a report
// nor a line.
TEST_F(CallbackTest, LaneAndStopAndGoResults) {
  struct Case {
    const char* name;
    int lane;  // 1 lane result, 0 stop-and-go result
    int result, channel, recording, drive;
    const char* report;  // "" none
    const char* line;    // "" no line
  } cases[] = {
      {"go", 0, 1, 0, 1, 1, "adas 1 0", "RECORD_VVR_StopNGoCallback. value:GO(1), channel:0"},
      {"stop", 0, 0, 0, 1, 1, "", "RECORD_VVR_StopNGoCallback. value:STOP(0), channel:0"},
      {"wait", 0, 2, 1, 1, 1, "", "RECORD_VVR_StopNGoCallback. value:WAIT(2), channel:1"},
      {"other", 0, 7, 0, 1, 1, "", ""},
      {"left", 1, 1, 0, 1, 1, "adas 2 0", "RECORD_VVR_RawCallback. value:LEFT(1), channel:0"},
      {"right", 1, 2, 2, 1, 1, "adas 3 2", "RECORD_VVR_RawCallback. value:RIGHT(2), channel:2"},
      {"etc", 1, 0, 0, 1, 1, "", "RECORD_VVR_RawCallback. value:ETC(0), channel:0"},
      {"go in park", 0, 1, 0, 1, 0, "", ""},
      {"left in park", 1, 1, 0, 1, 0, "", ""},
      {"go not recording", 0, 1, 0, 0, 1, "", ""},
      {"right not recording", 1, 2, 0, 0, 1, "", ""},
      {"bad channel", 1, 1, 4, 1, 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_up.clear();
    g_isRecord = c.recording;
    g_isDrive = c.drive;
    // The two callbacks take their last arguments in opposite order: channel then result for the
    // lane, result then channel for stop-and-go.
    std::string out = Output([&] {
      if (c.lane)
        RECORD_VVR_RawCallback(nullptr, c.channel, c.result);
      else
        RECORD_VVR_StopNGoCallback(nullptr, nullptr, c.result, c.channel);
    });
    EXPECT_EQ(g_up.empty() ? "" : g_up[0], std::string(c.report));
    if (*c.line)
      EXPECT_NE(out.find(c.line), std::string::npos) << out;
    else
      EXPECT_EQ(out.find("Callback. value"), std::string::npos) << out;
  }
}

// Only a full 4-byte word equal to 130 is an error, and either card is enough. 0x8200 has the byte
// 0x82 in the wrong place, and the one-byte file is too short. "130\n" is four bytes long but
// reads as 0x0a303331. A missing file is no error and does not keep the other card from being
// checked.
TEST_F(CallbackTest, CardStatusWords) {
  struct Case {
    const char* name;
    std::string sdc0, sdc1;  // "-": no file
    int result;
  } cases[] = {
      {"laid out zero", Word(0), Word(0), 0},
      {"first card error", Word(130), Word(0), -1},
      {"second card error", Word(0), Word(130), -1},
      {"other word", Word(131), Word(0x8200), 0},
      {"missing files", "-", "-", 0},
      {"missing first, error second", "-", Word(130), -1},
      {"short file", std::string("\x82", 1), "-", 0},
      {"text form is no word", "130\n", "-", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_up.clear();
    const std::string f0 = kVvrCardStatus0, f1 = kVvrCardStatus1;
    // Both files are written or removed in every case, because the previous case leaves its own
    // behind.
    if (c.sdc0 == "-") unlink(root_.Host(f0).c_str()); else WriteHost(f0, c.sdc0);
    if (c.sdc1 == "-") unlink(root_.Host(f1).c_str()); else WriteHost(f1, c.sdc1);
    EXPECT_EQ(RECORD_VVR_SDStatusCheck(), c.result);
    if (c.result < 0) {
      ASSERT_EQ(g_up.size(), 1u);
      EXPECT_EQ(g_up[0], "stop 99 SD-ERR");
    } else {
      EXPECT_TRUE(g_up.empty());
    }
  }
}

TEST_F(CallbackTest, CardStatusFilesLaidOut) {
  // No check has run yet in this test, so the zero words come from the set-up.
  for (const char* f : {kVvrCardStatus0, kVvrCardStatus1}) EXPECT_EQ(HostText(root_.Host(f)), Word(0)) << f;
}

TEST_F(CallbackTest, AdasSwitch) {
  Init();
  // A reference into the global parameters, so the values set here, and the centre changed near
  // the end, are what the control call works from.
  VVR_ADAS_PARAM& a = recordVRParam.video[0].adas;
  a = VVR_ADAS_PARAM{-30, 30, 12, 40, 50, 1, 360, 400, 1};
  struct Case {
    int type;
    bool sent;
    const char* line;
  } cases[] = {{0, true, "ENCODER_ADS_ALL_STOP type:0"},      {1, true, "ENCODER_ADS_LDWS_START type:1"},
               {2, true, "ENCODER_ADS_LDWS_STOP type:2"},     {3, true, "ENCODER_ADS_STOPNGO_START type:3"},
               {4, true, "ENCODER_ADS_STOPNGO_STOP type:4"},  {5, false, "type error. type:5"},
               {-1, false, "type error. type:-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Drops the calls of the previous case, so that the count below belongs to this type alone.
    pvxbb_test::Clear();
    std::string out = Output([&] { RECORD_VVR_SetAdasStartStop(c.type); });
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    std::vector<pvxbb_test::Call> calls = pvxbb_test::Calls("PVXBB_AdasControl");
    ASSERT_EQ(calls.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    ASSERT_EQ(calls[0].record.size(), sizeof(VvrAdasControl));
    const VvrAdasControl r = calls[0].As<VvrAdasControl>();
    VvrAdasControl want;
    memset(&want, 0, sizeof want);
    // For the stop types 0, 2 and 4 nothing is filled in: they send a record that is all zero,
    // with neither part enabled.
    if (c.type == 1) {
      VvrLaneControl& l = want.lane;
      l.enable = 1;
      l.ldwsDebug = 1;
      l.framerate = 15;
      l.width = 480;
      l.height = 320;
      l.ldwsLeftAngle = -30;
      l.ldwsRightAngle = 30;
      // The lane centre is scaled from a width of 800 to 480, so 400 becomes 240; the stop-and-go
      // record below takes the same 400 unscaled.
      l.centerX = 400 * 480 / 800;
      l.f32 = 160;
      l.heightOffset_init = 12;
      l.vertex_box_vgap = 40;
      l.vertex_box_hgap = 50;
      l.f48 = 10;
    } else if (c.type == 3) {
      want.stopngo.enable = 1;
      // The address of the path text cannot be known beforehand, so it is copied from the record
      // to let the byte comparison pass. The text itself is checked separately below.
      want.stopngo.weights = r.stopngo.weights;
      want.stopngo.stopngoDebug = 1;
      want.stopngo.f276 = 3;
      want.stopngo.width = 480;
      want.stopngo.height = 320;
      want.stopngo.bonnetY = 360;
      want.stopngo.centerX = 400;
      want.stopngo.f296 = 6;
      EXPECT_EQ(calls[0].Text("stopngo.weights"), "/mnt/blackbox/adas/weight.dat");
    }
    // The unused parts and the padding are zero.
    EXPECT_EQ(memcmp(&r, &want, sizeof r), 0);
  }
  // The lane centre is scaled as unsigned.
  a.centerX = -800;
  pvxbb_test::Clear();
  RECORD_VVR_SetAdasStartStop(1);
  // -800 * 480 wraps to 4294583296, and dividing by 800 gives 5368229. Signed arithmetic would
  // give -480.
  EXPECT_EQ(uint32_t(pvxbb_test::Calls("PVXBB_AdasControl")[0].As<VvrAdasControl>().lane.centerX),
            uint32_t(-800) * 480u / 800u);
}

// Path received by the done function, kept in a global because the lambda captures nothing.
std::string g_done;

TEST_F(CallbackTest, AudioDump) {
  Init();
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/dump"), 1);
  ASSERT_EQ(RECORD_VVR_AudioDump("/mnt/mmc/dump/a.pcm", nullptr), 0);
  char path[kVvrAudioDumpPath];
  RECORD_VVR_AudioDumpPath(path);
  EXPECT_STREQ(path, "/mnt/mmc/dump/a.pcm");
  char block1[] = "abcd", block2[] = "efgh";
  EXPECT_EQ(RECORD_VVR_AudioDumpCallBack(block1, 4), 0);
  EXPECT_EQ(RECORD_VVR_AudioDumpCallBack(block2, 4), 0);
  // Each block is added to the end of the file, so the second does not overwrite the first.
  EXPECT_EQ(HostText(root_.Host("/mnt/mmc/dump/a.pcm")), "abcdefgh");
  // Stop with a done function: it gets the path, then the path is cleared.
  g_done.clear();
  EXPECT_EQ(RECORD_VVR_AudioDump(nullptr, [](const char* p) { g_done = p; }), 0);
  EXPECT_EQ(g_done, "/mnt/mmc/dump/a.pcm");
  RECORD_VVR_AudioDumpPath(path);
  EXPECT_STREQ(path, "");
  // With the path cleared, a late block is accepted with 0 but written nowhere: the file keeps its
  // eight bytes.
  EXPECT_EQ(RECORD_VVR_AudioDumpCallBack(block1, 4), 0);
  EXPECT_EQ(HostText(root_.Host("/mnt/mmc/dump/a.pcm")), "abcdefgh");
  // Stop without one still clears and stops the peeking.
  ASSERT_EQ(RECORD_VVR_AudioDump("/mnt/mmc/dump/b.pcm", nullptr), 0);
  EXPECT_EQ(RECORD_VVR_AudioDump(nullptr, nullptr), 0);
  RECORD_VVR_AudioDumpPath(path);
  EXPECT_STREQ(path, "");
  std::vector<int64_t> peeks;
  for (const pvxbb_test::Call& c : pvxbb_test::Calls("PVXBB_PeekAudio")) peeks.push_back(c.args.at(0));
  // Two dumps, each switching the peeking on with 1 and off with 0. The stop without a done
  // function must send its 0 as well.
  EXPECT_EQ(peeks, (std::vector<int64_t>{1, 0, 1, 0}));
}

TEST_F(CallbackTest, AudioDumpOnlyIntoACard) {
  Init();
  ASSERT_EQ(BoardMkdirs("/mnt/mmc1/x"), 1);
  ASSERT_EQ(BoardMkdirs("/etc"), 1);
  // Both links lie under the card's folder but lead to /etc, one as a folder and one as the file
  // itself, so a check of the path's beginning alone would accept them.
  ASSERT_EQ(symlink(root_.Host("/etc").c_str(), root_.Host("/mnt/mmc/out").c_str()), 0);
  ASSERT_EQ(symlink(root_.Host("/etc/passwd").c_str(), root_.Host("/mnt/mmc/link.pcm").c_str()), 0);
  struct Case {
    const char* path;
    int result;
  } cases[] = {{"/mnt/mmc1/x/a.pcm", 0},
               {"/tmp/a.pcm", -1},
               {"/mnt/mmc/../etc/a.pcm", -1},
               {"/mnt/mmc/out/a.pcm", -1},
               {"/mnt/mmc/link.pcm", -1},
               {"/mnt/mmcX/a.pcm", -1},
               {"/mnt/mmc/missing/a.pcm", -1},
               {"/mnt/mmc/", -1},
               {"", -1},
               {"/mnt/mmc/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.pcm", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    pvxbb_test::Clear();
    // Ends a dump that the previous case may have started. The second clear then removes the peek
    // call this stop makes, leaving only those of the start under test.
    RECORD_VVR_AudioDump(nullptr, nullptr);
    pvxbb_test::Clear();
    EXPECT_EQ(RECORD_VVR_AudioDump(c.path, nullptr), c.result);
    char path[kVvrAudioDumpPath];
    RECORD_VVR_AudioDumpPath(path);
    // A refused path must not be stored: it stays empty and no peeking starts.
    EXPECT_EQ(path[0] != 0, c.result == 0);
    EXPECT_EQ(pvxbb_test::Calls("PVXBB_PeekAudio").size(), c.result == 0 ? 1u : 0u);
  }
  // A failed open is logged per block and the dump goes on.
  ASSERT_EQ(RECORD_VVR_AudioDump("/mnt/mmc1/x/a.pcm", nullptr), 0);
  // The file is opened for each block, not held open from the start, so a folder put there
  // afterwards makes the next block fail.
  ASSERT_EQ(BoardMkdirs("/mnt/mmc1/x/a.pcm"), 1);  // a folder in the file's place
  char block[] = "abcd";
  std::string out = Output([&] { RECORD_VVR_AudioDumpCallBack(block, 4); });
  EXPECT_NE(out.find("RECORD_VVR_AudioDumpCallBack(): Failed to open '/mnt/mmc1/x/a.pcm' ("), std::string::npos)
      << out;
}

TEST_F(CallbackTest, SampleOfTheExample) {
  UserDataRecord u;
  memset(&u, 0, sizeof u);
  u.sec = 1709283907;
  u.usec = 250000;
  u.gX = 0.5f;
  u.gY = -0.25f;
  u.gZ = 1.0f;
  u.latitude = 4807.038f;
  u.longitude = 1131.000f;
  u.northSouth = 'N';
  u.eastWest = 'E';
  u.speed = 43;
  UserDataSample s;
  // The fill shows any byte the conversion fails to write: bytes 0 to 39 and 53 to 55 must come
  // out as zero, not 0xee.
  memset(&s, 0xee, sizeof s);
  RECORD_VVR_User_To_FSH(&u, &s);
  unsigned char bytes[72];
  // Fields are read by byte offset instead of by member, so a shift in the record's layout fails
  // here. The three acceleration floats start at 40, the hemisphere byte is 52, and speed,
  // latitude, longitude and whole seconds follow from 56 in steps of four.
  memcpy(bytes, &s, sizeof bytes);
  for (int k = 0; k < 40; ++k) EXPECT_EQ(bytes[k], 0) << k;
  for (int k = 53; k < 56; ++k) EXPECT_EQ(bytes[k], 0) << k;
  EXPECT_EQ(bytes[52], 0x06);
  float f[3];
  memcpy(f, bytes + 40, sizeof f);
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(f[1], -0.25f);
  EXPECT_EQ(f[2], 1.0f);
  float speed, lat, lon;
  uint32_t time;
  memcpy(&speed, bytes + 56, 4);
  memcpy(&lat, bytes + 60, 4);
  memcpy(&lon, bytes + 64, 4);
  memcpy(&time, bytes + 68, 4);
  EXPECT_EQ(speed, 43.0f);
  EXPECT_EQ(lat, 4807.038f);
  EXPECT_EQ(lon, 1131.000f);
  EXPECT_EQ(time, 1709283907u);
}

// Bit 0x02 says that north or south is known and 0x01 marks south; 0x04 says that east or west is
// known and 0x08 marks west. So S and E give 0x02 + 0x01 + 0x04 = 0x07, and an unknown letter
// leaves both of its bits clear.
TEST_F(CallbackTest, SampleHemispheres) {
  struct Case {
    char ns, ew;
    uint8_t bits;
  } cases[] = {{'N', 'E', 0x06}, {'S', 'E', 0x07}, {'N', 'W', 0x0e}, {'S', 'W', 0x0f},
               {0, 'E', 0x04},   {'N', 0, 0x02},   {0, 0, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.ns ? c.ns : '-') + (c.ew ? c.ew : '-'));
    UserDataRecord u;
    memset(&u, 0, sizeof u);
    u.northSouth = c.ns;
    u.eastWest = c.ew;
    UserDataSample s;
    RECORD_VVR_User_To_FSH(&u, &s);
    EXPECT_EQ(s.hemisphere, c.bits);
  }
}

TEST_F(CallbackTest, StreamSizeAndNetPost) {
  Init();
  StreamInfo info;
  // The pattern shows that the failed call before the start leaves the width untouched.
  memset(&info, 0x11, sizeof info);
  EXPECT_NE(RECORD_VVR_NetStreamGetInfo(&info), 0);  // no media yet
  EXPECT_EQ(info.width, 0x11111111);
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  EXPECT_EQ(RECORD_VVR_NetStreamGetInfo(&info), 0);
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 240);
  EXPECT_EQ(RECORD_VVR_NetStreamGetInfo(nullptr), -2);
  EXPECT_EQ(RECORD_VVR_NetPost(3), 0);
  // Comparing the whole list also proves that starting the pipeline sent no report of its own.
  EXPECT_EQ(g_up, (std::vector<std::string>{"net 3"}));
}

TEST_F(CallbackTest, TemperatureFlagReachesTheLine) {
  // Adds one hook to the set that SetUp installed, instead of replacing that set.
  RecordVvrCallbacks up = RECORD_VVR_Callbacks();
  up.offReason = [] { return 5; };
  RECORD_VVR_SetCallbacks(up);
  UserDataRecord u;
  memset(&u, 0, sizeof u);
  u.temperature = 41;
  RecordSetUserData(u);
  char line[128];
  RECORD_VVR_TextOverlay_TempOn(1);
  RECORD_VVR_FontOverlayCallBack(line, sizeof line, 0);
  EXPECT_NE(std::string(line).find(" 41'C MIC "), std::string::npos) << line;
  EXPECT_NE(std::string(line).find(" HTS"), std::string::npos) << line;
  // The stored temperature is still 41, so its disappearance from the line is due to the flag
  // alone.
  RECORD_VVR_TextOverlay_TempOn(0);
  RECORD_VVR_FontOverlayCallBack(line, sizeof line, 0);
  EXPECT_EQ(std::string(line).find("'C"), std::string::npos) << line;
  strcpy(line, "old");
  // With 4 as the last argument the buffer is emptied, so the old text cannot be drawn again.
  EXPECT_EQ(RECORD_VVR_FontOverlayCallBack(line, sizeof line, 4), 0);
  EXPECT_STREQ(line, "");
}

}  // namespace

// The card's option files, the tuning version, the record dump and the
// auto-record-change test thread, on fixture files in a fresh board root.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "fake_seams.h"
#include "rec_test_support.h"
#include "roadrec/record_control.h"
#include "roadrec/record_info.h"
#include "roadrec/record_log.h"
#include "roadrec/record_seams.h"

// Runs the recorder's service calls directly on the test's thread and checks getters, log text and
// the fake journal. A fixture gives each test a fresh board root, so the option and version files
// are the ones a test writes there, and getters change after the option check or a version reload
// has run. The dump test fills a record byte by byte and finds the same bytes again in the log.
// The auto-change test starts the real test thread and steers it through this flag: 1 before the
// start, 0 before the join.
std::atomic<int> recordThreadRun{0};  // the control layer's flag, which this test plays

namespace {

class ServiceTest : public ::testing::Test {
 protected:
  // The old root is saved before the switch, because TearDown has to put it back for whatever test
  // follows. Level 0 and an empty fake journal give each test the same start.
  void SetUp() override {
    previous_ = BoardRoot();
    BoardSetRootForTest(root_.path());
    SetRecordLevel(0);
    FakeReset();
  }
  void TearDown() override { BoardSetRootForTest(previous_); }
  // Makes the folders first, since an ofstream does not create them. Opening truncates, so a
  // second Write to the same path replaces the text.
  void Write(const std::string& board_path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root_.Host(board_path)).parent_path());
    std::ofstream(root_.Host(board_path)) << text;
  }
  // remove_all takes a file, a whole folder or a path that does not exist, so a test may call this
  // without knowing what is there.
  void Remove(const std::string& board_path) { std::filesystem::remove_all(root_.Host(board_path)); }
  // A null text means no file and "" means an empty file. The option check treats these two
  // differently, so the distinction has to survive here.
  void Option(const char* name, const char* text) {
    std::string path = std::string("/mnt/mmc/.CONFIG/") + name;
    if (text) Write(path, text);
    else Remove(path);
  }
  // Rereads the option files and returns what that logged. The getters show a changed file only
  // after this has run.
  std::string Check() {
    Capture out;
    RecordStartOptionCheck();
    return out.Take();
  }

  sim::TempRoot root_;
  std::string previous_;
};

TEST_F(ServiceTest, IspDebugMode) {
  struct Case {
    const char* text;  // null: no file
    int mode;
  };
  // A file that is there turns the mode on even when it holds 0, text or nothing: these all give
  // 1, while 5 stays 5. Only a missing file gives 0.
  const Case cases[] = {{nullptr, 0}, {"0\n", 1}, {"1\n", 1}, {"5\n", 5}, {"x\n", 1}, {"", 1}};
  for (const Case& c : cases) {
    Option("isp_debug.txt", c.text);
    std::string log = Check();
    EXPECT_EQ(c.mode, Record_get_isp_debug_mode()) << (c.text ? c.text : "none");
    bool line = log.find(">>>>>>>record_isp_debug_mode:" + std::to_string(c.mode) + "<<<<<<<<") != std::string::npos;
    // The line is logged only when the file exists, so the null case must not show it, not even
    // with mode 0.
    EXPECT_EQ(c.text != nullptr, line) << log;
  }
}

TEST_F(ServiceTest, CodecClockAndTrick) {
  struct Case {
    const char* text;  // null: no file
    int clock, set;
  };
  // Positive values end on a step: 1 and 300 become 312, 313 becomes 336, and 336 stays. Zero, a
  // negative number and text are kept as read but leave the set flag at 0. No file at all counts
  // as set, with 312, unlike an empty file.
  const Case cases[] = {
      {"300\n", 312, 1}, {"313\n", 336, 1}, {"336\n", 336, 1}, {"1\n", 312, 1}, {"0\n", 0, 0},
      {"-24\n", -24, 0}, {"abc\n", 0, 0},   {"", 0, 0},        {nullptr, 312, 1},
  };
  for (const Case& c : cases) {
    Option("codec-clk.txt", c.text);
    std::string log = Check();
    const char* what = c.text ? c.text : "none";
    EXPECT_EQ(c.clock, RecordGetCustomCodecCLK()) << what;
    EXPECT_EQ(c.set, RecordIsCustomClockSet()) << what;
    bool logged = log.find("Codec Clock Set:" + std::to_string(c.clock)) != std::string::npos;
    EXPECT_EQ(c.set == 1, logged) << what << log;
  }
  // The trick is on with and without the file; just the log line tells the two apart, "Enabled!"
  // without it and "Set!" with it.
  Option("codec-trick.txt", nullptr);
  std::string log = Check();
  EXPECT_EQ(1, RecordIsCodecTricky());
  EXPECT_NE(std::string::npos, log.find("Codec Tricky Enabled!")) << log;
  Option("codec-trick.txt", "");
  log = Check();
  EXPECT_EQ(1, RecordIsCodecTricky());
  EXPECT_NE(std::string::npos, log.find("Codec Tricky Set!")) << log;
}

TEST_F(ServiceTest, OpdPathIsTheFirstMatchInNameOrder) {
  Remove("/mnt/mmc/isp_config");
  Check();
  EXPECT_EQ(nullptr, Record_isp_opd_path_get());
  // b is written before a, so taking the files in order of creation would give the wrong one. The
  // .txt file must not match at all, which the last check shows once it is alone.
  Write("/mnt/mmc/isp_config/b_opd_2.ini", "");
  Write("/mnt/mmc/isp_config/a_opd_1.ini", "");
  Write("/mnt/mmc/isp_config/c_opd.txt", "");
  std::string log = Check();
  ASSERT_NE(nullptr, Record_isp_opd_path_get());
  EXPECT_STREQ("/mnt/mmc/isp_config/a_opd_1.ini", Record_isp_opd_path_get());
  EXPECT_NE(std::string::npos, log.find(" record_isp_opd_test_mode: /mnt/mmc/isp_config/a_opd_1.ini")) << log;
  // A second check drops the old one.
  Remove("/mnt/mmc/isp_config/a_opd_1.ini");
  Remove("/mnt/mmc/isp_config/b_opd_2.ini");
  Check();
  EXPECT_EQ(nullptr, Record_isp_opd_path_get());
}

TEST_F(ServiceTest, TuningVersionFromTheFirstFolderThatHasOne) {
  Option("isp_debug.txt", nullptr);
  Check();
  EXPECT_EQ(nullptr, Record_isp_tuning_ver_reload(0)) << "debug mode 0";

  // Reloading needs a debug mode other than 0, so the file is written and checked before any
  // version is asked for.
  Option("isp_debug.txt", "1\n");
  Check();
  Remove("/mnt/mmc/isp_config");
  Remove("/mnt/blackbox/bin/isp-ini");
  EXPECT_EQ(nullptr, Record_isp_tuning_ver_reload(0)) << "no folder";
  EXPECT_EQ(nullptr, Record_isp_tuning_ver_get());

  Write("/mnt/blackbox/bin/isp-ini/linear/isp_ver_linear.txt", "LIN-1.2\n");
  // The first line is 48 characters long, 8 plus 40 x. The version keeps 31 of them, 8 plus 23 x,
  // and nothing of the second line.
  Write("/mnt/blackbox/bin/isp-ini/wdr/isp_ver_wdr.txt", "WDR-3.4-" + std::string(40, 'x') + "\nsecond\n");
  struct Case {
    int wdr;
    const char* version;
  };
  const Case cases[] = {{0, "LIN-1.2"}, {1, "WDR-3.4-xxxxxxxxxxxxxxxxxxxxxxx"}};
  for (const Case& c : cases) {
    Capture out;
    const char* v = Record_isp_tuning_ver_reload(c.wdr);
    std::string log = out.Take();
    ASSERT_NE(nullptr, v) << c.wdr;
    EXPECT_STREQ(c.version, v);
    // Guards the test's own data: the x's above are typed by hand and must come to the 31
    // characters the version is cut to.
    EXPECT_EQ(31u, std::string(cases[1].version).size());
    EXPECT_NE(std::string::npos, log.find(std::string("ISP Tuning Version: ") + c.version)) << log;
    EXPECT_STREQ(c.version, Record_isp_tuning_ver_get());
  }
  // The card's folder comes first; a match that cannot be read ends the search.
  Write("/mnt/mmc/isp_config/ver_card.txt", "CARD-9\n");
  EXPECT_STREQ("CARD-9", Record_isp_tuning_ver_reload(1));
  std::filesystem::remove(root_.Host("/mnt/mmc/isp_config/ver_card.txt"));
  // A folder whose name matches is found but cannot be read as a file. The result is null although
  // the WDR file in the other folder is still there, so the search does not fall back.
  std::filesystem::create_directories(root_.Host("/mnt/mmc/isp_config/ver_dir.txt"));
  EXPECT_EQ(nullptr, Record_isp_tuning_ver_reload(1)) << "a folder named like the file";
}

// Every byte of the record differs from its neighbours, so a field printed
// from the wrong place shows.
TEST_F(ServiceTest, DumpPrintsTheFieldsFromTheirPlaces) {
  ROADREC_INFO filled;
  auto* bytes = reinterpret_cast<unsigned char*>(&filled);
  // Values run from 1 to 251, so no byte is 0. As 251 is no power of two, fields 256 bytes apart
  // differ as well: offset 0 holds 1 and offset 256 holds 6.
  for (size_t i = 0; i < sizeof filled; ++i) bytes[i] = static_cast<unsigned char>(i % 251 + 1);
  // Seven bytes are the six characters and the closing zero, without which the text would run on
  // into the fill pattern.
  memcpy(filled.version, "V1.2.3", 7);
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 must print as 2026 and 12. The
  // one-digit times show the zero padding.
  filled.rtcTm.tm_year = 126;
  filled.rtcTm.tm_mon = 11;
  filled.rtcTm.tm_mday = 27;
  filled.rtcTm.tm_hour = 7;
  filled.rtcTm.tm_min = 8;
  filled.rtcTm.tm_sec = 9;
  RecordSetInfo(filled);
  auto u8 = [&](size_t offset) { return std::to_string(bytes[offset]); };
  // Copies the four bytes out instead of casting the pointer, which keeps the read valid at any
  // offset.
  auto i32 = [&](size_t offset) {
    int32_t v;
    memcpy(&v, bytes + offset, 4);
    return std::to_string(v);
  };
  struct Expect {
    const char* name;
    std::string value;
  };
  // Offsets inside arrays are worked out by hand from the element size. Row 2, column 1 of the
  // two-column rearMotionParam is element 2 * 2 + 1 = 5, and 5 * 4 gives byte 20.
  const Expect expects[] = {
      {"version", "V1.2.3"},
      {"recordStatus", i32(offsetof(ROADREC_INFO, recordStatus))},
      {"rearConnect[2]", u8(offsetof(ROADREC_INFO, rearConnect) + 2)},
      {"rearResolution[2]", i32(offsetof(ROADREC_INFO, rearResolution) + 8)},
      {"timelapse.timelapseParkPCnt[3]", u8(offsetof(ROADREC_INFO, timelapse.timelapseParkPCnt) + 3)},
      {"resolution.parkEncHeight[3]", i32(offsetof(ROADREC_INFO, resolution.parkEncHeight) + 12)},
      {"fps.driveEncFPS[1]", u8(offsetof(ROADREC_INFO, fps.driveEncFPS) + 1)},
      {"motion.rearMotionParam[2][1]", i32(offsetof(ROADREC_INFO, motion.rearMotionParam) + 20)},
      {"motion.rearMotionParam[0][0]", i32(offsetof(ROADREC_INFO, motion.rearMotionParam))},
      {"bitrate.parkRearBitrate", i32(offsetof(ROADREC_INFO, bitrate.parkRearBitrate))},
      {"fixedSize.fixedParkEvt[3]", i32(offsetof(ROADREC_INFO, fixedSize.fixedParkEvt) + 12)},
      {"sdRatio[1].parkEvtEnable", u8(offsetof(ROADREC_INFO, sdRatio) + sizeof(SD_RATIO) + 38)},
      {"pip.rear[2].lr", i32(offsetof(ROADREC_INFO, pip.rear) + 2 * sizeof(PIP_RECT) + 28)},
      {"adasParam.stopngoDebug", u8(offsetof(ROADREC_INFO, adasParam.stopngoDebug))},
      {"returnMute", u8(offsetof(ROADREC_INFO, returnMute))},
      {"rtcTm", "2026/12/27 - 07:08:09"},
  };
  SetRecordLevel(2);
  Capture quiet;
  RecordInfoDump();
  EXPECT_EQ("", quiet.Take()) << "nothing below level 3";
  SetRecordLevel(3);
  Capture out;
  RecordInfoDump();
  std::string log = out.Take();
  for (const Expect& e : expects) {
    // The blank after the name keeps a short name from matching a longer one that starts the same
    // way.
    std::string name = std::string("roadrecInfo.") + e.name + " ";
    size_t at = log.find(name);
    ASSERT_NE(std::string::npos, at) << e.name;
    // The value is everything between "= " and the line end, so extra text behind it fails the
    // comparison too.
    size_t eq = log.find("= ", at), end = log.find('\n', at);
    EXPECT_EQ(e.value, log.substr(eq + 2, end - eq - 2)) << e.name;
  }
  auto count = [&](const std::string& part) {
    size_t n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(3u, count("roadrecInfo.rearConnect["));
  EXPECT_EQ(3u, count("roadrecInfo.rearIndex["));
  EXPECT_EQ(6u, count("roadrecInfo.motion.rearMotionParam["));
  EXPECT_EQ(4u, count("roadrecInfo.resolution.captureWidth["));
  EXPECT_EQ(0u, count(".flip")) << "PIP rectangles without flip and zoom";
  Capture print;
  RecordPrintInfo();
  EXPECT_NE(std::string::npos, print.Take().find("roadrecInfo.returnMute")) << "the same dump";
  SetRecordLevel(0);
}

RECORD_AUTO_SCRIPT Script(std::vector<std::pair<const char*, uint32_t>> steps) {
  RECORD_AUTO_SCRIPT s = {};
  s.count = static_cast<int>(steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    snprintf(s.steps[i].name, sizeof s.steps[i].name, "%s", steps[i].first);
    s.steps[i].seconds = steps[i].second;
  }
  return s;
}

// The pipeline calls of the test thread, as "name:kind".
std::vector<std::string> PipelineCalls() {
  // Keeps journal order and drops other calls. The event's first argument goes into the text,
  // because the kind is what tells EVT, MAN and MOT apart.
  std::vector<std::string> calls;
  for (const FakeCall& c : FakeCalls()) {
    if (c.name == "RECORD_VVR_Drive_Start" || c.name == "RECORD_VVR_Drive_Stop") calls.push_back(c.name);
    if (c.name == "RECORD_VVR_EventStart") calls.push_back(c.name + ":" + std::to_string(c.ints.at(0)));
  }
  return calls;
}

TEST_F(ServiceTest, TestThreadRunsTheStepsInTurnUntilTheRecordThreadEnds) {
  // Sets how long a script second lasts, fifty times shorter than in the last part of this test,
  // so several rounds pass quickly.
  RecordAutoChangeSetSecondForTest(20);
  recordThreadRun.store(1);
  Capture out;
  ASSERT_EQ(1, RecordAutoChangeStart(Script({{"INF", 1}, {"EVT", 1}, {"PRK", 1}})));
  // The refused script must leave no trace: its kinds 3 and 2 would break the cycle compared
  // below.
  EXPECT_EQ(0, RecordAutoChangeStart(Script({{"MAN", 1}, {"MOT", 1}}))) << "one test thread at a time";
  // Three calls make one round, so five prove that the script starts again from its first step.
  ASSERT_TRUE(WaitUntil([] { return PipelineCalls().size() >= 5; }));
  // The flag has to fall before the join, because the thread goes on repeating its script while it
  // is 1.
  recordThreadRun.store(0);
  RecordAutoChangeJoin();
  std::string log = out.Take();
  std::vector<std::string> calls = PipelineCalls();
  const std::vector<std::string> cycle = {"RECORD_VVR_Drive_Start", "RECORD_VVR_EventStart:1", "RECORD_VVR_Drive_Stop"};
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(cycle[i % 3], calls[i]) << i;
  EXPECT_NE(std::string::npos, log.find("AUTO-REC-CHANGE  EVT : 1 sec")) << log;

  // The other names, and one that does nothing.
  FakeReset();
  recordThreadRun.store(1);
  // MAN starts kind 3, MOT kind 2 and XYZ calls nothing, so four calls span two rounds. More may
  // follow before the flag falls, so only the first four are compared.
  ASSERT_EQ(1, RecordAutoChangeStart(Script({{"MAN", 1}, {"MOT", 1}, {"XYZ", 1}})));
  ASSERT_TRUE(WaitUntil([] { return PipelineCalls().size() >= 4; }));
  recordThreadRun.store(0);
  RecordAutoChangeJoin();
  calls = PipelineCalls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ((std::vector<std::string>{"RECORD_VVR_EventStart:3", "RECORD_VVR_EventStart:2", "RECORD_VVR_EventStart:3",
                                      "RECORD_VVR_EventStart:2"}),
            std::vector<std::string>(calls.begin(), calls.begin() + 4));

  // A long step ends with the record thread, not after its time.
  FakeReset();
  RecordAutoChangeSetSecondForTest(1000);
  recordThreadRun.store(1);
  ASSERT_EQ(1, RecordAutoChangeStart(Script({{"INF", 3600}, {"PRK", 3600}})));
  ASSERT_TRUE(WaitUntil([] { return PipelineCalls().size() >= 1; }));
  recordThreadRun.store(0);
  RecordAutoChangeJoin();
  // The count of 1 shows that ending the first step early does not run PRK on the way out.
  EXPECT_EQ(1u, PipelineCalls().size());
}

TEST_F(ServiceTest, TrivialServiceCalls) {
  EXPECT_EQ(0, Record_get_ahd_debug_mode());
  EXPECT_EQ(0, RecordKmsg());
  EXPECT_EQ(0, RecordTestROIGetNum());
  // Starting from 7 makes the zeros visible that index 0 writes. Index 0 is answered although the
  // number of regions is 0; 1 and -1 are refused.
  int32_t a = 7, b = 7, c = 7;
  EXPECT_EQ(1, RecordTestROIGetNth(0, &a, &b, &c));
  EXPECT_EQ(0, a + b + c);
  EXPECT_EQ(0, RecordTestROIGetNth(1, &a, &b, &c));
  EXPECT_EQ(0, RecordTestROIGetNth(-1, &a, &b, &c));
}

}  // namespace

// The recording-file layer over the real file manager, thumbnail store and
// repair tool, in a fresh board root per case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "avi_builder.h"
#include "board/board.h"
#include "board/board_card.h"
#include "board/board_file.h"
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/wire_tm.h"
#include "libqjthumb/libqjthumb.h"
#include "roadrec/record_info.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_file.h"
#include "sim/layout.h"
#include "sim/temp_root.h"
#include "vvr_file_doubles.h"

namespace {

constexpr int kMiB = 1 << 20;

// Takes calendar values as written and converts them to what struct tm holds: 2024 becomes 124 and
// March (3) becomes 2. tm_isdst is -1, which leaves it to mktime to find out whether summer time
// applies.
struct tm At(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

// Runs the real file layer in a board root of its own. A case first edits info_, then calls
// SDInit, which publishes info_ and sets up the cards; edits to info_ after that have no effect
// until the next SDInit.
class VvrFileTest : public ::testing::Test {
 public:
  // The board root is filled before the board functions are pointed at it, and the doubles are
  // wired before the file layer is touched. The debug level is in the environment before
  // RECORD_VVR_DebugInit runs, because many cases look for log lines in the captured output.
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_EQ(sim::InitRoot(root_.path(), std::string(BB_BIN_DIR) + "/boardsim"), 1);
    BoardSetRootForTest(root_.path());
    VvrFileDoublesReset();
    setenv("BB_DEBUG_RECORD_VVR", "3", 1);
    RECORD_VVR_DebugInit();
    info_ = CardInfo();
  }
  // The managers and the thumbnail store are process-wide, so they are closed here, while the
  // board root still points at this case's folder. Left open, they would carry over into the next
  // case, where SDInit does nothing while managers run.
  void TearDown() override {
    RECORD_VVR_FileMan_DeInit();
    thumb_db_close_all();
    RECORD_VVR_DebugDeinit();
    BoardSetRootForTest("");
  }

  // Every kind of the first card enabled with a share, small files, no
  // pre-allocation; the second card off.
  static ROADREC_INFO CardInfo() {
    // Everything not set below stays zero, which is what keeps the second card off: its sdRatio
    // entry has no enabled kind.
    ROADREC_INFO i;
    memset(&i, 0, sizeof i);
    SD_RATIO& r = i.sdRatio[0];
    r.ratioDrive = 40, r.ratioEvent = 20, r.ratioPark = 20, r.ratioParkEvent = 10;
    r.numManual = 5, r.numEventJpeg = 6, r.numUserJpeg = 7;
    r.infEnable = r.evtEnable = r.parkEnable = r.userEnable = r.ejpegEnable = r.ujpegEnable = r.parkEvtEnable = 1;
    ROADREC_FIXEDSIZE& f = i.fixedSize;
    // Each kind gets a different size (1, 2, 3, 4, 0.5 and 6 MiB), just as the counts 5, 6 and 7
    // above differ, so a record built from the wrong field shows up in ExpectRecords.
    f.fixedDrv[0] = 1 * kMiB, f.fixedEvt[0] = 2 * kMiB, f.fixedPark[0] = 3 * kMiB, f.fixedUser[0] = 4 * kMiB;
    f.fixedJpeg[0] = kMiB / 2, f.fixedParkEvt[0] = 6 * kMiB;
    return i;
  }
  // Copies the first card's shares but gives driving 30 instead of 40, so a record taken from the
  // wrong card's settings can be told apart.
  static void SecondCard(ROADREC_INFO* i) {
    i->sdRatio[1] = i->sdRatio[0];
    i->sdRatio[1].ratioDrive = 30;
  }

  // Publishes info_ and sets up the cards, with mode 1 when the drive double says driving and 4
  // otherwise. The count starts at -5, a value no set-up should give, so an output that was never
  // written is noticed through fileCount_.
  int SDInit() {
    RecordSetInfo(info_);
    int count = -5;
    int r = RECORD_VVR_SDInit(RecordIsDrive() ? 1 : 4, WIRE_TM{}, &count);
    fileCount_ = count;
    return r;
  }
  std::string Host(const std::string& board) const { return root_.Host(board); }
  // Makes the parent folder first, as ofstream does not create folders. A failed ASSERT returns
  // from this helper alone; the calling case runs on and is reported as failed.
  void Write(const std::string& board, const std::string& text = "data") {
    ASSERT_EQ(BoardMkdirs(board.substr(0, board.rfind('/')), 0755), 1) << board;
    std::ofstream(Host(board)) << text;
  }
  bool Exists(const std::string& board) const {
    // lstat looks at the name itself, so a symbolic link counts as present whatever it points to.
    struct stat st;
    return lstat(Host(board).c_str(), &st) == 0;
  }
  // Gives back what fn writes to standard output. Captures cannot be nested, as gtest allows one
  // at a time, so fn must not call Output or Repair itself.
  static std::string Output(const std::function<void()>& fn) {
    ::testing::internal::CaptureStdout();
    fn();
    return ::testing::internal::GetCapturedStdout();
  }
  // The 1105 reports sent to the controller.
  static std::vector<WIRE_TM> ClockReports() {
    std::vector<WIRE_TM> out;
    for (const IPC_MESSAGE& m : VvrSentMessages())
      if (m.id == IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE) {
        WIRE_TM t;
        // The size is checked first because the payload is then copied as raw bytes into a
        // WIRE_TM.
        EXPECT_EQ(m.size, int32_t(sizeof t));
        memcpy(&t, m.data, sizeof t);
        out.push_back(t);
      }
    return out;
  }
  // A new video file (or snapshot) of kind named by the card's manager and
  // written.
  std::string NewVideo(int kind, const struct tm& t, int channel = 1, bool snapshot = false) {
    char name[JNX_FILEMAN_PATH_MAX] = "";
    // The name functions take a pointer to a tm that is not const, so they work on a copy and the
    // caller's time stays as it was.
    struct tm copy = t;
    void* h = RECORD_VVR_FileMan_GetHandle(0);
    if (snapshot)
      RECORD_VVR_JPGGetFileName(h, channel, kind, &copy, name);
    else
      RECORD_VVR_GetFileName(h, channel, kind, &copy, name);
    // A kind that has no file of this sort yields an empty name; then nothing is written and the
    // caller gets an empty string.
    if (name[0]) Write(name);
    return name;
  }
  std::string NewSnapshot(int kind, const struct tm& t, int channel = 1) { return NewVideo(kind, t, channel, true); }

  sim::TempRoot root_;
  ROADREC_INFO info_;
  int fileCount_ = 0;
};

// ---- Names ----

TEST_F(VvrFileTest, NamesCarryTimeCameraAndLetterAndSkipTakenSeconds) {
  // The rows show the naming rule: channel 1 is FO and channels 2 and 3 are FR, while a jpg
  // carries no camera part. A second counts as taken when the same stem exists as either avi or
  // tmp, and the time then moves on a second at a time, also past midnight and the end of the
  // year. As snapshots have no camera part, those of two channels compete for the same second.
  struct Case {
    const char* what;
    struct tm time;
    const char* folder;
    const char* letter;
    int channel;
    const char* ext;
    std::vector<std::string> taken;
    const char* name;
  };
  const struct tm t = At(2024, 3, 1, 9, 5, 7);
  const Case cases[] = {
      {"front", t, "/mnt/mmc/Normal", "N", 1, "tmp", {}, "20240301-09h05m07s_FO_N.tmp"},
      {"rear", t, "/mnt/mmc/Normal", "N", 2, "tmp", {}, "20240301-09h05m07s_FR_N.tmp"},
      {"third camera", t, "/mnt/mmc/Event", "E", 3, "tmp", {}, "20240301-09h05m07s_FR_E.tmp"},
      {"finished", t, "/mnt/mmc/Normal", "N", 1, "avi", {}, "20240301-09h05m07s_FO_N.avi"},
      {"snapshot", t, "/mnt/mmc/Ejpg", "E", 1, "jpg", {}, "20240301-09h05m07s_E.jpg"},
      {"user snapshot", t, "/mnt/mmc/Jpg", "C", 2, "jpg", {}, "20240301-09h05m07s_C.jpg"},
      {"taken", t, "/mnt/mmc/Normal", "N", 1, "tmp", {"20240301-09h05m07s_FO_N.avi"},
       "20240301-09h05m08s_FO_N.tmp"},
      {"taken twice", t, "/mnt/mmc/Normal", "N", 1, "tmp",
       {"20240301-09h05m07s_FO_N.avi", "20240301-09h05m08s_FO_N.avi"}, "20240301-09h05m09s_FO_N.tmp"},
      {"still written", t, "/mnt/mmc/Event", "E", 1, "tmp", {"20240301-09h05m07s_FO_E.tmp"},
       "20240301-09h05m08s_FO_E.tmp"},
      {"other camera", t, "/mnt/mmc/Normal", "N", 2, "tmp", {"20240301-09h05m07s_FO_N.avi"},
       "20240301-09h05m07s_FR_N.tmp"},
      {"snapshot of the next channel", t, "/mnt/mmc/Ejpg", "E", 2, "jpg", {"20240301-09h05m07s_E.jpg"},
       "20240301-09h05m08s_E.jpg"},
      {"end of day", At(2024, 3, 1, 23, 59, 59), "/mnt/mmc/Normal", "N", 1, "tmp", {"20240301-23h59m59s_FO_N.avi"},
       "20240302-00h00m00s_FO_N.tmp"},
      {"end of year", At(2024, 12, 31, 23, 59, 59), "/mnt/mmc/Normal", "N", 1, "tmp",
       {"20241231-23h59m59s_FO_N.tmp"}, "20250101-00h00m00s_FO_N.tmp"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder of its own: a name handed out stays taken.
    const std::string folder = c.folder + std::to_string(index++);
    for (const std::string& f : c.taken) Write(folder + "/" + f);
    // The buffer starts with other text, so a function that returns without writing a name is
    // caught by the comparison below.
    char out[JNX_FILEMAN_PATH_MAX] = "junk";
    std::string log = Output([&] {
      EXPECT_EQ(RECORD_VVR_FileMan_MakeFileName(out, folder.c_str(), &c.time, c.letter, c.channel, c.ext), 0);
    });
    EXPECT_EQ(std::string(out), folder + "/" + c.name);
    EXPECT_NE(log.find("MAKE NAME: " + folder + "/" + c.name), std::string::npos) << log;
  }
  // A name handed out is taken before its file is written: the snapshots of
  // two channels in one second.
  char first[JNX_FILEMAN_PATH_MAX], second[JNX_FILEMAN_PATH_MAX];
  ASSERT_EQ(RECORD_VVR_FileMan_MakeFileName(first, "/mnt/mmc/Ejpg", &t, "E", 1, "jpg"), 0);
  ASSERT_EQ(RECORD_VVR_FileMan_MakeFileName(second, "/mnt/mmc/Ejpg", &t, "E", 2, "jpg"), 0);
  EXPECT_STREQ(first, "/mnt/mmc/Ejpg/20240301-09h05m07s_E.jpg");
  EXPECT_STREQ(second, "/mnt/mmc/Ejpg/20240301-09h05m08s_E.jpg");
  // A name that does not fit the path buffer is refused.
  char out[JNX_FILEMAN_PATH_MAX] = "junk";
  // 120 characters of folder, a slash and the 27 characters of the name make 148, more than the
  // path buffer holds. The buffer must come back empty rather than with a shortened path.
  EXPECT_EQ(RECORD_VVR_FileMan_MakeFileName(out, std::string(120, 'x').c_str(), &t, "N", 1, "tmp"), -1);
  EXPECT_STREQ(out, "");
}

// Kind 2 is the one whose folder depends on the drive flag: Event with letter E when driving,
// Parking with P when parked. Its snapshots go to Ejpg in both states. A video kind without a
// folder of its own still returns 0, so a caller has to look at the empty name and not at the
// result.
TEST_F(VvrFileTest, NameCallbacksPickTheFolderAndLetterOfTheKind) {
  ASSERT_EQ(SDInit(), 0);
  struct Case {
    int kind, drive;
    bool snapshot;
    const char* name;  // "" : no name
  };
  const Case cases[] = {
      {1, 1, false, "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp"},
      {2, 1, false, "/mnt/mmc/Event/20240301-09h05m07s_FO_E.tmp"},
      {2, 0, false, "/mnt/mmc/Parking/20240301-09h05m07s_FO_P.tmp"},
      {4, 0, false, "/mnt/mmc/Motion/20240301-09h05m07s_FO_M.tmp"},
      {8, 1, false, "/mnt/mmc/Camcorder/20240301-09h05m07s_FO_C.tmp"},
      {16, 1, false, ""},
      {0, 1, false, ""},
      {2, 1, true, "/mnt/mmc/Ejpg/20240301-09h05m07s_E.jpg"},
      {2, 0, true, "/mnt/mmc/Ejpg/20240301-09h05m08s_E.jpg"},  // the second in one second
      {8, 1, true, "/mnt/mmc/Jpg/20240301-09h05m07s_C.jpg"},
      {1, 1, true, ""},
      {4, 1, true, ""},
  };
  // The rows share one card and run in order. The second Ejpg row gets second 08 because the row
  // before it was handed 07, although no file was written for it.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " drive " << c.drive << " snapshot " << c.snapshot);
    VvrFile().drive = c.drive;
    struct tm t = At(2024, 3, 1, 9, 5, 7);
    char out[JNX_FILEMAN_PATH_MAX] = "junk";
    void* h = RECORD_VVR_FileMan_GetHandle(0);
    if (c.snapshot)
      RECORD_VVR_JPGGetFileName(h, 1, c.kind, &t, out);
    else
      EXPECT_EQ(RECORD_VVR_GetFileName(h, 1, c.kind, &t, out), 0);
    EXPECT_STREQ(out, c.name);
  }
  // A handle that is no card's manager names nothing and does not crash.
  int other = 0;
  char out[JNX_FILEMAN_PATH_MAX] = "junk";
  struct tm t = At(2024, 3, 1, 9, 5, 7);
  // Unlike an unknown kind, a foreign handle gives a non-zero result as well as an empty name.
  EXPECT_NE(RECORD_VVR_GetFileName(&other, 1, 1, &t, out), 0);
  EXPECT_STREQ(out, "");
  // None of the empty names above came from a full folder, so the control layer must not have been
  // told to stop overwriting.
  EXPECT_EQ(VvrOverwriteStops(), 0);
}

// Follows a snapshot request that finds no room: the call returns -3, leaves the name empty, logs
// the kind and reports the overwrite stop exactly once.
TEST_F(VvrFileTest, FullSnapshotFolderStopsTheOverwrite) {
  // Snapshots only, on a card with less free space than a snapshot folder needs.
  SD_RATIO& r = info_.sdRatio[0];
  r.infEnable = r.evtEnable = r.parkEnable = r.userEnable = r.parkEvtEnable = 0;
  // The card claims 4M, while the snapshot folders ask for 5 MiB of free space (5242880 in the
  // folder records). The size file is in place before SDInit, so the manager works with the small
  // card from the start.
  Write(BoardCardSizeFile("/mnt/mmc"), "4M\n");
  ASSERT_EQ(SDInit(), 0);
  char out[JNX_FILEMAN_PATH_MAX] = "junk";
  struct tm t = At(2024, 3, 1, 9, 5, 7);
  int result = 0;
  std::string log = Output([&] { result = RECORD_VVR_JPGGetFileName(RECORD_VVR_FileMan_GetHandle(0), 1, 8, &t, out); });
  EXPECT_EQ(result, -3);
  EXPECT_STREQ(out, "");
  EXPECT_NE(log.find("RECORD_VVR_GetFileName(8) can not overwrite."), std::string::npos) << log;
  EXPECT_EQ(VvrOverwriteStops(), 1);
}

// ---- Finished files ----

TEST_F(VvrFileTest, FinishedVideoIsHandedOverAndNotifiedByKind) {
  // The bad value decides both the file and the notice. With 1 or 2 the recording is deleted and
  // the notice still goes out. With -1 (size over) the file is kept as avi, but only kind 1 is
  // notified as usual; the other kinds are skipped with a log line. Kind 4 is notified again for
  // -1 when timelapsePark is set.
  struct Case {
    int kind, drive, bad, timelapsePark;
    const char* folder;  // where it was named
    bool kept;           // finished as ".avi" (else deleted)
    int stopBit;         // 0: no notice
    const char* log;     // with %s for the path
  };
  const Case cases[] = {
      {1, 1, 0, 0, "Normal", true, 1, "RECORD_VVR_FileMan_InfRecDone. fast:0, mode:1, bad:0, channel:1, name:%s"},
      {1, 1, -1, 0, "Normal", true, 1, "RecDone(0) error: %s (file size over)"},
      {1, 1, 1, 0, "Normal", false, 1, "RecDone(0) error: %s (too short, remove)"},
      {2, 1, 2, 0, "Event", false, 2, "RecDone(0) error: %s (shorter than event prevsec, remove)"},
      {2, 1, 0, 0, "Event", true, 2, "RECORD_VVR_FileMan_EvtRecDone. fast:0, mode:2, bad:0, channel:1, name:%s"},
      {2, 0, 0, 0, "Parking", true, 32, "RECORD_VVR_FileMan_ParkEvtRecDone. fast:0, mode:2, bad:0, channel:1, name:%s"},
      {2, 1, -1, 0, "Event", true, 0, "EvtRecDone skip : %s"},
      {2, 0, -1, 0, "Parking", true, 0, "ParkEvtRecDone skip : %s"},
      {4, 0, 0, 0, "Motion", true, 4, "RECORD_VVR_FileMan_ParkRecDone. fast:0, mode:4, bad:0, channel:1, name:%s"},
      {4, 0, -1, 0, "Motion", true, 0, "ParkRecDone skip : %s"},
      {4, 0, -1, 1, "Motion", true, 4, "RECORD_VVR_FileMan_ParkRecDone. fast:0, mode:4, bad:-1, channel:1, name:%s"},
      {8, 1, 0, 0, "Camcorder", true, 8, "RECORD_VVR_FileMan_UserRecDone. fast:0, mode:8, bad:0, channel:1, name:%s"},
      {8, 1, -1, 0, "Camcorder", true, 0, "UserRecDone skip : %s"},
  };
  ASSERT_EQ(SDInit(), 0);
  // Each row takes its own second, so no name meets a file left by an earlier row and the clock in
  // the name stays predictable.
  int second = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " drive " << c.drive << " bad " << c.bad);
    // The reset also sets the drive flag back to 1, so the row's own flag has to be set after it.
    VvrFileDoublesReset();
    VvrFile().drive = c.drive;
    // SDInit has already published info_, so the setting is changed in the live record information
    // instead.
    RecordEditInfo([&](ROADREC_INFO& i) { i.timelapse.timelapsePark = uint8_t(c.timelapsePark); });
    std::string path = NewVideo(c.kind, At(2024, 3, 1, 9, 0, second++));
    ASSERT_NE(path.find(std::string("/mnt/mmc/") + c.folder + "/"), std::string::npos) << path;
    std::string log = Output([&] { EXPECT_EQ(RECORD_VVR_RecDone(RECORD_VVR_FileMan_GetHandle(0), c.kind, path.c_str(), 1, c.bad), 0); });
    // Both names end in three letters, so cutting the last three characters and adding "avi" gives
    // the finished name.
    const std::string avi = path.substr(0, path.size() - 3) + "avi";
    EXPECT_EQ(Exists(avi), c.kept);
    EXPECT_FALSE(Exists(path));
    char line[512];
    snprintf(line, sizeof line, c.log, path.c_str());
    EXPECT_NE(log.find(line), std::string::npos) << log;
    std::vector<VvrEventStop> stops = VvrEventStops();
    if (c.stopBit) {
      ASSERT_EQ(stops.size(), 1u);
      EXPECT_EQ(stops[0].bit, c.stopBit);
      EXPECT_EQ(stops[0].channel, 1);
      // The notice carries the name the recording was opened with, ending in tmp, even where the
      // file on the card is already called avi.
      EXPECT_EQ(stops[0].path, path);
    } else {
      EXPECT_TRUE(stops.empty());
    }
  }
}

// The folder in the path, not the drive flag at the end, decides how an event is finished. The
// flag is 0 when RECORD_VVR_RecDone runs, yet the notice has bit 2 for a driving event and not 32
// for a parking one.
TEST_F(VvrFileTest, EventKeepsTheFolderItWasNamedInWhenTheModeChanges) {
  ASSERT_EQ(SDInit(), 0);
  VvrFile().drive = 1;
  std::string path = NewVideo(2, At(2024, 3, 1, 9, 0, 0));
  ASSERT_EQ(path, "/mnt/mmc/Event/20240301-09h00m00s_FO_E.tmp");
  VvrFile().drive = 0;  // parked while the event was written
  RECORD_VVR_RecDone(RECORD_VVR_FileMan_GetHandle(0), 2, path.c_str(), 1, 0);
  EXPECT_TRUE(Exists("/mnt/mmc/Event/20240301-09h00m00s_FO_E.avi"));
  ASSERT_EQ(VvrEventStops().size(), 1u);
  EXPECT_EQ(VvrEventStops()[0].bit, 2);
}

// Both snapshot kinds end in the same handler: kind 8 is logged by
// RECORD_VVR_FileMan_EventJpgRecDone as well, and both give bit 16. The mode in the log line is
// what still tells them apart.
TEST_F(VvrFileTest, FinishedSnapshotOnlyGivesTheSnapshotNotice) {
  ASSERT_EQ(SDInit(), 0);
  for (int kind : {2, 8}) {
    SCOPED_TRACE(kind);
    VvrFileDoublesReset();
    // The kind doubles as the second of the time, so the two snapshots have different names.
    std::string path = NewSnapshot(kind, At(2024, 3, 1, 9, 0, kind), 2);
    ASSERT_FALSE(path.empty());
    std::string log = Output([&] { EXPECT_EQ(RECORD_VVR_JPEGEncDone(RECORD_VVR_FileMan_GetHandle(0), kind, path.c_str(), 2, 0), 0); });
    EXPECT_TRUE(Exists(path));
    char line[256];
    snprintf(line, sizeof line, "RECORD_VVR_FileMan_EventJpgRecDone. fast:0, mode:%d, bad:0, channel:2, name:%s", kind,
             path.c_str());
    EXPECT_NE(log.find(line), std::string::npos) << log;
    std::vector<VvrEventStop> stops = VvrEventStops();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].bit, 16);
    EXPECT_EQ(stops[0].channel, 2);
  }
  // A bad snapshot is taken away by the file manager.
  std::string path = NewSnapshot(8, At(2024, 3, 1, 9, 1, 0));
  RECORD_VVR_JPEGEncDone(RECORD_VVR_FileMan_GetHandle(0), 8, path.c_str(), 1, 1);
  EXPECT_FALSE(Exists(path));
}

// Calls the handlers directly, without a manager. Each gives its notice although bad is -1,
// whereas RECORD_VVR_RecDone skips most kinds for that value: the skip belongs to the path through
// RecDone and not to the handlers.
TEST_F(VvrFileTest, EachKindsHandlerLogsAndGivesItsCloseBit) {
  struct Case {
    const char* name;
    int (*handler)(void*, int, const char*, int, int);
    int bit;
  };
  const Case cases[] = {
      {"RECORD_VVR_FileMan_InfRecDone", RECORD_VVR_FileMan_InfRecDone, 1},
      {"RECORD_VVR_FileMan_EvtRecDone", RECORD_VVR_FileMan_EvtRecDone, 2},
      {"RECORD_VVR_FileMan_ParkRecDone", RECORD_VVR_FileMan_ParkRecDone, 4},
      {"RECORD_VVR_FileMan_UserRecDone", RECORD_VVR_FileMan_UserRecDone, 8},
      {"RECORD_VVR_FileMan_ParkEvtRecDone", RECORD_VVR_FileMan_ParkEvtRecDone, 32},
      {"RECORD_VVR_FileMan_EventJpgRecDone", RECORD_VVR_FileMan_EventJpgRecDone, 16},
      {"RECORD_VVR_FileMan_UserJpgRecDone", RECORD_VVR_FileMan_UserJpgRecDone, 16},
  };
  const char kPath[] = "/mnt/mmc/Jpg/20240301-09h05m07s_C.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VvrFileDoublesReset();
    // Set after the reset, which would put it back to 0; the handlers print it as "fast:1".
    VvrFile().fastStop = 1;
    std::string log = Output([&] { EXPECT_EQ(c.handler(nullptr, 8, kPath, 2, -1), 0); });
    const std::string line =
        std::string(c.name) + ". fast:1, mode:8, bad:-1, channel:2, name:" + kPath;
    EXPECT_NE(log.find(line), std::string::npos) << log;
    std::vector<VvrEventStop> stops = VvrEventStops();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].bit, c.bit);
    EXPECT_EQ(stops[0].channel, 2);
    EXPECT_EQ(stops[0].path, kPath);
  }
}

// ---- Folder records and card set-up ----

struct RecordWant {
  // Holds the values that differ from folder to folder; what all records have in common is checked
  // against constants in ExpectRecords. In the expected tables a folder has either a share (ratio,
  // alloc 1) or a fixed number of files (fileNum, alloc 2), not both.
  const char* folder;
  int mode, ratio, alloc;
  int64_t fileSize, fileNum, minFree;
  int perFolder;
  int64_t size104;
  bool repair;
};

// Compares the records in order, since the position in the list is part of what is expected. The
// count is a fatal check because the loop indexes init.records by the length of want; rename is
// one value for all folders of a card.
void ExpectRecords(const VvrFileManInit& init, const std::vector<RecordWant>& want, int rename) {
  ASSERT_EQ(init.records.size(), want.size()) << init.root;
  for (size_t k = 0; k < want.size(); ++k) {
    const JNX_FILEMAN_INFO& r = init.records[k];
    const RecordWant& w = want[k];
    SCOPED_TRACE(init.root + " " + w.folder);
    EXPECT_STREQ(r.m_mainPath, w.folder);
    EXPECT_EQ(r.m_useNewfolder, 0);
    EXPECT_EQ(r.m_ratio, w.ratio);
    EXPECT_EQ(r.m_sizeAllocType, w.alloc);
    EXPECT_EQ(r.m_fileSize, w.fileSize);
    EXPECT_EQ(r.m_fileNum, w.fileNum);
    EXPECT_EQ(r.m_minFreeSize, w.minFree);
    EXPECT_EQ(r.m_fileNumPerFolder, w.perFolder);
    EXPECT_EQ(r.m_useRename, rename);
    EXPECT_EQ(r.m_recMode, w.mode);
    EXPECT_STREQ(r.m_folderPattern, "^[0-9]{8}+_[0-9]{6}$");
    EXPECT_STREQ(r.m_filePattern,
                 "^[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{2}+_[A-Z]{1}\\.[A-Z]{2}[A-Z0-9]{1}$");
    EXPECT_STREQ(r.m_reservedPattern,
                 "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}[O]{1}[R]{1}[D]{1}[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}"
                 "[D]{1}[0-9]{4}\\.[S]{1}[Y]{1}[S]{1}$");
    EXPECT_STREQ(r.m_reservedExt, "SYS");
    // The length has to agree with the prefix below: ".TFF_" has 5 characters, "RECORD" 6 and
    // "RESERVED" 8, together 19.
    EXPECT_EQ(r.m_reservedPrefixLen, 19);
    EXPECT_EQ(r.m_reservedDigits, 4);
    EXPECT_STREQ(r.m_reservedPrefix, ".TFF_RECORDRESERVED");
    EXPECT_EQ(r.f104, w.size104);
    EXPECT_EQ(r.m_enableFileLoggin, 0);
    EXPECT_EQ(r.m_recoveryCB, w.repair ? RECORD_VVR_FileMan_Recovery : nullptr);
    EXPECT_EQ(r.f164, 0);
    EXPECT_EQ(r.m_NoNameFeatureCheck, 0);
    EXPECT_EQ(r.f177, 0);
  }
}

// Shows where the cards differ: the second one has no Parking folder, a file size of 0 for its
// share folders, no repair callback and no extra block. Minimum free space follows the file size
// of the kind, except for the snapshot folders, which ask for 5 MiB although a snapshot is taken
// as half a MiB.
TEST_F(VvrFileTest, FolderRecordsOfBothCards) {
  SecondCard(&info_);
  info_.sdRatio[1].parkEvtEnable = 1;  // the second card has no Parking folder all the same
  VvrFile().failCard2 = true;          // the first card works alone
  // Written before SDInit, so the first card's manager finds one recording and the counts at the
  // end are 1.
  Write("/mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi");
  ASSERT_EQ(SDInit(), 0);
  std::vector<VvrFileManInit> inits = VvrFileManInits();
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0].root, "/mnt/mmc");
  EXPECT_EQ(inits[1].root, "/mnt/mmc1");
  const int64_t jpeg = kMiB / 2, mib5 = 5242880;
  ExpectRecords(inits[0],
                {{"Normal", 1, 40, 1, 1 * kMiB, 0, 1 * kMiB, 10, 1 * kMiB, true},
                 {"Event", 2, 20, 1, 2 * kMiB, 0, 2 * kMiB, 10, 2 * kMiB, true},
                 {"Motion", 4, 20, 1, 3 * kMiB, 0, 3 * kMiB, 10, 3 * kMiB, true},
                 {"Camcorder", 8, 0, 2, 4 * kMiB, 5, 4 * kMiB, 10, 4 * kMiB, true},
                 {"Ejpg", 16, 0, 2, jpeg, 6, mib5, 50, jpeg, false},
                 {"Jpg", 32, 0, 2, jpeg, 7, mib5, 50, jpeg, false},
                 {"Parking", 64, 10, 1, 0, 0, 6 * kMiB, 10, 6 * kMiB, true}},
                0);
  ExpectRecords(inits[1],
                {{"Normal", 1, 30, 1, 0, 0, 1 * kMiB, 10, 1 * kMiB, false},
                 {"Event", 2, 20, 1, 0, 0, 2 * kMiB, 10, 2 * kMiB, false},
                 {"Motion", 4, 20, 1, 0, 0, 3 * kMiB, 10, 3 * kMiB, false},
                 {"Camcorder", 8, 0, 2, 4 * kMiB, 5, 4 * kMiB, 10, 4 * kMiB, false},
                 {"Ejpg", 16, 0, 2, jpeg, 6, mib5, 50, jpeg, false},
                 {"Jpg", 32, 0, 2, jpeg, 7, mib5, 50, jpeg, false}},
                0);
  ASSERT_TRUE(inits[0].extra);
  for (uint8_t b : inits[0].extraBlock.f0) ASSERT_EQ(b, 0);
  EXPECT_EQ(inits[0].extraBlock.f128, 209715200u);
  EXPECT_FALSE(inits[1].extra);
  // The second card failed: the first one's count alone.
  EXPECT_EQ(RECORD_VVR_FileMan_GetHandle(1), nullptr);
  EXPECT_EQ(RECORD_VVR_FileMan_GetTotalFileNum(0), 1);
  EXPECT_EQ(fileCount_, 1);
}

// A share folder needs both its enable flag and a share above 0; Ejpg and Camcorder go by a file
// count and need no share. Kinds left out leave no gap, so Motion follows Normal directly. The
// second card has no folder at all, and no set-up call is made for it.
TEST_F(VvrFileTest, KindsLeftOutOrWithoutShareTakeNoRecord) {
  info_.sdRatio[0].ratioEvent = 0;   // enabled without a share: the next kind takes its slot
  info_.sdRatio[0].ujpegEnable = 0;  // off
  info_.sdRatio[0].ratioParkEvent = 0;
  // This switch is what turns m_useRename from 0 to 1 in each record.
  info_.fixedEnable = 1;
  VvrFile().failCard1 = true;
  std::string log = Output([&] { EXPECT_EQ(SDInit(), -1); });
  std::vector<VvrFileManInit> inits = VvrFileManInits();
  ASSERT_EQ(inits.size(), 1u);
  std::vector<std::string> folders;
  for (const JNX_FILEMAN_INFO& r : inits[0].records) {
    folders.push_back(r.m_mainPath);
    EXPECT_EQ(r.m_useRename, 1);
  }
  EXPECT_EQ(folders, (std::vector<std::string>{"Normal", "Motion", "Camcorder", "Ejpg"}));
  // The first card's manager failed.
  EXPECT_NE(log.find("JNX_FileMan_Init SD1 Fail!!. check SD card!"), std::string::npos) << log;
  // The failing first card gives one error report, and the clock report still goes out, filled
  // with zeros because no recording could be read.
  EXPECT_EQ(VvrFileErrorReports(), std::vector<int>{0xffff});
  ASSERT_EQ(ClockReports().size(), 1u);
  WIRE_TM zero{};
  EXPECT_EQ(memcmp(&ClockReports()[0], &zero, sizeof zero), 0);
}

// The result tells the caller what to do: 1 or 2 names the card that needs formatting, -1 means
// that no card is usable and 0 that recording can start. The clock report and the disk manager
// start happen once in each of these cases, also in the failing ones.
TEST_F(VvrFileTest, CardSetUpResults) {
  struct Case {
    const char* what;
    bool secondCard;
    const char* missingRoot;  // a card without its root must be formatted
    bool noFolders;
    int result;
    const char* log;
  };
  const Case cases[] = {
      {"first card needs format", false, "/mnt/mmc", false, 1, " FileMan Init - Error. SD1 need format. "},
      {"second card needs format", true, "/mnt/mmc1", false, 2, " FileMan Init - Error. SD2 need format. "},
      {"no folder on either card", false, nullptr, true, -1, "SD Error. Check or Format SD"},
      {"both cards", true, nullptr, false, 0, "SD Init - End(fileCount:0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Managers still running from the row before would make SDInit return early, so they are ended
    // first. The doubles are reset after that, so the counts cover this row's set-up alone.
    RECORD_VVR_FileMan_DeInit();
    VvrFileDoublesReset();
    info_ = CardInfo();
    if (c.secondCard) SecondCard(&info_);
    if (c.noFolders) memset(info_.sdRatio, 0, sizeof info_.sdRatio);
    if (c.missingRoot) {
      ASSERT_EQ(sim::RemoveTree(Host(c.missingRoot)), 1);
    }
    std::string log = Output([&] { EXPECT_EQ(SDInit(), c.result); });
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    if (c.result > 0) {
      EXPECT_NE(log.find("----------------------------------------"), std::string::npos);
    }
    EXPECT_EQ(ClockReports().size(), 1u);
    EXPECT_EQ(VvrDiskManagerRuns(), 1);
    if (c.missingRoot) {
      // The root is put back because the next row expects a card that is there.
      ASSERT_EQ(BoardMkdirs(c.missingRoot, 0755), 1);
    }
  }
  // A second set-up while the managers run does nothing.
  VvrFileDoublesReset();
  // This relies on "both cards" being the last row: it succeeds, so its managers are still running
  // here. The early return sends no clock report and makes no manager set-up call.
  std::string log = Output([&] { EXPECT_EQ(SDInit(), 0); });
  EXPECT_NE(log.find("FileMan is already initialized."), std::string::npos);
  EXPECT_TRUE(VvrFileManInits().empty());
  EXPECT_TRUE(ClockReports().empty());
}

// The report takes the later of the two cards' newest names, whichever card holds it: in the first
// row the second card wins with 2 March 2024, in the second row the first card with 1 January
// 2025. Year and month are in struct tm form, so 2024 is 124 and March is 2. Two empty cards give
// a report of zeros.
TEST_F(VvrFileTest, ClockReportCarriesTheNewestRecordingOfEitherCard) {
  struct Case {
    const char* card1;
    const char* card2;
    WIRE_TM want;  // sec, min, hour, mday, mon, year
  };
  const Case cases[] = {
      {"20240301-09h05m07s_FO_N.avi", "20240302-10h11m12s_FO_N.avi", {12, 11, 10, 2, 2, 124, 0, 0, 0, 0, 0}},
      {"20250101-00h00m01s_FO_N.avi", "20240302-10h11m12s_FO_N.avi", {1, 0, 0, 1, 0, 125, 0, 0, 0, 0, 0}},
      {nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card1 ? c.card1 : "none");
    RECORD_VVR_FileMan_DeInit();
    VvrFileDoublesReset();
    // Both cards are emptied, as recordings of the row before would otherwise take part in the
    // comparison and in the count.
    sim::ClearFolder(Host("/mnt/mmc"));
    sim::ClearFolder(Host("/mnt/mmc1"));
    info_ = CardInfo();
    SecondCard(&info_);
    if (c.card1) Write(std::string("/mnt/mmc/Normal/") + c.card1);
    if (c.card2) Write(std::string("/mnt/mmc1/Normal/") + c.card2);
    ASSERT_EQ(SDInit(), 0);
    std::vector<WIRE_TM> reports = ClockReports();
    ASSERT_EQ(reports.size(), 1u);
    const WIRE_TM& t = reports[0];
    EXPECT_EQ(std::vector<int>({t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}),
              std::vector<int>({c.want.tm_year, c.want.tm_mon, c.want.tm_mday, c.want.tm_hour, c.want.tm_min,
                                c.want.tm_sec}));
    // Index 0 gives the sum over both cards and not the first card's count.
    EXPECT_EQ(RECORD_VVR_FileMan_GetTotalFileNum(0), (c.card1 ? 1 : 0) + (c.card2 ? 1 : 0));
  }
}

// ---- Thumbnails ----

TEST_F(VvrFileTest, ThumbnailsFollowTheRecordings) {
  // Follows one recording from its opening to its removal: opening the file requests a small
  // picture, the request's callback stores it, and deleting the recording takes it out again.
  ASSERT_EQ(SDInit(), 0);
  std::string path = NewVideo(1, At(2024, 3, 1, 9, 5, 7));
  ASSERT_EQ(path, "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp");
  EXPECT_EQ(RECORD_VVR_NewFileOpened(RECORD_VVR_GetHandle(), 1, 1, path.c_str()), 0);
  std::vector<std::pair<int, VvrJpegRequest>> requests = VvrThumbRequests();
  ASSERT_EQ(requests.size(), 1u);
  VvrJpegRequest r = requests[0].second;
  EXPECT_EQ(requests[0].first, 0);
  EXPECT_EQ(r.width, 320);
  EXPECT_EQ(r.height, 180);
  EXPECT_EQ(r.quality, 50);
  EXPECT_EQ(r.maxSize, 16384);
  EXPECT_STREQ(r.path, path.c_str());
  EXPECT_EQ(r.f144, 0);
  EXPECT_EQ(r.f148, 0);
  // A fatal check, because the callback is called through this pointer further down.
  ASSERT_EQ(r.callback, RECORD_VVR_ThumbnailInsert);

  unsigned char jpeg[] = {0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4, 0xff, 0xd9};
  // Looks a picture up by folder and by file name without extension, so the entry is found whether
  // the recording is called tmp or avi. The buffer belongs to the caller and is freed here; a size
  // of 0 means that nothing is stored.
  auto Stored = [&] {
    int size = 0;
    unsigned char* data = thumb_fetch_whatever("/mnt/mmc/Normal", "20240301-09h05m07s_FO_N", 0, &size);
    free(data);
    return size;
  };
  // During a fast stop nothing is stored.
  VvrFile().fastStop = 1;
  // The request itself goes in as the last argument, since its path tells the callback which
  // recording the picture belongs to.
  r.callback(0, jpeg, sizeof jpeg, &r);
  EXPECT_EQ(Stored(), 0);
  VvrFile().fastStop = 0;
  EXPECT_EQ(r.callback(0, jpeg, sizeof jpeg, &r), 0);
  EXPECT_EQ(Stored(), int(sizeof jpeg));

  // The file manager deletes the too-short recording: its thumbnail goes.
  RECORD_VVR_RecDone(RECORD_VVR_FileMan_GetHandle(0), 1, path.c_str(), 1, 1);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(Stored(), 0);

  // Names the removal cannot cut are left alone.
  EXPECT_EQ(RECORD_VVR_RecRemovedCallback("no-folder.avi", 0), 0);
  EXPECT_EQ(RECORD_VVR_RecRemovedCallback(("/mnt/mmc/Normal/" + std::string(65, 'a') + ".avi").c_str(), 0), 0);
  EXPECT_EQ(RECORD_VVR_RecRemovedCallback(nullptr, 0), 0);
  // Storing without a request and opening without a path are errors, in contrast to the removals
  // above.
  EXPECT_NE(RECORD_VVR_ThumbnailInsert(0, jpeg, sizeof jpeg, nullptr), 0);
  EXPECT_NE(RECORD_VVR_NewFileOpened(nullptr, 1, 1, nullptr), 0);
}

// The store starts with two pictures, but just one recording is on the card. Set-up has to drop
// the other picture and keep the one whose recording exists.
TEST_F(VvrFileTest, CardSetUpDropsThumbnailsOfRecordingsNoLongerOnTheCard) {
  // Set before the store is opened, as the last check looks for a line of the store's own log.
  setenv("BB_DEBUG_THUMBDB", "1", 1);
  const std::string kept = "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi";
  const std::string gone = "/mnt/mmc/Normal/20240301-09h00m00s_FO_N.avi";
  Write(kept);
  unsigned char jpeg[] = {0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4, 0xff, 0xd9};
  THUMB_DB* db = thumb_db_open(0);
  ASSERT_NE(db, nullptr);
  for (const std::string& p : {kept, gone}) {
    // The record merely points at the path and the picture; both live until the insert has
    // returned.
    THUMB_DB_RECORD record{p.c_str(), 0, 0, jpeg, int32_t(sizeof jpeg)};
    ASSERT_EQ(thumb_db_insert(db, &record), 0) << p;
  }
  // Closing the store here means that the set-up below opens it anew and works from what was
  // saved.
  thumb_db_close_all();
  auto Stored = [](const char* name) {
    int size = 0;
    unsigned char* data = thumb_fetch_whatever("/mnt/mmc/Normal", name, 0, &size);
    free(data);
    return size;
  };
  std::string log = Output([&] { ASSERT_EQ(SDInit(), 0); });
  EXPECT_EQ(Stored("20240301-09h05m07s_FO_N"), int(sizeof jpeg));
  EXPECT_EQ(Stored("20240301-09h00m00s_FO_N"), 0);
  // The store is sized for the recordings of the cards.
  EXPECT_NE(log.find("for 1 recordings"), std::string::npos) << log;
}

// ---- Removal on request ----

TEST_F(VvrFileTest, RemovalTakesOnlyRecordingsOfTheCards) {
  // Both cards are on, so a path on either one can be tried.
  SecondCard(&info_);
  ASSERT_EQ(SDInit(), 0);
  std::string card1 = NewVideo(1, At(2024, 3, 1, 9, 5, 7));
  // Finishing the recording renames it to avi, which is why the path is rewritten before it is
  // used for the removal.
  RECORD_VVR_RecDone(RECORD_VVR_FileMan_GetHandle(0), 1, card1.c_str(), 1, 0);
  card1 = card1.substr(0, card1.size() - 3) + "avi";
  ASSERT_TRUE(Exists(card1));
  // A file with a proper recording name but outside the cards: if a path check went by the file
  // name alone, this file would be deleted.
  Write("/mnt/userdata/20240301-09h05m07s_FO_N.avi");
  // A link inside a card folder that leads outside, so the path text looks right and only
  // resolving it shows where it ends.
  ASSERT_EQ(symlink(Host("/mnt/userdata").c_str(), Host("/mnt/mmc/Normal/away").c_str()), 0);

  auto Remove = [](int type, const std::string& path) {
    REMOVE_FILE_INFO r;
    memset(&r, 0, sizeof r);
    r.type = type;
    r.ch = 1;
    // Copies no more than the field holds. The memset above provides the ending NUL for a shorter
    // path; one that fills the field has none, which the 200-character case below uses.
    memcpy(r.path, path.data(), std::min(path.size(), sizeof r.path));
    return RECORD_VVR_RecRemove(r);
  };
  // One row for each way out: a ".." step leaving the card, a link leading away, a relative path
  // and a path that ends in "..". Each must give a non-zero result and the word "refused" in the
  // log.
  const char* refused[] = {
      "/mnt/mmc/../userdata/20240301-09h05m07s_FO_N.avi",
      "/mnt/mmc/Normal/away/20240301-09h05m07s_FO_N.avi",
      "mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi",
      "/mnt/mmc/Normal/..",
  };
  for (const char* p : refused) {
    std::string log = Output([&] { EXPECT_NE(Remove(1, p), 0) << p; });
    EXPECT_NE(log.find("refused"), std::string::npos) << log;
  }
  EXPECT_TRUE(Exists("/mnt/userdata/20240301-09h05m07s_FO_N.avi"));
  // A path without its end within the record.
  std::string log = Output([&] { EXPECT_NE(Remove(1, std::string(200, 'a')), 0); });
  EXPECT_NE(log.find("refused"), std::string::npos) << log;

  // The counterpart to the refusals: a plain path to a finished recording is accepted and the file
  // is gone afterwards.
  EXPECT_EQ(Remove(1, card1), 0);
  EXPECT_FALSE(Exists(card1));

  // A recording of the second card goes through the second card's manager.
  Write("/mnt/mmc1/Normal/20240301-09h05m09s_FO_N.avi");
  // The file was put on the card behind the manager's back. Ending the managers and setting up
  // again lets the second card's manager find it; without the de-init, SDInit would return early.
  RECORD_VVR_FileMan_DeInit();
  ASSERT_EQ(SDInit(), 0);
  EXPECT_EQ(Remove(1, "/mnt/mmc1/Normal/20240301-09h05m09s_FO_N.avi"), 0);
  EXPECT_FALSE(Exists("/mnt/mmc1/Normal/20240301-09h05m09s_FO_N.avi"));
}

// ---- Repair ----

class VvrRepairTest : public VvrFileTest {
 public:
  // The base set-up goes first because it makes the folder the program is copied into. The repair
  // runs clipmend from the board root, so each case has its own copy and may delete it. With the
  // error_code form copy_file does not throw, and the check below reports the reason.
  void SetUp() override {
    VvrFileTest::SetUp();
    std::error_code e;
    std::filesystem::copy_file(CLIPMEND_PROGRAM, Host("/mnt/blackbox/bin/clipmend"), e);
    ASSERT_FALSE(e) << e.message();
  }
  // A recording as a power cut leaves it (no index, no tail).
  void WriteCut(const std::string& board) {
    ASSERT_EQ(BoardMkdirs(board.substr(0, board.rfind('/')), 0755), 1);
    FILE* fp = fopen(Host(board).c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    avikit::FileSink sink(fp);
    avikit::Layout layout;
    layout.channels = 1;
    // The writer is given the board path, while the file itself is opened through its place in the
    // test root.
    layout.logicalPath = board;
    avikit::AviWriter w(layout, &sink);
    w.Open();
    avikit::Plan plan;
    plan.frames = 60;
    avikit::WriteRecording(&w, layout, plan);
    // The file is closed right after the 60 frames, with no finishing call on the writer in
    // between; that is what leaves the recording cut off.
    fclose(fp);
  }
  // Runs the repair on a copy of the path, because RECORD_VVR_FileMan_Recovery changes the name in
  // the buffer it is given. The possibly new name comes back through path, and the printed text
  // through log if that is not null.
  int Repair(std::string* path, std::string* log = nullptr) {
    char buffer[JNX_FILEMAN_PATH_MAX] = {};
    // One byte is held back, so the zeroed buffer stays NUL-terminated even for a path that is cut
    // to fit.
    memcpy(buffer, path->data(), std::min(path->size(), sizeof buffer - 1));
    int status = 0;
    std::string out = Output([&] { status = RECORD_VVR_FileMan_Recovery(buffer); });
    *path = buffer;
    if (log) *log = out;
    return status;
  }
};

TEST_F(VvrRepairTest, GoodRunRenamesTheCutRecording) {
  std::string path = "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp";
  WriteCut(path);
  std::string log;
  // The start line of the log has the tmp name and the end line the avi name, as the buffer is
  // rewritten between the two.
  EXPECT_EQ(Repair(&path, &log), 0);
  EXPECT_EQ(path, "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi");
  EXPECT_TRUE(Exists(path));
  EXPECT_FALSE(Exists("/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp"));
  EXPECT_NE(log.find("RECORD_VVR_FileMan_Recovery. path:/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp Start"),
            std::string::npos);
  EXPECT_NE(log.find("changed name (/mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi)"), std::string::npos) << log;
  EXPECT_NE(log.find("RECORD_VVR_FileMan_Recovery. path:/mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi End"),
            std::string::npos);

  // A path that does not end in "tmp" keeps its name.
  std::string other = "/mnt/mmc/Event/20240301-09h05m08s_FO_E.avi";
  // This file is cut as well and the repair succeeds; just the renaming is left out.
  WriteCut(other);
  EXPECT_EQ(Repair(&other), 0);
  EXPECT_EQ(other, "/mnt/mmc/Event/20240301-09h05m08s_FO_E.avi");
  EXPECT_TRUE(Exists(other));
}

TEST_F(VvrRepairTest, FailuresKeepTheTemporaryName) {
  struct Case {
    // A row brings about its failure through prepare, which gets the fixture and the shared path.
    // A negative status accepts any non-zero result; the missing tool has to give exactly 1.
    const char* what;
    std::function<void(VvrRepairTest*, const std::string&)> prepare;
    int status;  // < 0: any non-zero
    const char* log;
  };
  const std::string path = "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp";
  const Case cases[] = {
      {"not a recording", [](VvrRepairTest* t, const std::string& p) { t->Write(p, "no avi at all"); }, -1,
       "\33[33mclipmend (/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp) failed!\33[0m"},
      {"finished name taken",
       [](VvrRepairTest* t, const std::string& p) {
         t->WriteCut(p);
         t->Write("/mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi", "another recording");
       },
       -1, "keeps its name"},
      {"no repair tool",
       [](VvrRepairTest* t, const std::string& p) {
         t->WriteCut(p);
         // Takes the tool away for the rest of the case, so this row has to stay last; the rows
         // before it need clipmend.
         unlink(t->Host("/mnt/blackbox/bin/clipmend").c_str());
       },
       1, "can't execute /mnt/blackbox/bin/clipmend!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows use the same tmp path, so each prepare overwrites what the row before left there.
    c.prepare(this, path);
    std::string p = path, log;
    int status = Repair(&p, &log);
    if (c.status < 0) {
      EXPECT_NE(status, 0);
    } else {
      EXPECT_EQ(status, c.status);
    }
    // On failure the buffer must keep the tmp name and the file must still be there, so the
    // recording can be found under the name the caller knows.
    EXPECT_EQ(p, path);
    EXPECT_TRUE(Exists(path));
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
  // A path of 128 characters or more is not run at all.
  std::string tooLong = "/mnt/mmc/Normal/" + std::string(120, 'a') + ".tmp";
  char buffer[JNX_FILEMAN_PATH_MAX];
  // The path has 16 + 120 + 4 = 140 characters, more than the buffer, so the copy fills it to the
  // last byte.
  memcpy(buffer, tooLong.data(), sizeof buffer);  // no NUL within the buffer
  std::string log = Output([&] { EXPECT_NE(RECORD_VVR_FileMan_Recovery(buffer), 0); });
  // No "Start" line means that the path was turned down before the repair began.
  EXPECT_EQ(log.find("Start"), std::string::npos) << log;
  EXPECT_NE(RECORD_VVR_FileMan_Recovery(nullptr), 0);
}

// The same cut recording lies on both cards before set-up. On the first card SDInit repairs and
// renames it by itself, through the callback in the folder records; on the second no avi appears.
TEST_F(VvrRepairTest, CardSetUpRepairsLeftoverRecordingsOfTheFirstCard) {
  SecondCard(&info_);
  WriteCut("/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp");
  WriteCut("/mnt/mmc1/Normal/20240301-09h05m07s_FO_N.tmp");
  ASSERT_EQ(SDInit(), 0);
  EXPECT_TRUE(Exists("/mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi"));
  EXPECT_FALSE(Exists("/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp"));
  // The second card has no repair callback.
  EXPECT_FALSE(Exists("/mnt/mmc1/Normal/20240301-09h05m07s_FO_N.avi"));
}

}  // namespace

// The pipeline start (the start record per card, the start type, the start
// fields of recordVRParam, image tuning, the HTTP and streaming start),
// start failures, stop and fast stop, over the real recorder library.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "libqjthumb/libqjthumb.h"
#include "roadrec/record_info.h"
#include "roadrec/record_vvr_run.h"
#include "roadrec/record_net.h"
#include "test_support.h"
#include "vvr_start_fixture.h"

namespace {

bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

// Kind bits of a card in sdRatio: normal, event, park, manual.
void SetKinds(SD_RATIO* r, int bits) {
  r->infEnable = (bits & 1) != 0;
  r->evtEnable = (bits & 2) != 0;
  r->parkEnable = (bits & 4) != 0;
  r->userEnable = (bits & 8) != 0;
}

std::string Name(const char (&name)[12]) { return std::string(name, strnlen(name, sizeof name)); }

// Every field of a card entry that is not its own: fixed for both cards.
void ExpectCommonCard(const RecordStorageParam& s) {
  EXPECT_EQ(s.infdur, 60000);
  EXPECT_EQ(s.prvusr, 5000);
  EXPECT_EQ(s.usrdur, 6000);
  EXPECT_EQ(s.prkdur, 4000);
  EXPECT_EQ(s.margin, 10000);
  EXPECT_EQ(s.fileformat, 0);
  for (PvxFileNameCallback f : s.getFileName) EXPECT_EQ(f, &RECORD_VVR_GetFileName);
  for (PvxFileNameCallback f : s.jpgGetFileName) EXPECT_EQ(f, &RECORD_VVR_JPGGetFileName);
  EXPECT_EQ(s.fileOpened, &RECORD_VVR_NewFileOpened);
  for (PvxFileDoneCallback f : s.recDone) EXPECT_EQ(f, &RECORD_VVR_RecDone);
  for (PvxFileDoneCallback f : s.jpegDone) EXPECT_EQ(f, &RECORD_VVR_JPEGEncDone);
  EXPECT_EQ(s.f132, 1);
  EXPECT_EQ(s.f168, 209715200);
  EXPECT_EQ(s.nooverfile, 1);
  EXPECT_EQ(s.delshortinf, 0);
  EXPECT_EQ(std::string(s.brand, 8), std::string("ROVA\0\0\0\0", 8));
}

// A drive start with both cards: every field of the three card entries and
// of the record; card 2 only takes the kinds card 1 lacks.
TEST_F(VvrStartTest, DriveStartRecordOfBothCards) {
  VvrStart().secondCard = true;
  SetKinds(&info_.sdRatio[0], 1 | 2 | 4);
  SetKinds(&info_.sdRatio[1], 1 | 8);
  InitPipeline();
  ASSERT_EQ(StartPipeline(kVvrStartDrive), 0);
  Recordparam p = LastParam();
  const RecordStorageParam &a = p.storage[0], &b = p.storage[1], &c = p.storage[2];
  for (const RecordStorageParam* s : {&a, &b}) {
    SCOPED_TRACE(Name(s->name));
    ExpectCommonCard(*s);
    EXPECT_EQ(s->enable, 1);
    EXPECT_EQ(s->prvevt, 1000);
    EXPECT_EQ(s->evtdur, 2000);
    EXPECT_EQ(s->prvprk, 3000);
    EXPECT_EQ(s->startCallback, &RECORD_VVR_SDStatusCheck);
    EXPECT_EQ(s->timelapse, 0);
    EXPECT_EQ(s->inf_timelapse, 0);
  }
  EXPECT_EQ(Name(a.name), "SD-1");
  EXPECT_EQ(Name(b.name), "SD-2");
  EXPECT_EQ(a.fileman, VvrFakeFileMan(0));
  EXPECT_EQ(b.fileman, VvrFakeFileMan(1));
  EXPECT_EQ(a.rtype, 1 | 2 | 4);
  EXPECT_EQ(b.rtype, 8);
  EXPECT_EQ(a.startrtype, 1);
  EXPECT_EQ(b.startrtype, 16);
  // The third entry stays empty but for its brand word.
  RecordStorageParam empty;
  memset(&empty, 0, sizeof empty);
  memcpy(empty.brand, "ROVA", 4);
  EXPECT_EQ(memcmp(&c, &empty, sizeof c), 0);

  EXPECT_EQ(p.parkcontrol, 1);
  EXPECT_EQ(p.usemd, 1);
  EXPECT_EQ(p.stopCallback, &RECORD_VVR_StopCallback);
  EXPECT_EQ(p.handle, RECORD_VVR_GetHandle());
  EXPECT_EQ(p.network, 1);
  EXPECT_EQ(p.integrity, 0);
  EXPECT_EQ(p.f1764, 0);
  EXPECT_EQ(p.f1768, 1000);
  EXPECT_EQ(p.f1772, 0);
  for (int32_t w : p.f584) EXPECT_EQ(w, 0);
  // The recorder checked both cards.
  EXPECT_EQ(VvrCardChecks(), 2);
  EXPECT_EQ(pvxbb_test::CountCallbacks("card_check"), 2u);
}

// Without the second card's file manager card 2 is off and not checked;
// a park start takes the park-event pre-time and duration.
TEST_F(VvrStartTest, ParkStartWithoutSecondCard) {
  InitPipeline();
  ASSERT_EQ(StartPipeline(kVvrStartPark), 0);
  Recordparam p = LastParam();
  const RecordStorageParam &a = p.storage[0], &b = p.storage[1];
  for (const RecordStorageParam* s : {&a, &b}) {
    SCOPED_TRACE(Name(s->name));
    ExpectCommonCard(*s);
    EXPECT_EQ(s->prvevt, 7000);
    EXPECT_EQ(s->evtdur, 8000);
  }
  EXPECT_EQ(a.enable, 1);
  EXPECT_EQ(b.enable, 0);
  EXPECT_EQ(b.fileman, nullptr);
  EXPECT_EQ(b.startCallback, nullptr);
  EXPECT_EQ(a.startrtype, 16);
  EXPECT_EQ(p.parkcontrol, 1);
  EXPECT_EQ(p.usemd, 1);
  EXPECT_EQ(VvrCardChecks(), 1);
}

// rtype per card from the two sdRatio entries.
TEST_F(VvrStartTest, KindsPerCard) {
  struct Case {
    int card1, card2, rtype1, rtype2;
  };
  const Case cases[] = {
      {15, 15, 15, 0}, {1 | 4, 15, 1 | 4, 2 | 8}, {0, 2 | 8, 0, 2 | 8}, {15, 0, 15, 0}, {8, 1 | 8, 8, 1},
  };
  VvrStart().secondCard = true;
  InitPipeline();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.card1) + "/" + std::to_string(c.card2));
    SetKinds(&info_.sdRatio[0], c.card1);
    SetKinds(&info_.sdRatio[1], c.card2);
    pvxbb_test::FailNext("PVXBB_Start", PVXBB_ERR_GENERAL);
    StartPipeline(kVvrStartDrive);
    Recordparam p = LastParam();
    EXPECT_EQ(p.storage[0].rtype, c.rtype1);
    EXPECT_EQ(p.storage[1].rtype, c.rtype2);
  }
}

// The start type of each card and its log line; the first card that has
// the kind takes it.
TEST_F(VvrStartTest, StartTypePerCard) {
  struct Case {
    const char* what;
    int type, timelapseDrive, timelapsePark, card1, card2;
    int start1, start2;
    const char* line;
  };
  const Case cases[] = {
      {"drive", kVvrStartDrive, 0, 0, 15, 0, 1, 16, "VVR SD0 Start Drive\n"},
      {"drive on card 2", kVvrStartDrive, 0, 0, 2 | 4, 1, 16, 1, "VVR SD1 Start Drive\n"},
      {"drive nowhere", kVvrStartDrive, 0, 0, 2, 8, 16, 16, "[ERROR] VVR Start Drive Error\n"},
      {"time-lapse drive", kVvrStartDrive, 1, 0, 15, 0, 1, 16, "VVR SD0 Start Drive\n"},
      {"time-lapse park", kVvrStartPark, 0, 1, 15, 0, 4, 16, "VVR SD0 Set Timelapse(120000)\n"},
      {"time-lapse park on card 2", kVvrStartPark, 0, 1, 1, 4, 16, 4, "VVR SD1 Set Timelapse(0)\n"},
      {"time-lapse park nowhere", kVvrStartPark, 0, 1, 1, 2, 16, 16, "[ERROR] VVR Start Timelapse Error\n"},
      {"motion park", kVvrStartPark, 0, 0, 15, 0, 16, 16, "VVR SD0 Start Motion\n"},
      {"motion park on card 2", kVvrStartPark, 0, 0, 1, 4, 16, 16, "VVR SD1 Start Motion\n"},
      {"motion park nowhere", kVvrStartPark, 0, 0, 1, 0, 16, 16, "[ERROR] VVR Start Motion Error\n"},
      {"live", kVvrStartLive, 0, 0, 15, 15, 16, 16, "VVR Start Live\n"},
  };
  VvrStart().secondCard = true;
  InitPipeline();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    info_.timelapse.timelapseDrive = uint8_t(c.timelapseDrive);
    info_.timelapse.timelapsePark = uint8_t(c.timelapsePark);
    SetKinds(&info_.sdRatio[0], c.card1);
    SetKinds(&info_.sdRatio[1], c.card2);
    RecordSetInfo(info_);
    RECORD_VVR_StorageInit();
    pvxbb_test::FailNext("PVXBB_Start", PVXBB_ERR_GENERAL);
    std::string out = Output([&] { StartPipeline(c.type); });
    Recordparam p = LastParam();
    EXPECT_EQ(p.storage[0].startrtype, c.start1);
    EXPECT_EQ(p.storage[1].startrtype, c.start2);
    EXPECT_TRUE(Has(out, std::string("[RECORD-VVR] ") + c.line)) << out;
    if (c.type == kVvrStartLive) {
      EXPECT_EQ(RECORD_VVR_CardStartType(0), 64);
      EXPECT_EQ(RECORD_VVR_CardStartType(1), 64);
    } else {
      EXPECT_EQ(RECORD_VVR_CardStartType(0), c.type);
    }
  }
}

// Drive time-lapse: recordVRParam takes the play rates and the duration of
// the request when card 1 records normal files; the start record's first
// card with the drive kind gets the time-lapse fields, its file duration
// from recordVRParam (0 when card 1 never had the kind).
TEST_F(VvrStartTest, DriveTimelapseFields) {
  info_.timelapse.timelapseDrive = 1;
  InitPipeline();
  std::string out;
  pvxbb_test::FailNext("PVXBB_Start", PVXBB_ERR_GENERAL);
  out = Output([&] { StartPipeline(kVvrStartDrive); });
  const VVR_STORAGE_PARAM& sd = recordVRParam.storage[0];
  EXPECT_EQ(sd.drive_timelapse, 1);
  EXPECT_EQ(sd.file[kVvrFileKindNormal].timelapseDuration, 60000);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(sd.drive_timelapse_fps[k], 40 + k);
    EXPECT_EQ(sd.park_timelapse_fps[k], 15);
  }
  EXPECT_EQ(sd.park_timelapse, 0);
  EXPECT_TRUE(Has(out, "[RECORD-VVR] VVR SD0 Set Drive Timelapse(fps:40, dur:60000)\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] VVR SD0 Set Timelapse(60000)\n")) << out;
  Recordparam p = LastParam();
  EXPECT_EQ(p.storage[0].inf_timelapse, 1);
  EXPECT_EQ(p.storage[0].inf_timelapse_fps, 40);
  EXPECT_EQ(p.storage[0].inf_timelapse_pcnt, 3);
  EXPECT_EQ(p.storage[0].timeinfdur, 60000);
  EXPECT_EQ(p.storage[0].timelapse, 0);
  EXPECT_EQ(p.storage[1].inf_timelapse, 0);

  // Card 1 without normal files from the storage set-up on: card 2 records
  // them, and the duration is card 1's, which it never had.
  VvrStart().secondCard = true;
  SetKinds(&info_.sdRatio[0], 2 | 4 | 8);
  SetKinds(&info_.sdRatio[1], 1);
  RecordSetInfo(info_);
  RECORD_VVR_StorageInit();
  pvxbb_test::FailNext("PVXBB_Start", PVXBB_ERR_GENERAL);
  out = Output([&] { StartPipeline(kVvrStartDrive); });
  p = LastParam();
  EXPECT_EQ(recordVRParam.storage[0].drive_timelapse, 0);
  EXPECT_EQ(p.storage[0].inf_timelapse, 0);
  EXPECT_EQ(p.storage[1].inf_timelapse, 1);
  EXPECT_EQ(p.storage[1].inf_timelapse_fps, 40);
  EXPECT_EQ(p.storage[1].inf_timelapse_pcnt, 3);
  EXPECT_EQ(p.storage[1].timeinfdur, 0);
  EXPECT_EQ(p.storage[1].startrtype, 1);
  EXPECT_TRUE(Has(out, "[RECORD-VVR] VVR SD1 Set Timelapse(0)\n")) << out;
}

// Park time-lapse: prvprk 0 on its card, the time-lapse fields, no motion
// control; a later start without time-lapse resets the rates of card 1 to
// 30 and 15.
TEST_F(VvrStartTest, ParkTimelapseFieldsAndReset) {
  info_.timelapse.timelapsePark = 1;
  info_.timelapse.timelapseDrive = 1;
  InitPipeline();
  std::string out = Output([&] { ASSERT_EQ(StartPipeline(kVvrStartPark), 0); });
  const VVR_STORAGE_PARAM& sd = recordVRParam.storage[0];
  EXPECT_EQ(sd.park_timelapse, 1);
  EXPECT_EQ(sd.file[kVvrFileKindMotion].timelapseDuration, 120000);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(sd.park_timelapse_fps[k], 50 + k);
  EXPECT_TRUE(Has(out, "[RECORD-VVR] VVR SD0 Set Park Timelapse(fps:50, dur:120000)\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] VVR SD0 Start Park\n")) << out;
  Recordparam p = LastParam();
  const RecordStorageParam& a = p.storage[0];
  EXPECT_EQ(a.prvprk, 0);
  EXPECT_EQ(a.timelapse, 1);
  EXPECT_EQ(a.timelapse_fps, 50);
  EXPECT_EQ(a.timelapse_pcnt, 7);
  EXPECT_EQ(a.timelapse_dur, 120000);
  EXPECT_EQ(a.startrtype, 4);
  EXPECT_EQ(a.inf_timelapse, 1) << "the drive time-lapse fields are there for a later change";
  EXPECT_EQ(p.parkcontrol, 0);
  EXPECT_EQ(p.usemd, 0);
  ASSERT_EQ(RECORD_VVR_Stop(), 0);

  info_.timelapse.timelapsePark = 0;
  info_.timelapse.timelapseDrive = 0;
  ASSERT_EQ(StartPipeline(kVvrStartDrive), 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(sd.drive_timelapse_fps[k], 30);
    EXPECT_EQ(sd.park_timelapse_fps[k], 15);
  }
  EXPECT_EQ(sd.drive_timelapse, 0);
  EXPECT_EQ(sd.park_timelapse, 0);
  p = LastParam();
  EXPECT_EQ(p.storage[0].prvprk, 3000);
  EXPECT_EQ(p.storage[0].timelapse, 0);
  EXPECT_EQ(p.storage[0].timelapse_dur, 0);
}

// A time-lapse duration beyond what milliseconds hold is refused (0) and
// logged; the start goes on.
TEST_F(VvrStartTest, TimelapseDurationOutOfRange) {
  info_.timelapse.timelapseDrive = 1;
  info_.timelapse.timelapseDriveDuration = 3000000;
  info_.timelapse.timelapsePark = 1;
  info_.timelapse.timelapseParkDuration = -5;
  InitPipeline();
  pvxbb_test::FailNext("PVXBB_Start", PVXBB_ERR_GENERAL);
  std::string out = Output([&] { StartPipeline(kVvrStartPark); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] RECORD_VVR_Start: Drive time-lapse duration 3000000 s refused, 0 used\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] RECORD_VVR_Start: Park time-lapse duration -5 s refused, 0 used\n")) << out;
  EXPECT_EQ(recordVRParam.storage[0].file[kVvrFileKindNormal].timelapseDuration, 0);
  EXPECT_EQ(recordVRParam.storage[0].file[kVvrFileKindMotion].timelapseDuration, 0);
  EXPECT_EQ(LastParam().storage[0].timelapse_dur, 0);
  EXPECT_EQ(LastParam().storage[0].timelapse, 1);
}

// The image tuning of a start: night vision and whether the start records
// time-lapse pick the tuning file.
TEST_F(VvrStartTest, ImageTuningType) {
  struct Case {
    int night, type, timelapseDrive, timelapsePark, tuning;
  };
  const Case cases[] = {
      {0, kVvrStartDrive, 0, 0, 0}, {0, kVvrStartDrive, 1, 0, 1}, {0, kVvrStartDrive, 0, 1, 0},
      {0, kVvrStartPark, 0, 1, 1},  {0, kVvrStartPark, 1, 0, 0},  {1, kVvrStartDrive, 0, 0, 2},
      {1, kVvrStartDrive, 1, 0, 3}, {1, kVvrStartPark, 0, 1, 3},  {1, kVvrStartPark, 0, 0, 2},
      {0, kVvrStartLive, 1, 1, 0},  {1, kVvrStartLive, 1, 1, 2},
  };
  InitPipeline();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.night) + " " + std::to_string(c.type) + " " + std::to_string(c.timelapseDrive) +
                 std::to_string(c.timelapsePark));
    info_.nightVision = uint8_t(c.night);
    info_.timelapse.timelapseDrive = uint8_t(c.timelapseDrive);
    info_.timelapse.timelapsePark = uint8_t(c.timelapsePark);
    pvxbb_test::FailNext("PVXBB_Start", PVXBB_ERR_GENERAL);
    std::string out = Output([&] { StartPipeline(c.type); });
    auto isp = pvxbb_test::Calls("PVXBB_SetISP");
    ASSERT_FALSE(isp.empty());
    EXPECT_EQ(isp.back().Text("path"), RECORD_VVR_ISPPath(c.tuning));
    EXPECT_TRUE(Has(out, "ISPSetConfig type:" + std::to_string(c.tuning) + ",")) << out;
  }
}

// The start's calls in order, its request line, and the HTTP server and
// streaming after a successful start.
TEST_F(VvrStartTest, StartOrderRequestLineAndNetwork) {
  info_.motion.rearMotionSense[0] = 1;
  info_.motion.rearMotionSense[2] = 1;
  InitPipeline();
  pvxbb_test::Clear();
  std::string out = Output([&] { ASSERT_EQ(StartPipeline(kVvrStartDrive), 0); });
  std::vector<std::string> order;
  for (const pvxbb_test::Call& c : pvxbb_test::Calls())
    if (c.name != "PVXBB_SetSeamless") order.push_back(c.name);
  EXPECT_EQ(order, (std::vector<std::string>{"PVXBB_SetMedia", "PVXBB_SetDisplay", "PVXBB_SetISP", "PVXBB_Start"}));
  EXPECT_TRUE(Has(out,
                  "[RECORD-VVR] Start(0) - type:1,timelapseDrive:0,timelapsePark:0,fmd:1,adas:0,"
                  "fBit:4000000(4 M)/3000000(3 M),memory:1,volume:80,mute:0\n"))
      << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Start - rmd0:1,r0Bit:4000000(4 M)/3000000(3 M)\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Start - rmd1:1,r1Bit:2000000(2 M)/1000000(1 M)\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Start - rmd2:0,r2Bit:2100000(2 M)/1100000(1 M)\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Start - rmd3:1,r3Bit:2200000(2 M)/1200000(1 M)\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Start - End\n")) << out;

  auto http = VvrHttpStarts();
  ASSERT_EQ(http.size(), 1u);
  const RECORD_NET_HTTP_SETTINGS& s = http[0].settings;
  EXPECT_EQ(s.port, 80);
  EXPECT_EQ(s.f4, 0);
  EXPECT_EQ(s.sessionTimeoutMs, 120000);
  EXPECT_EQ(http[0].root, "/mnt/mmc");
  EXPECT_EQ(s.f16, 0);
  EXPECT_EQ(s.f20, 0);
  EXPECT_EQ(s.handler, &RECORD_NET_HttpContextProc);
  EXPECT_EQ(s.timeout, &RECORD_NET_HttpSessionTimeoutCB);
  EXPECT_EQ(VvrStreamStarts(), std::vector<void*>{RECORD_VVR_GetHandle()});
  EXPECT_TRUE(VvrErrorReports().empty());
}

// The HTTP server or the streaming thread not starting is logged; the
// recording runs.
TEST_F(VvrStartTest, NetworkStartFailuresAreLogged) {
  VvrStart().httpStart = -1;
  VvrStart().streamStart = -1;
  InitPipeline();
  std::string out = Output([&] { EXPECT_EQ(StartPipeline(kVvrStartDrive), 0); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] RECORD_NET_HttpStart failed ret(-1)\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] RECORD_NET_StreamStart failed ret(-1)\n")) << out;
  EXPECT_TRUE(VvrErrorReports().empty());
}

// A start the recorder refuses (its own failure, a card check that leaves
// the only card out, a request without bit-rate tables, an unknown type) is
// logged with its code, reported with -1 and starts no HTTP server or
// streaming, although the network flag is set.
TEST_F(VvrStartTest, FailedStartIsReportedAndStartsNoNetwork) {
  InitPipeline();
  pvxbb_test::FailNext("PVXBB_Start", PVXBB_ERR_GENERAL);
  std::string out = Output([&] { EXPECT_EQ(StartPipeline(kVvrStartDrive), PVXBB_ERR_GENERAL); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] PVXBB_Start failed ret(-1)\n")) << out;
  EXPECT_EQ(LastParam().network, 1);
  EXPECT_EQ(VvrErrorReports(), std::vector<int>{-1});

  VvrStart().cardCheck = -1;
  out = Output([&] { EXPECT_EQ(StartPipeline(kVvrStartDrive), PVXBB_ERR_STATE); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] PVXBB_Start failed ret(-3)\n")) << out;
  EXPECT_EQ(VvrErrorReports(), (std::vector<int>{-1, -1}));
  VvrStart().cardCheck = 0;

  // No bit-rate tables: the library gets no usable media block.
  RECORD_VVR_Init(VvrRearStatusOf(info_));  // a new handle without media
  RecordSetInfo(info_);
  VvrStartParam bare = Request();
  bare.driveBitrate = nullptr;
  bare.parkBitrate = nullptr;
  bare.rearMotionSense = nullptr;
  out = Output([&] { EXPECT_NE(RECORD_VVR_Start(kVvrStartDrive, bare), 0); });
  EXPECT_TRUE(Has(out, "RECORD_VVR_MediaReconfig: no bit-rate table")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] PVXBB_Start failed ret(")) << out;
  EXPECT_EQ(VvrErrorReports().size(), 3u);

  pvxbb_test::Clear();
  out = Output([&] { EXPECT_EQ(StartPipeline(2), PVXBB_ERR_INVALID); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] RECORD_VVR_Start: unknown start type 2, nothing started\n")) << out;
  EXPECT_TRUE(pvxbb_test::Calls().empty()) << "nothing reached the recorder";
  EXPECT_EQ(VvrErrorReports().size(), 4u);

  EXPECT_TRUE(VvrHttpStarts().empty());
  EXPECT_TRUE(VvrStreamStarts().empty());
}

// Stop: its log lines with the fast-stop flag, the recorder stopped (0),
// the thumbnail stores closed; a failure is logged and returned, and the
// stores are closed all the same.
TEST_F(VvrStartTest, StopClosesThumbnails) {
  setenv("BB_DEBUG_THUMBDB", "1", 1);
  InitPipeline();
  ASSERT_EQ(StartPipeline(kVvrStartDrive), 0);
  ASSERT_TRUE(WaitMedia(300));
  ASSERT_NE(thumb_db_open(0), nullptr);
  std::string out = Output([&] { EXPECT_EQ(RECORD_VVR_Stop(), 0); });
  auto stops = pvxbb_test::Calls("PVXBB_Stop");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].args, std::vector<int64_t>{0});
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Stop - Start(0)\n")) << out;
  EXPECT_TRUE(Has(out, "[THUMBDB] thumb_db_close_all: ")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Stop - End(0)\n")) << out;

  ASSERT_NE(thumb_db_open(0), nullptr);
  out = Output([&] { EXPECT_EQ(RECORD_VVR_Stop(), PVXBB_ERR_STATE); });
  unsetenv("BB_DEBUG_THUMBDB");
  EXPECT_TRUE(Has(out, "[RECORD-VVR] PVXBB_Stop failed ret(-3)\n")) << out;
  EXPECT_TRUE(Has(out, "[THUMBDB] thumb_db_close_all: ")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Stop - End(-3)\n")) << out;
}

// Fast stop: the flag is set before the recorder closes its files, so the
// done callbacks see it; the next start clears it.
TEST_F(VvrStartTest, FastStopFlag) {
  VvrStart().nameFiles = true;
  InitPipeline();
  ASSERT_EQ(StartPipeline(kVvrStartDrive), 0);
  EXPECT_EQ(RECORD_VVR_FastStopFlag(), 0);
  ASSERT_TRUE(pvxbb_test::WaitFor([] { return !VvrOpened().empty(); }));
  std::string out = Output([&] { EXPECT_EQ(RECORD_VVR_FastStop(), 0); });
  EXPECT_EQ(RECORD_VVR_FastStopFlag(), 1);
  auto stops = pvxbb_test::Calls("PVXBB_Stop");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].args, std::vector<int64_t>{1});
  EXPECT_TRUE(Has(out, "[RECORD-VVR] RECORD_VVR_FastStop DONE\n")) << out;
  ASSERT_TRUE(pvxbb_test::WaitFor([] { return !VvrDone().empty(); }));
  for (const VvrFileNote& f : VvrDone()) EXPECT_EQ(f.fastStop, 1) << f.path;

  out = Output([&] { EXPECT_EQ(RECORD_VVR_FastStop(), PVXBB_ERR_STATE); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] PVXBB_FastStop failed ret(-3)\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] RECORD_VVR_FastStop DONE\n")) << out;
  out = Output([&] { RECORD_VVR_Stop(); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Stop - Start(1)\n")) << out;

  out = Output([&] { ASSERT_EQ(StartPipeline(kVvrStartDrive), 0); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Start(1) - type:1,")) << out;
  EXPECT_EQ(RECORD_VVR_FastStopFlag(), 0);
}

// The start record at level 3, one line per field.
TEST_F(VvrStartTest, StartRecordDump) {
  setenv("BB_DEBUG_RECORD_VVR", "3", 1);
  RECORD_VVR_DebugInit();
  InitPipeline();
  std::string out = Output([&] { ASSERT_EQ(StartPipeline(kVvrStartDrive), 0); });
  unsetenv("BB_DEBUG_RECORD_VVR");
  for (const char* line : {"Recordparam.storage[0].name:SD-1\n", "Recordparam.storage[0].infdur:60000\n",
                           "Recordparam.storage[0].rtype:15\n", "Recordparam.storage[0].startrtype:1\n",
                           "Recordparam.storage[1].name:SD-2\n", "Recordparam.storage[1].enable:0\n",
                           "Recordparam.storage[2].brand:ROVA\n", "Recordparam.storage[0].f168:209715200\n",
                           "Recordparam.usemd:1\n", "Recordparam.network:1\n", "Recordparam.f1768:1000\n"})
    EXPECT_TRUE(Has(out, std::string("[RECORD-VVR] ") + line)) << line << out;
}

// A scripted start: 6 s of driving with a G-sensor event, then park with
// motion detection, then the stop. The card holds a normal file and an event
// file, both read by ffprobe with the two video streams and the sound.
TEST_F(VvrStartTest, ScriptedDriveEventParkAndStop) {
  ASSERT_FALSE(bbtest::FindFfprobe().empty()) << "ffprobe is needed (package ffmpeg)";
  Pace(8.0);  // eight times real time
  VvrStart().nameFiles = true;
  InitPipeline();
  ASSERT_EQ(StartPipeline(kVvrStartDrive), 0);
  ASSERT_TRUE(WaitMedia(2500));
  EXPECT_EQ(RECORD_VVR_EventStart(1), 0);
  ASSERT_TRUE(WaitMedia(6000));
  EXPECT_EQ(RECORD_VVR_DriveToMotion(0), 0);
  ASSERT_TRUE(WaitMedia(7000));
  EXPECT_EQ(RECORD_VVR_Stop(), 0);

  std::vector<VvrFileNote> normal, event, other;
  for (const VvrFileNote& f : VvrDone()) (f.kind == 1 ? normal : f.kind == 2 ? event : other).push_back(f);
  ASSERT_EQ(event.size(), 1u);
  ASSERT_FALSE(normal.empty());
  EXPECT_TRUE(other.empty());
  for (const VvrFileNote& f : {normal[0], event[0]}) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(f.bad, 0);
    EXPECT_EQ(f.channel, 1);
    EXPECT_EQ(f.handle, VvrFakeFileMan(0));
    EXPECT_EQ(f.path.rfind(f.kind == 1 ? "/mnt/mmc/Normal/" : "/mnt/mmc/Event/", 0), 0u);
    EXPECT_NE(f.path.find(f.kind == 1 ? "_FO_N.avi" : "_FO_E.avi"), std::string::npos);
    std::vector<std::map<std::string, std::string>> streams;
    ASSERT_EQ(bbtest::ProbeStreams(BoardPath(f.path), &streams), 0);
    ASSERT_GE(streams.size(), 3u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[1]["codec_name"], "h264");
    EXPECT_EQ(streams[2]["codec_name"], "pcm_s16le");
    EXPECT_GT(std::atoi(streams[0]["nb_read_packets"].c_str()), 0);
  }
  // Park with motion detection: no continuous file after the change.
  EXPECT_EQ(normal.size(), 1u);
  EXPECT_TRUE(VvrErrorReports().empty());
}

}  // namespace

// Start-up, storage configuration, log, resolution table and the end of the
// pipeline set-up layer.
#include <fstream>
#include <string>

#include "board/host_file.h"
#include "libpvxcore/libpvxcore.h"
#include "roadrec/record_info.h"
#include "vvr_file_layer_doubles.h"
#include "roadrec/record_vvr_run.h"
#include "vvr_setup_fixture.h"

namespace {

std::string FileText(const std::string& host_path) { return HostFileText(host_path); }

TEST_F(VvrSetupTest, InitMakesTheHandle) {
  // Set around Init alone, so nothing later in the process sees the variable.
  setenv("PVX_PLGCACHE_PATH", "/mnt/userdata/plugins.cache", 1);
  // A mark in an entry beyond the two channels in use; it has to be gone after Init, which shows
  // that the whole record is cleared and not just the channels it fills.
  recordVRParam.video[2].width = 99;
  std::string out = Output([&] { EXPECT_EQ(RECORD_VVR_Init(VvrRearStatusOf(info_)), 1); });
  unsetenv("PVX_PLGCACHE_PATH");
  EXPECT_NE(RECORD_VVR_GetHandle(), nullptr);
  EXPECT_EQ(pvx_is_running(), 1);
  auto calls = pvxbb_test::Calls("PVXBB_Init");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, std::vector<int64_t>{0});
  EXPECT_EQ(recordVRParam.video[2].width, 0) << "the record is cleared";
  EXPECT_EQ(recordVRParam.totalvideo, 2);
  EXPECT_EQ(recordVRParam.storage[0].enable, 1) << "the storage is set up";
  EXPECT_NE(out.find("[RECORD-VVR] RECORD_VVR_Init - Start\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[RECORD-VVR] RECORD_VVR_Init - End\n"), std::string::npos) << out;
}

// Without a handle the layer says so, still answers 1, and every later call
// fails cleanly with the library's code.
TEST_F(VvrSetupTest, InitWithoutHandle) {
  // Has to come before Init, since it applies to the next PVXBB_Init call. The error code does not
  // reach the caller of RECORD_VVR_Init; the null handle and the log line are the signs of the
  // failure.
  pvxbb_test::FailNext("PVXBB_Init", PVXBB_ERR_GENERAL);
  std::string out = Output([&] { EXPECT_EQ(RECORD_VVR_Init(VvrRearStatusOf(info_)), 1); });
  EXPECT_EQ(RECORD_VVR_GetHandle(), nullptr);
  EXPECT_NE(out.find("[RECORD-VVR] PVXBB_Init failed\n[RECORD-VVR] RECORD_VVR_Init Error - End\n"),
            std::string::npos)
      << out;
  // None of these calls may crash on the null handle. The library's PVXBB_ERR_INVALID comes back
  // through the layer unchanged and is the -2 in the two log lines checked below.
  out = Output([&] {
    EXPECT_EQ(Start(kVvrStartDrive), PVXBB_ERR_INVALID);
    EXPECT_EQ(RECORD_VVR_SetDisplay(0), PVXBB_ERR_INVALID);
    EXPECT_EQ(RECORD_VVR_SetBitrate(0), PVXBB_ERR_INVALID);
    EXPECT_EQ(RECORD_VVR_ISPSetConfig(kVvrIspNormal, 0), PVXBB_ERR_INVALID);
    EXPECT_EQ(RECORD_VVR_SetDisplayReverse(), PVXBB_ERR_INVALID);
    EXPECT_EQ(RECORD_VVR_Live_Display_Stop(1), PVXBB_ERR_INVALID);
    EXPECT_EQ(RECORD_VVR_DeInit(), PVXBB_ERR_INVALID);
  });
  EXPECT_NE(out.find("PVXBB_SetMedia failed ret(-2)"), std::string::npos) << out;
  EXPECT_NE(out.find("PVXBB_SetDisplay failed ret(-2)"), std::string::npos) << out;
  // The file layer is still ended once, although ending the pipeline gave an error.
  EXPECT_EQ(VvrFileManDeInits(), 1);
}

// The channel count is the rear count + 1; a rear count above what the
// pipeline has is cut to three rear cameras.
TEST_F(VvrSetupTest, ChannelCount) {
  struct Case {
    uint8_t rears;
    int total;
  } cases[] = {{0, 1}, {1, 2}, {3, 4}, {4, 4}, {255, 4}};
  // No Init has run here, so the channel set-up has to work without a handle. 255 is the largest
  // count a uint8_t holds; without the cut it would ask for 256 channels.
  for (const Case& c : cases) {
    VvrRearStatus rear = VvrRearStatusOf(info_);
    rear.rearNum = c.rears;
    EXPECT_EQ(RECORD_VVR_ChReconfig(rear), 0);
    EXPECT_EQ(recordVRParam.totalvideo, c.total) << int(c.rears);
  }
}

// The storage of the first card from the first sdRatio entry; the second
// card all zero.
TEST_F(VvrSetupTest, StorageTable) {
  // Each kind has its own thousand and each channel its own last digit, so a wrong value names its
  // source: 2001 would be the event size of channel 1.
  for (int k = 0; k < kRecordChannels; ++k) {
    info_.fixedSize.fixedDrv[k] = 1000 + k;
    info_.fixedSize.fixedEvt[k] = 2000 + k;
    info_.fixedSize.fixedPark[k] = 3000 + k;
    info_.fixedSize.fixedParkEvt[k] = 4000 + k;
    info_.fixedSize.fixedUser[k] = 5000 + k;
    info_.fixedSize.fixedJpeg[k] = 6000 + k;
  }
  // All the durations differ, so two swapped fields cannot pass the table below.
  info_.driveDuration = 60000;
  info_.eventDuration = 20000;
  info_.eventPreDuration = 10000;
  info_.parkDuration = 30000;
  info_.parkPreDuration = 5000;
  info_.parkEventDuration = 25000;
  info_.parkEventPreDuration = 7000;
  info_.userDuration = 40000;
  info_.userPreDuration = 3000;
  SD_RATIO& r = info_.sdRatio[0];
  // Filled by position. The expected rows find 60, 20, 10 and 8 again as the ratios of Normal,
  // Event, Motion and Parking, and 11 and 13 as the file counts of Camcorder and Jpg.
  r = SD_RATIO{60, 10, 20, 5, 11, 12, 13, 8, 1, 1, 1, 1, 1, 1, 1, 0};
  // The second entry is as full as the first, so a second card that stays zero shows that this
  // entry is not used, not that it was empty.
  info_.sdRatio[1] = r;
  RecordSetInfo(info_);
  RECORD_VVR_StorageInit();

  // One row per file kind, in the order of the storage record's file array. The last kind is never
  // enabled here: it carries names, but no sizes, counts or callbacks.
  struct Want {
    const char* folder;
    const char* prefix;
    const char* extension;
    int size, duration, pre, ratio, num;
  } want[kVvrFileKinds] = {
      {"Normal", "N", "avi", 1000, 60000, 0, 60, 9999},     {"Event", "E", "avi", 2000, 20000, 10000, 20, 9999},
      {"Motion", "M", "avi", 3000, 30000, 5000, 10, 9999},  {"Parking", "P", "avi", 4000, 25000, 7000, 8, 9999},
      {"Camcorder", "C", "avi", 5000, 40000, 3000, 0, 11},  {"Jpg", "J", "jpg", 6000, 0, 0, 0, 13},
      {"Ejpg", "J", "jpg", 0, 0, 0, 0, 0},
  };
  // Runs parallel to the rows above, as does the array of done callbacks: entry k belongs to file
  // kind k, so a new kind needs a place in all three.
  VvrKindFileName names[] = {RECORD_VVR_FileMan_InfGetFileName,     RECORD_VVR_FileMan_EvtGetFileName,
                             RECORD_VVR_FileMan_ParkGetFileName,    RECORD_VVR_FileMan_ParkEvtGetFileName,
                             RECORD_VVR_FileMan_UserGetFileName,    RECORD_VVR_FileMan_UserJpgGetFileName,
                             nullptr};
  VvrKindFileDone dones[] = {RECORD_VVR_FileMan_InfRecDone,     RECORD_VVR_FileMan_EvtRecDone,
                             RECORD_VVR_FileMan_ParkRecDone,    RECORD_VVR_FileMan_ParkEvtRecDone,
                             RECORD_VVR_FileMan_UserRecDone,    RECORD_VVR_FileMan_UserJpgRecDone,
                             nullptr};
  const VVR_STORAGE_PARAM& s = recordVRParam.storage[0];
  EXPECT_EQ(s.enable, 1);
  EXPECT_EQ(s.margin, 10000);
  EXPECT_EQ(s.syncflush, 1);
  EXPECT_EQ(s.fileLimit, 209715200);
  EXPECT_EQ(s.drive_timelapse_fps[0], 30);
  // Index 1 expects 30 although SmallInfo gives that channel a drive rate of 29, so this is not
  // the channel's own rate. The same holds for 15 against 14 in parking.
  EXPECT_EQ(s.drive_timelapse_fps[1], 30);
  EXPECT_EQ(s.drive_timelapse_fps[2], 0);
  EXPECT_EQ(s.park_timelapse_fps[0], 15);
  EXPECT_EQ(s.park_timelapse_fps[1], 15);
  EXPECT_EQ(s.park_timelapse_fps[3], 0);
  EXPECT_EQ(RECORD_VVR_CardStartType(0), 0) << "set by the start";
  for (int k = 0; k < kVvrFileKinds; ++k) {
    SCOPED_TRACE(k);
    const VVR_FILE_PARAM& f = s.file[k];
    EXPECT_STREQ(f.mountPath, "/mnt/mmc");
    EXPECT_STREQ(f.folderName, want[k].folder);
    EXPECT_STREQ(f.prefix, want[k].prefix);
    EXPECT_STREQ(f.extension, want[k].extension);
    EXPECT_EQ(f.enable, k < 6 ? 1 : 0);
    EXPECT_EQ(f.fileSize[0], want[k].size);
    // info_ holds sizes for index 1 as well, such as 1001 for Normal, yet the storage record takes
    // just the one of index 0.
    EXPECT_EQ(f.fileSize[1], 0);
    EXPECT_EQ(f.duration, want[k].duration);
    EXPECT_EQ(f.preDuration, want[k].pre);
    EXPECT_EQ(f.timelapseDuration, 0);
    EXPECT_EQ(f.ratio, want[k].ratio);
    EXPECT_EQ(f.fileNum, want[k].num);
    EXPECT_EQ(f.getFileName, names[k]);
    EXPECT_EQ(f.recDone, dones[k]);
  }
  const VVR_STORAGE_PARAM zero{};
  // Compares the whole struct, so a field added later is covered without a new line here.
  EXPECT_EQ(memcmp(&recordVRParam.storage[1], &zero, sizeof zero), 0) << "the second card stays zero";

  // A kind its enable flag leaves off keeps only its names.
  info_.sdRatio[0].evtEnable = 0;
  info_.sdRatio[0].ujpegEnable = 0;
  RecordSetInfo(info_);
  // This second pass runs over the record the first one filled. The zeros expected below therefore
  // also show that old values, such as the event size of 2000, are wiped when a kind is switched
  // off.
  RECORD_VVR_StorageInit();
  for (int k : {kVvrFileKindEvent, kVvrFileKindJpg}) {
    const VVR_FILE_PARAM& f = recordVRParam.storage[0].file[k];
    EXPECT_EQ(f.enable, 0) << k;
    EXPECT_EQ(f.fileSize[0], 0) << k;
    EXPECT_EQ(f.duration, 0) << k;
    EXPECT_EQ(f.fileNum, 0) << k;
    EXPECT_EQ(f.getFileName, nullptr) << k;
    EXPECT_STREQ(f.folderName, want[k].folder) << k;
  }
  EXPECT_EQ(recordVRParam.storage[0].file[kVvrFileKindNormal].enable, 1);
}

// The resolution table: codes to sizes and indexes; the per-channel codes
// {0, 0, none, none}.
TEST_F(VvrSetupTest, ResolutionTable) {
  struct Case {
    int code, width, height, index;
    const char* name;
  } cases[] = {{0, 1920, 1080, 3, "FHD"}, {1, 1280, 720, 4, "HD"},   {2, 720, 480, 5, "D1"},
               {3, 2560, 1440, 1, "QHD"}, {4, 3840, 2160, 0, "UHD"}, {5, 2304, 1296, 2, "SFHD"}};
  // Code and index are two different numberings. The index goes down in size from 0 for UHD to 5
  // for D1, while code 0 means FHD and leads to index 3.
  for (const Case& c : cases) {
    int w = -1, h = -1;
    EXPECT_EQ(RECORD_VVR_ResolutionOfCode(c.code, &w, &h), c.index) << c.code;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_STREQ(cameraResolution[c.index], c.name);
  }
  int w = -1, h = -1;
  // An unknown code gives -1 and leaves the caller's sizes as they were.
  EXPECT_EQ(RECORD_VVR_ResolutionOfCode(6, &w, &h), -1);
  EXPECT_EQ(w, -1);
  for (int channel : {0, 1}) {
    w = h = -1;
    EXPECT_EQ(RECORD_VVR_GetResolution(channel, &w, &h), 3);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
  }
  // Channels without a code and channels out of range still answer 3, the index of FHD, but write
  // no size. The return value does not tell the two cases apart, so a caller has to preset width
  // and height.
  for (int channel : {2, 3, -1, 4, 100}) {
    w = h = 7;
    EXPECT_EQ(RECORD_VVR_GetResolution(channel, &w, &h), 3) << channel;
    EXPECT_EQ(w, 7) << "untouched";
    EXPECT_EQ(h, 7);
  }
  // Both outputs may be null when just the index is wanted.
  EXPECT_EQ(RECORD_VVR_GetResolution(0, nullptr, nullptr), 3);
}

// "[RECORD-VVR] " lines up to the level of BB_DEBUG_RECORD_VVR, only while
// the log is open, cut to 1,024 bytes.
TEST_F(VvrSetupTest, LogLevelsAndLength) {
  // At the default level, lines of level 0 and below come out and level 1 is dropped.
  std::string out = Output([] {
    RECORD_VVR_Log(-1, "error %d\n", 1);
    RECORD_VVR_Log(0, "info\n");
    RECORD_VVR_Log(1, "hidden\n");
  });
  EXPECT_EQ(out, "[RECORD-VVR] error 1\n[RECORD-VVR] info\n");
  setenv("BB_DEBUG_RECORD_VVR", "3", 1);
  // The level is taken from the environment when the log is opened, so it has to be opened again
  // after the change. Unsetting the variable afterwards does not alter the level.
  RECORD_VVR_DebugInit();
  unsetenv("BB_DEBUG_RECORD_VVR");
  EXPECT_EQ(RECORD_VVR_DebugLevel(), 3);
  out = Output([] {
    RECORD_VVR_Log(3, "dump\n");
    RECORD_VVR_Log(4, "sample\n");
    RECORD_VVR_Log(0, "%s\n", std::string(3000, 'z').c_str());
  });
  // The prefix is 13 characters and "dump" with its newline 5, so the next line starts at offset
  // 18. Had the level 4 line come out too, it would make the rest longer than the 1,024 bytes
  // expected below.
  ASSERT_EQ(out.compare(0, 19, "[RECORD-VVR] dump\n["), 0) << out;
  std::string longLine = out.substr(18);
  EXPECT_EQ(longLine.size(), 1024u);
  // The cut keeps the line end: 13 characters of prefix, 1,010 of the 3,000 letters and the
  // newline make 1,024.
  EXPECT_EQ(longLine.back(), '\n');
  // TearDown closes the log once more, so closing has to be harmless when it is already closed.
  RECORD_VVR_DebugDeinit();
  EXPECT_EQ(Output([] { RECORD_VVR_Log(-1, "after the end\n"); }), "");
}

// The end: the pipeline, the framework, the settings and the file layer; the
// handle stays and later calls find it ended.
TEST_F(VvrSetupTest, DeInitEndsThePipelineAndKeepsTheHandle) {
  Init();
  PVXBB_HANDLE h = RECORD_VVR_GetHandle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(RECORD_VVR_DeInit(), 0);
  EXPECT_EQ(RECORD_VVR_GetHandle(), h);
  EXPECT_EQ(pvxbb_test::Calls("PVXBB_Deinit").size(), 1u);
  EXPECT_EQ(pvx_is_running(), 0);
  EXPECT_EQ(VvrFileManDeInits(), 1);
  // An ended pipeline answers PVXBB_ERR_STATE, one that was never made PVXBB_ERR_INVALID. A handle
  // that is not null is therefore no proof that the pipeline can be used.
  EXPECT_EQ(Start(kVvrStartDrive), PVXBB_ERR_STATE);
  EXPECT_EQ(RECORD_VVR_SetBitrate(0), PVXBB_ERR_STATE);
}

TEST_F(VvrSetupTest, TrivialOperations) {
  EXPECT_EQ(RECORD_VVR_ClockChange(1), 1);
  EXPECT_EQ(RECORD_VVR_DirtyRatio_tune(), 0);
  EXPECT_EQ(RECORD_VVR_ConfigInit(), 0);
  EXPECT_EQ(RECORD_VVR_MediaCtlInit(), 0);
  // The volume is in the low bits and mute in bit 8: 90 | 1 << 8 is 346, which the layer takes
  // apart again into volume 90 and mute 1.
  std::string out = Output([] { EXPECT_EQ(RECORD_VVR_SetAudioEncoder(90 | 1 << 8), 1); });
  EXPECT_EQ(out, "[RECORD-VVR] SetAudioEncoder - volume:90, mute:1\n");
  // Write_Cmd writes into a file that exists (a kernel value), from its start.
  std::ofstream(root_.Host("/tmp/dirty_ratio")) << "";
  out = Output([] {
    // The result is 1 for a good write, a missing folder and a null path alike, so the log line
    // and the file's content are what tell them apart.
    EXPECT_EQ(RECORD_VVR_Write_Cmd("/tmp/dirty_ratio", "5"), 1);
    EXPECT_EQ(RECORD_VVR_Write_Cmd("/tmp/missing/dirty_ratio", "5"), 1);
    EXPECT_EQ(RECORD_VVR_Write_Cmd(nullptr, "5"), 1);
  });
  // The layer is given the board path; Host turns it into the place of that file under the
  // temporary root.
  EXPECT_EQ(FileText(root_.Host("/tmp/dirty_ratio")), "5");
  EXPECT_NE(out.find("[RECORD-VVR] Write OK:5 > /tmp/dirty_ratio\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[RECORD-VVR] Write Fail:5 > /tmp/missing/dirty_ratio\n"), std::string::npos) << out;
}

}  // namespace

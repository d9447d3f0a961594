// The media configuration of a start as the recorder library receives it.
#include <string>

#include "roadrec/record_info.h"
#include "roadrec/record_vvr_run.h"
#include "vvr_setup_fixture.h"

namespace {

TEST_F(VvrSetupTest, FrontBlockOfADriveStart) {
  Init();
  VvrSetOverlayLine(std::string(10, 'x'));
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  pvxbb_test::Call call = MediaCall();
  ASSERT_EQ(call.result, 0);
  VvrMediaConfig m = Media();
  EXPECT_EQ(m.totalvideo, 2);
  EXPECT_EQ(m.f4, 1);
  EXPECT_EQ(m.f8, 1);
  const VvrChannelConfig& c = m.channels[0];
  EXPECT_EQ(call.Text("channels[0].captureDevice"), "/dev/video0");
  EXPECT_EQ(call.Text("channels[0].displayDevice"), "/dev/video1");
  EXPECT_EQ(c.f4, 0);
  EXPECT_EQ(c.captureWidth, 320);
  EXPECT_EQ(c.captureHeight, 240);
  EXPECT_EQ(c.encodeWidth, 320);
  EXPECT_EQ(c.encodeHeight, 240);
  EXPECT_EQ(c.previewWidth, 800);
  EXPECT_EQ(c.previewHeight, 480);
  EXPECT_EQ(c.channel, 0);
  EXPECT_EQ(c.bitrate, 4000000);
  EXPECT_EQ(c.f52, 20);
  EXPECT_EQ(c.f56, 52);
  EXPECT_EQ(c.f60, 3);
  EXPECT_EQ(c.f64, 50);
  EXPECT_EQ(c.captureEncodeBuffers, 6);
  EXPECT_EQ(c.captureDisplayBuffers, 5);
  EXPECT_EQ(c.captureFramerate, 30);
  EXPECT_EQ(c.encodeFramerate, 30);
  EXPECT_EQ(c.gop, 30);
  EXPECT_EQ(c.gopOverride, 0);
  EXPECT_EQ(std::string(c.captureFormat, 4), "NV21");
  EXPECT_EQ(std::string(c.encodeFormat, 4), "H264");
  EXPECT_EQ(c.f624, 0);
  EXPECT_EQ(c.f628, 0);
  EXPECT_EQ(c.codecClock, 312);
  EXPECT_EQ(c.codecTrick, 1);
  EXPECT_EQ(c.f640, 1);
  EXPECT_EQ(c.f641, 0);
  EXPECT_EQ(c.motionCallback, &RECORD_VVR_Motion_Callback);
  EXPECT_EQ(c.eventjpeg, 0);
  EXPECT_EQ(c.userjpeg, 0);
  EXPECT_EQ(c.jpeg, 1);
  EXPECT_EQ(c.f668, 70);
  EXPECT_EQ(c.textoverlay, 1);
  EXPECT_EQ(c.f676, 0);
  EXPECT_EQ(c.textCallback, nullptr) << "the font overlay is used";
  EXPECT_EQ(c.fontCallback, &RECORD_VVR_FontOverlayCallBack);
  EXPECT_EQ(c.opdCallback, nullptr);
  EXPECT_EQ(c.f692, 1);
  EXPECT_EQ(c.laneCallback, &RECORD_VVR_RawCallback);
  EXPECT_EQ(c.f704, 1);
  EXPECT_EQ(c.stopngoCallback, &RECORD_VVR_StopNGoCallback);
  EXPECT_EQ(c.ispDebugMode, 0);
  EXPECT_EQ(c.opdPath, nullptr);
  EXPECT_EQ(call.Text("channels[0].fontPath"), "/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf");
  EXPECT_EQ(c.fontSize, 20);
  EXPECT_EQ(c.textX, 320u / 2 - 7 * 10 - 1);
  EXPECT_EQ(c.textY, 4);
  EXPECT_EQ(c.drawDirect, 1);
  EXPECT_EQ(c.f1120, 0);
  EXPECT_EQ(c.f1124, 1);
  EXPECT_EQ(c.frontWDR, 1);
  EXPECT_EQ(c.f1132, 0);

  const VvrAudioConfig& a = m.audio;
  EXPECT_EQ(call.Text("audio.device"), "default");
  EXPECT_EQ(a.f4, 2400);
  EXPECT_EQ(a.sampleRate, 16000);
  EXPECT_EQ(a.bits, 16);
  EXPECT_EQ(a.channels, 1);
  EXPECT_EQ(a.bitrate, 256000);
  EXPECT_EQ(a.f24, 1);
  EXPECT_EQ(a.f28, 0);
  EXPECT_EQ(a.dumpCallback, &RECORD_VVR_AudioDumpCallBack);
  EXPECT_EQ(a.f36, 0);
  EXPECT_EQ(a.f40, 20);
  EXPECT_EQ(a.f44, 54080);

  // The sound set-up and the data rate reported to the controller.
  EXPECT_EQ(RECORD_VVR_AudioLevel().volume, 80);
  EXPECT_EQ(RECORD_VVR_AudioLevel().mute, 1);
  EXPECT_EQ(VvrUserDataRates(), std::vector<int>{20});
  EXPECT_EQ(RecordInfoNow().userDataRate, 20);
}

// The front entry of recordVRParam: the flags of the start and the lane
// set-up copied from roadrecInfo.
TEST_F(VvrSetupTest, FrontEntryFlagsAndLaneSetUp) {
  Init();
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  const VVR_VIDEO_PARAM& f = recordVRParam.video[0];
  EXPECT_EQ(f.userdata, 1);
  EXPECT_EQ(f.userdataCallback, &RECORD_VVR_UserDataCallBack);
  EXPECT_EQ(f.md, 1);
  EXPECT_EQ(RECORD_VVR_MotionParam(0).mdParam1, 0);
  EXPECT_EQ(f.raw, 1);
  EXPECT_EQ(f.rawFramerate, 15);
  EXPECT_EQ(f.rawWidth, 800);
  EXPECT_EQ(f.rawHeight, 480);
  EXPECT_EQ(f.wifi, 1);
  const VVR_ADAS_PARAM& a = f.adas;
  EXPECT_EQ(a.ldwsLeftAngle, -30);
  EXPECT_EQ(a.ldwsRightAngle, 30);
  EXPECT_EQ(a.heightOffset_init, 12);
  EXPECT_EQ(a.vertex_box_vgap, 40);
  EXPECT_EQ(a.vertex_box_hgap, 50);
  EXPECT_EQ(a.ldwsDebug, 1);
  EXPECT_EQ(a.bonnetY, 360);
  EXPECT_EQ(a.centerX, 400);
  EXPECT_EQ(a.stopngoDebug, 1);
  EXPECT_EQ(recordVRParam.video[1].raw, 0);
  EXPECT_EQ(recordVRParam.video[1].rawWidth, 176);
  EXPECT_EQ(recordVRParam.video[1].adas.centerX, 0) << "no lane data on a rear camera";
}

// Bit rate, sizes and rates follow the start type (drive 1, everything else
// the park values); the front's display buffers: 5 with a preview, else 4,
// one less in park.
TEST_F(VvrSetupTest, StartTypeAndPreview) {
  struct Case {
    int type;
    bool preview;
    int bitrate, encWidth, fps, displayBuffers;
  } cases[] = {
      {kVvrStartDrive, true, 4000000, 320, 30, 5}, {kVvrStartDrive, false, 4000000, 320, 30, 4},
      {kVvrStartPark, true, 3000000, 160, 15, 4},  {kVvrStartPark, false, 3000000, 160, 15, 3},
      {kVvrStartLive, true, 3000000, 160, 15, 5},
  };
  Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.preview ? " preview" : " no preview"));
    info_.pip.front.height = c.preview ? 320 : 0;
    ASSERT_EQ(Start(c.type), 0);
    VvrMediaConfig m = Media();
    const VvrChannelConfig& f = m.channels[0];
    EXPECT_EQ(f.bitrate, c.bitrate);
    EXPECT_EQ(f.encodeWidth, c.encWidth);
    EXPECT_EQ(f.captureWidth, 320);
    EXPECT_EQ(f.captureFramerate, c.fps);
    EXPECT_EQ(f.encodeFramerate, c.fps);
    EXPECT_EQ(f.captureDisplayBuffers, c.displayBuffers);
    EXPECT_EQ(m.channels[1].bitrate, c.type == kVvrStartDrive ? 2000000 : 1000000);
  }
}

// The test is made on the stored bit rate in bit/s: only a value below 14
// gives 30 and 45.
TEST_F(VvrSetupTest, LowFrontDriveBitRate) {
  Init();
  for (int32_t bitrate : {13, 14, 7000000}) {
    SCOPED_TRACE(bitrate);
    drive_[0] = bitrate;
    ASSERT_EQ(Start(kVvrStartPark), 0) << "the park start still reads the drive bit rate";
    VvrMediaConfig m = Media();
    EXPECT_EQ(m.channels[0].f52, bitrate < 14 ? 30 : 20);
    EXPECT_EQ(m.channels[0].f56, bitrate < 14 ? 45 : 52);
    EXPECT_EQ(m.channels[1].f52, 30);
    EXPECT_EQ(m.channels[1].f56, 45);
  }
}

TEST_F(VvrSetupTest, CodecClockOnlyWhenSet) {
  Init();
  VvrOptions().clockSet = 0;
  VvrOptions().clock = 400;
  VvrOptions().trick = 0;
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(Media().channels[k].codecClock, 0) << k;
    EXPECT_EQ(Media().channels[k].codecTrick, 0) << k;
  }
  VvrOptions().clockSet = 1;
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(Media().channels[k].codecClock, 400) << k;
}

// The ISP debug mode: the front's text callback becomes the debug text; the
// OPD callback only with bit 1 of the mode; the mode and the OPD file go to
// the front only.
TEST_F(VvrSetupTest, IspDebugCallbacks) {
  struct Case {
    int mode;
    bool opd;
  } cases[] = {{1, false}, {2, true}, {3, true}, {5, false}};
  Init();
  VvrOptions().opdPath = "/mnt/mmc/isp_config/a_opd_1.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    VvrOptions().ispDebug = c.mode;
    ASSERT_EQ(Start(kVvrStartDrive), 0);
    pvxbb_test::Call call = MediaCall();
    VvrMediaConfig m = call.As<VvrMediaConfig>();
    EXPECT_EQ(m.channels[0].textCallback, &RECORD_VVR_TextISPDebugCallBack);
    EXPECT_EQ(m.channels[0].fontCallback, &RECORD_VVR_FontOverlayCallBack);
    EXPECT_EQ(m.channels[0].opdCallback, c.opd ? &RECORD_VVR_TextOPDDebugCallBack : nullptr);
    EXPECT_EQ(m.channels[0].ispDebugMode, c.mode);
    EXPECT_EQ(call.Text("channels[0].opdPath"), "/mnt/mmc/isp_config/a_opd_1.ini");
    EXPECT_EQ(m.channels[1].textCallback, nullptr);
    EXPECT_EQ(m.channels[1].opdCallback, nullptr);
    EXPECT_EQ(m.channels[1].ispDebugMode, 0);
    EXPECT_EQ(call.Text("channels[1].opdPath"), "");
  }
}

// One rear camera in slot 0: its capture and preview devices, the rear
// numbers and no lane or stop-and-go data; the buffers follow the preview.
TEST_F(VvrSetupTest, RearBlockOfOneRearCamera) {
  Init();
  for (bool preview : {true, false}) {
    SCOPED_TRACE(preview);
    info_.pip.rear[0].width = preview ? 240 : 0;
    ASSERT_EQ(Start(kVvrStartDrive), 0);
    pvxbb_test::Call call = MediaCall();
    VvrMediaConfig m = call.As<VvrMediaConfig>();
    const VvrChannelConfig& r = m.channels[1];
    EXPECT_EQ(call.Text("channels[1].captureDevice"), "/dev/video2");
    EXPECT_EQ(call.Text("channels[1].displayDevice"), "/dev/video3");
    EXPECT_EQ(r.captureWidth, 160);
    EXPECT_EQ(r.captureHeight, 112);
    EXPECT_EQ(r.previewWidth, 800);
    EXPECT_EQ(r.previewHeight, 480);
    EXPECT_EQ(r.channel, 1);
    EXPECT_EQ(r.bitrate, 2000000);
    EXPECT_EQ(r.f52, 30);
    EXPECT_EQ(r.f56, 45);
    EXPECT_EQ(r.f60, 3);
    EXPECT_EQ(r.f64, 50);
    EXPECT_EQ(r.captureEncodeBuffers, 6);
    EXPECT_EQ(r.captureDisplayBuffers, preview ? 4 : 3);
    EXPECT_EQ(r.captureFramerate, 29);
    EXPECT_EQ(r.f624, 2);
    EXPECT_EQ(r.f640, 1);
    EXPECT_EQ(r.motionCallback, &RECORD_VVR_Motion_Callback);
    EXPECT_EQ(r.jpeg, 1);
    EXPECT_EQ(r.f668, 80);
    EXPECT_EQ(r.textoverlay, 1);
    EXPECT_EQ(r.fontCallback, &RECORD_VVR_FontOverlayCallBack);
    EXPECT_EQ(r.f692, 0);
    EXPECT_EQ(r.laneCallback, nullptr);
    EXPECT_EQ(r.f704, 0);
    EXPECT_EQ(r.stopngoCallback, nullptr);
    EXPECT_EQ(call.Text("channels[1].fontPath"), "/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf");
    EXPECT_EQ(r.fontSize, 20);
    EXPECT_EQ(r.textY, 4);
    EXPECT_EQ(r.drawDirect, 1);
    EXPECT_EQ(r.f1124, 0);
    EXPECT_EQ(r.frontWDR, 0);
  }
}

// A rear preview needs the front's too.
TEST_F(VvrSetupTest, RearPreviewNeedsTheFrontPreview) {
  Init();
  info_.pip.front.width = 0;
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  EXPECT_EQ(Media().channels[1].captureDisplayBuffers, 3);
  EXPECT_EQ(Media().channels[0].captureDisplayBuffers, 4);
}

// Two rear cameras: no preview device for any; slot 0 keeps its capture
// device; a preview without a device takes a seventh encode buffer.
TEST_F(VvrSetupTest, RearBlocksOfTwoRearCameras) {
  info_.rearNum = 2;
  info_.rearConnect[1] = 1;
  info_.pip.rear[1].height = 0;
  Init();
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  pvxbb_test::Call call = MediaCall();
  VvrMediaConfig m = call.As<VvrMediaConfig>();
  EXPECT_EQ(m.totalvideo, 3);
  EXPECT_EQ(call.Text("channels[1].captureDevice"), "/dev/video2");
  EXPECT_EQ(call.Text("channels[1].displayDevice"), "");
  EXPECT_EQ(call.Text("channels[2].captureDevice"), "");
  EXPECT_EQ(call.Text("channels[2].displayDevice"), "");
  EXPECT_EQ(m.channels[1].captureEncodeBuffers, 7) << "preview without a device";
  EXPECT_EQ(m.channels[2].captureEncodeBuffers, 6) << "no preview";
  EXPECT_EQ(m.channels[1].captureDisplayBuffers, 0);
  EXPECT_EQ(m.channels[2].captureDisplayBuffers, 0);
  EXPECT_EQ(m.channels[2].channel, 2);
  EXPECT_EQ(m.channels[2].captureWidth, 176);
  EXPECT_EQ(m.channels[2].bitrate, 2100000);
}

// Rear channel i takes the i-th connected slot s: sizes and rates of index
// s + 1, device index from rearIndex[i - 1]; a channel the connected slots do
// not cover takes the next unused slot.
TEST_F(VvrSetupTest, RearChannelsListTheConnectedSlots) {
  struct Case {
    int rears;
    uint8_t connect[3];
    uint8_t index[3];
    int widths[3];  // of rear channels 1..rears
    const char* devices[3];
    int devIndex[3];
  } cases[] = {
      {2, {0, 0, 1}, {2, 0, 0}, {192, 160}, {"", "/dev/video2"}, {3, 1}},
      {2, {0, 1, 1}, {1, 2, 0}, {176, 192}, {"", ""}, {2, 3}},
      {3, {1, 1, 1}, {0, 1, 2}, {160, 176, 192}, {"/dev/video2", "", ""}, {1, 2, 3}},
      {1, {0, 1, 0}, {1, 0, 0}, {176}, {""}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rears) + " rears, connected " + std::to_string(c.connect[0]) +
                 std::to_string(c.connect[1]) + std::to_string(c.connect[2]));
    pvxbb_test::Clear();
    info_.rearNum = uint8_t(c.rears);
    for (int s = 0; s < 3; ++s) {
      info_.rearConnect[s] = c.connect[s];
      info_.rearIndex[s] = c.index[s];
    }
    Init();
    ASSERT_EQ(Start(kVvrStartDrive), 0);
    pvxbb_test::Call call = MediaCall();
    VvrMediaConfig m = call.As<VvrMediaConfig>();
    ASSERT_EQ(m.totalvideo, c.rears + 1);
    for (int i = 1; i <= c.rears; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(m.channels[i].captureWidth, c.widths[i - 1]);
      EXPECT_EQ(m.channels[i].channel, i);
      EXPECT_EQ(call.Text("channels[" + std::to_string(i) + "].captureDevice"), c.devices[i - 1]);
      EXPECT_EQ(call.Text("channels[" + std::to_string(i) + "].displayDevice"), "") << "no rear camera in slot 0 alone";
      EXPECT_EQ(recordVRParam.video[i].devIndex, c.devIndex[i - 1]);
      EXPECT_EQ(recordVRParam.video[i].channel, i);
    }
  }
}

// GOP: the time-lapse GOP of the start type when set (the override only
// with a P count and a GOP other than the frame rate), else the frame rate.
TEST_F(VvrSetupTest, GopRules) {
  struct Case {
    const char* name;
    int type;
    uint8_t driveGop, drivePCnt, parkGop, parkPCnt;
    int gop, pcnt, override_;
  } cases[] = {
      {"drive GOP 0", kVvrStartDrive, 0, 4, 9, 3, 30, 0, 0},
      {"drive GOP with P count", kVvrStartDrive, 60, 2, 9, 3, 60, 2, 60},
      {"drive GOP equal to the rate", kVvrStartDrive, 30, 2, 9, 3, 30, 2, 0},
      {"drive GOP without P count", kVvrStartDrive, 60, 0, 9, 3, 60, 0, 0},
      {"park GOP with P count", kVvrStartPark, 60, 2, 9, 3, 9, 3, 9},
      {"park GOP 0", kVvrStartPark, 60, 2, 0, 3, 15, 0, 0},
      {"live uses the park values", kVvrStartLive, 60, 2, 15, 3, 15, 3, 0},
  };
  Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info_.timelapse.timelapseDriveGOP[0] = c.driveGop;
    info_.timelapse.timelapseDrivePCnt[0] = c.drivePCnt;
    info_.timelapse.timelapseParkGOP[0] = c.parkGop;
    info_.timelapse.timelapseParkPCnt[0] = c.parkPCnt;
    ASSERT_EQ(Start(c.type), 0);
    EXPECT_EQ(recordVRParam.video[0].gop, c.gop);
    EXPECT_EQ(recordVRParam.video[0].pcnt, c.pcnt);
    EXPECT_EQ(recordVRParam.video[0].gopOverride, c.override_);
    EXPECT_EQ(Media().channels[0].gop, c.gop);
    EXPECT_EQ(Media().channels[0].gopOverride, c.override_);
  }
}

// With time-lapse on, the rates come from the start request; a drive start
// with a time-lapse GOP of 0 takes the time-lapse capture rate as its GOP.
TEST_F(VvrSetupTest, TimelapseRates) {
  Init();
  info_.timelapse.timelapseDrive = 1;
  info_.timelapse.timelapseDriveGOP[1] = 8;
  info_.timelapse.timelapseDrivePCnt[1] = 1;
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  const VVR_VIDEO_PARAM& f = recordVRParam.video[0];
  EXPECT_EQ(f.driveFramerate, 5);
  EXPECT_EQ(f.driveEncFramerate, 10);
  EXPECT_EQ(f.parkFramerate, 15) << "park time-lapse is off";
  EXPECT_EQ(f.parkEncFramerate, 15);
  EXPECT_EQ(f.gop, 5);
  EXPECT_EQ(f.pcnt, 0);
  EXPECT_EQ(f.gopOverride, 0);
  EXPECT_EQ(Media().channels[0].captureFramerate, 5);
  EXPECT_EQ(Media().channels[0].encodeFramerate, 10);
  const VVR_VIDEO_PARAM& r = recordVRParam.video[1];
  EXPECT_EQ(r.driveFramerate, 6) << "index 1 of the request";
  EXPECT_EQ(r.gop, 8);
  EXPECT_EQ(r.gopOverride, 8);
  info_.timelapse.timelapsePark = 1;
  ASSERT_EQ(Start(kVvrStartPark), 0);
  EXPECT_EQ(recordVRParam.video[0].parkFramerate, 2);
  EXPECT_EQ(recordVRParam.video[0].parkEncFramerate, 20);
  EXPECT_EQ(Media().channels[0].captureFramerate, 2);
}

// The font line's x: half the width less 7 per character less 1, from 0 when
// the line is wider than the picture; measured with a 128-byte buffer per
// channel, the temperature flag and the off reason.
TEST_F(VvrSetupTest, FontLinePosition) {
  struct Case {
    size_t length;
    uint32_t x;
  } cases[] = {{0, 159}, {10, 89}, {22, 5}, {23, 0}, {40, 0}, {126, 0}, {200, 0}};
  Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    VvrSetOverlayLine(std::string(c.length, 'a'));
    ASSERT_EQ(Start(kVvrStartDrive), 0);
    EXPECT_EQ(Media().channels[0].textX, c.x);
  }
  auto calls = VvrOsdCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].size, 128);
  EXPECT_EQ(calls[0].unused1, 0);
  EXPECT_EQ(calls[1].unused1, 1);
  EXPECT_EQ(calls[0].tempFlag, 1);
  EXPECT_EQ(calls[0].offReason, 5);
  // The rear camera's line is measured on its own width.
  VvrSetOverlayLine(std::string(10, 'a'));
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  EXPECT_EQ(Media().channels[1].textX, 160u / 2 - 70 - 1);
}

// With the GPS test overlay on, every channel draws with the text callback
// and no font path is handed over, for the rest of the process.
TEST_F(VvrSetupTest, GpsTestOverlayEndsTheFontOverlay) {
  Init();
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  EXPECT_EQ(Media().channels[0].fontCallback, &RECORD_VVR_FontOverlayCallBack);
  for (uint8_t gps : {1, 0}) {
    SCOPED_TRACE(gps);
    info_.gpsTest = gps;
    size_t measured = VvrOsdCalls().size();
    ASSERT_EQ(Start(kVvrStartDrive), 0);
    pvxbb_test::Call call = MediaCall();
    VvrMediaConfig m = call.As<VvrMediaConfig>();
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(m.channels[k].textCallback, &RECORD_VVR_TextOverlayCallBack);
      EXPECT_EQ(m.channels[k].fontCallback, nullptr);
      EXPECT_EQ(m.channels[k].fontPath, nullptr);
      EXPECT_EQ(call.Text("channels[" + std::to_string(k) + "].fontPath"), "");
      EXPECT_EQ(m.channels[k].textX, 0u);
    }
    EXPECT_EQ(VvrOsdCalls().size(), measured) << "no line is measured";
    EXPECT_EQ(recordVRParam.video[1].textOverlayCallback, &RECORD_VVR_TextOverlayCallBack);
  }
}

// No rear camera: one channel block.
TEST_F(VvrSetupTest, FrontOnly) {
  info_.rearNum = 0;
  info_.rearConnect[0] = 0;
  Init();
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  VvrMediaConfig m = Media();
  EXPECT_EQ(m.totalvideo, 1);
  EXPECT_EQ(m.channels[1].captureWidth, 0);
  EXPECT_EQ(MediaCall().Text("channels[1].captureDevice"), "");
  EXPECT_EQ(recordVRParam.video[1].width, 0);
}

TEST_F(VvrSetupTest, MediaFailuresAreLoggedAndReturned) {
  Init();
  pvxbb_test::FailNext("PVXBB_SetMedia", PVXBB_ERR_IO);
  std::string out = Output([&] { EXPECT_EQ(Start(kVvrStartDrive), PVXBB_ERR_IO); });
  EXPECT_NE(out.find("[RECORD-VVR] PVXBB_SetMedia failed ret(-4)\n"), std::string::npos) << out;
  // A channel the library refuses (no size): its code comes back.
  info_.resolution.driveEncWidth[0] = 0;
  out = Output([&] { EXPECT_EQ(Start(kVvrStartDrive), PVXBB_ERR_INVALID); });
  EXPECT_NE(out.find("[RECORD-VVR] PVXBB_SetMedia failed ret(-2)\n"), std::string::npos) << out;
  // An unknown start type hands nothing over.
  pvxbb_test::Clear();
  VvrStartParam p{};
  EXPECT_EQ(RECORD_VVR_MediaInit(0, p), PVXBB_ERR_INVALID);
  EXPECT_EQ(RECORD_VVR_MediaReconfig(nullptr, park_), PVXBB_ERR_INVALID);
  EXPECT_TRUE(pvxbb_test::Calls("PVXBB_SetMedia").empty());
}

// Media start and end lines; the media block and recordVRParam at level 3.
TEST_F(VvrSetupTest, MediaLogLines) {
  Init();
  std::string quiet = Output([&] { Start(kVvrStartDrive); });
  EXPECT_NE(quiet.find("[RECORD-VVR] Media Init - Start. fmd:1, adas:0, wdr:1\n"), std::string::npos) << quiet;
  EXPECT_NE(quiet.find("[RECORD-VVR] << FRONT(320X240)(320X240) FPS:30(15) ENC:30(15) GOP:30 P:0 >>\n"),
            std::string::npos)
      << quiet;
  EXPECT_NE(quiet.find("[RECORD-VVR] << REAR1(160X112)(160X112) FPS:29(14) ENC:29(14) GOP:29 P:0 >>\n"),
            std::string::npos)
      << quiet;
  EXPECT_NE(quiet.find("[RECORD-VVR] Media Init - End\n"), std::string::npos);
  EXPECT_EQ(quiet.find("VvrMediaConfig"), std::string::npos) << "level 3 only";
  setenv("BB_DEBUG_RECORD_VVR", "3", 1);
  RECORD_VVR_DebugInit();
  std::string dump = Output([&] { Start(kVvrStartDrive); });
  unsetenv("BB_DEBUG_RECORD_VVR");
  EXPECT_NE(dump.find("VvrMediaConfig.channels[0] dev:/dev/video0, dispdev:/dev/video1, capture:320x240"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("VvrMediaConfig.channels[1] dev:/dev/video2, dispdev:/dev/video3, capture:160x112"),
            std::string::npos);
  EXPECT_NE(dump.find("recordVRParam.video[1] channel:1, devIndex:1, size:160x112"), std::string::npos);
}

}  // namespace

// Display layout, live display switch, bit-rate switch, streaming channel and
// image tuning of the pipeline set-up layer.
#include <unistd.h>

#include <fstream>
#include <string>

#include "board/board_file.h"
#include "roadrec/record_info.h"
#include "vvr_setup_fixture.h"

namespace {

std::vector<VvrDisplayEntry> Layout(const pvxbb_test::Call& call) {
  std::vector<VvrDisplayEntry> out(4);
  if (call.record.size() == sizeof(VvrDisplayEntry) * 4) memcpy(out.data(), call.record.data(), call.record.size());
  return out;
}

pvxbb_test::Call LastCall(const std::string& name) {
  auto calls = pvxbb_test::Calls(name);
  return calls.empty() ? pvxbb_test::Call() : calls.back();
}

// Four entries whatever the camera count, from the picture-in-picture
// rectangles, with rotation 270, channel numbers 0-3 and each channel's
// capture rate of the media configuration.
TEST_F(VvrSetupTest, DisplayLayout) {
  info_.rearNum = 0;
  info_.rearConnect[0] = 0;
  info_.pip.front = PIP_RECT{10, 20, 480, 320, 1, 1, 3, 1, 0};
  info_.pip.rear[0] = PIP_RECT{240, 0, 240, 160, 1, 0, 2, 0, 0};
  info_.pip.rear[1] = PIP_RECT{1, 2, 3, 4, 0, 1, 5, 1, 0};
  info_.pip.rear[2] = PIP_RECT{5, 6, 7, 8, 1, 0, 6, 0, 0};
  Init();
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  ASSERT_EQ(RECORD_VVR_SetDisplay(0), 0);
  pvxbb_test::Call call = LastCall("PVXBB_SetDisplay");
  EXPECT_EQ(call.args, std::vector<int64_t>{1}) << "totalvideo";
  std::vector<VvrDisplayEntry> layout = Layout(call);
  const PIP_RECT rects[4] = {info_.pip.front, info_.pip.rear[0], info_.pip.rear[1], info_.pip.rear[2]};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const VvrDisplayEntry& e = layout[k];
    EXPECT_EQ(e.f0, 0);
    EXPECT_EQ(e.f4, 0);
    EXPECT_EQ(e.startx, rects[k].startx);
    EXPECT_EQ(e.starty, rects[k].starty);
    EXPECT_EQ(e.width, rects[k].width);
    EXPECT_EQ(e.height, rects[k].height);
    EXPECT_EQ(e.toporder, rects[k].top);
    EXPECT_EQ(e.enable, rects[k].enable);
    EXPECT_EQ(e.rotation, 270);
    EXPECT_EQ(e.flip, rects[k].flip);
    EXPECT_EQ(e.channel, k);
    EXPECT_EQ(e.zoomX, 0);
    EXPECT_EQ(e.zoomWidth, 0);
    EXPECT_EQ(e.framerate, k == 0 ? 30 : 0) << "only the front records";
    EXPECT_EQ(e.f64, 0);
    EXPECT_EQ(recordVRParam.display[k].channel, k);
    EXPECT_EQ(recordVRParam.display[k].lr, rects[k].lr);
    EXPECT_EQ(recordVRParam.display[k].toporder, rects[k].top);
  }
}

// The zoom crop: x = ceil16(w * 15 / 100), y = ceil16(h * 25 / 100), width
// w - 2x, height h - y - ceil16(h * 5 / 100).
TEST_F(VvrSetupTest, DisplayZoomCrop) {
  struct Case {
    int w, h;
    int x, y, cw, ch;
  } cases[] = {
      {480, 320, 80, 80, 320, 224},    // 72 -> 80, 80, 16
      {800, 480, 128, 128, 544, 320},  // 120 -> 128, 120 -> 128, 24 -> 32
      {240, 160, 48, 48, 144, 96},     // 36 -> 48, 40 -> 48, 8 -> 16
      {320, 240, 48, 64, 224, 160},    // 48, 60 -> 64, 12 -> 16
  };
  Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    info_.pip.front = PIP_RECT{0, 0, c.w, c.h, 1, 0, 1, 0, 1};
    RecordSetInfo(info_);
    ASSERT_EQ(RECORD_VVR_DisplayReconfig(), 0);
    VvrDisplayEntry e = Layout(LastCall("PVXBB_SetDisplay"))[0];
    EXPECT_EQ(e.zoomX, c.x);
    EXPECT_EQ(e.zoomY, c.y);
    EXPECT_EQ(e.zoomWidth, c.cw);
    EXPECT_EQ(e.zoomHeight, c.ch);
  }
}

// Off: every entry disabled and applied; on: the configured layout again;
// nothing when it is so already or when no channel is set up.
TEST_F(VvrSetupTest, LiveDisplayStop) {
  EXPECT_EQ(RECORD_VVR_Live_Display_Stop(1), 0);
  EXPECT_TRUE(pvxbb_test::Calls("PVXBB_SetDisplay").empty()) << "no channel set up yet";
  Init();
  ASSERT_EQ(RECORD_VVR_SetDisplay(1), 0);
  ASSERT_EQ(pvxbb_test::Calls("PVXBB_SetDisplay").size(), 1u);
  EXPECT_EQ(RECORD_VVR_Live_Display_Stop(0), 0);
  EXPECT_EQ(pvxbb_test::Calls("PVXBB_SetDisplay").size(), 1u) << "already on";

  EXPECT_EQ(RECORD_VVR_Live_Display_Stop(1), 0);
  auto calls = pvxbb_test::Calls("PVXBB_SetDisplay");
  ASSERT_EQ(calls.size(), 2u);
  std::vector<VvrDisplayEntry> off = Layout(calls[1]);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(off[k].enable, 0) << k;
    EXPECT_EQ(off[k].width, Layout(calls[0])[k].width) << k;
  }
  EXPECT_EQ(RECORD_VVR_Live_Display_Stop(1), 0);
  EXPECT_EQ(pvxbb_test::Calls("PVXBB_SetDisplay").size(), 2u) << "already off";

  EXPECT_EQ(RECORD_VVR_Live_Display_Stop(0), 0);
  calls = pvxbb_test::Calls("PVXBB_SetDisplay");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].record, calls[0].record) << "the configured layout";

  // A configured layout with a rear entry off is applied again each time.
  info_.pip.rear[2].enable = 0;
  RecordSetInfo(info_);
  RECORD_VVR_SetDisplay(0);
  size_t before = pvxbb_test::Calls("PVXBB_SetDisplay").size();
  EXPECT_EQ(RECORD_VVR_Live_Display_Stop(0), 0);
  EXPECT_EQ(pvxbb_test::Calls("PVXBB_SetDisplay").size(), before + 1);
}

TEST_F(VvrSetupTest, DisplayFailureIsLoggedAndReturned) {
  Init();
  pvxbb_test::FailNext("PVXBB_SetDisplay", PVXBB_ERR_GENERAL);
  std::string out = Output([] { EXPECT_EQ(RECORD_VVR_SetDisplay(0), PVXBB_ERR_GENERAL); });
  EXPECT_NE(out.find("[RECORD-VVR] PVXBB_SetDisplay failed ret(-1)\n"), std::string::npos) << out;
  pvxbb_test::FailNext("PVXBB_SetDisplay", PVXBB_ERR_IO);
  EXPECT_EQ(RECORD_VVR_Live_Display_Stop(1), PVXBB_ERR_IO);
}

TEST_F(VvrSetupTest, DisplayReverseAndLiveChannel) {
  Init();
  EXPECT_EQ(RECORD_VVR_SetDisplayReverse(), 0);
  EXPECT_EQ(LastCall("PVXBB_SetDisplayReverse").args, std::vector<int64_t>{1});
  for (int channel : {1, 2}) {
    // The library serves no streaming here: its failure comes back.
    std::string out = Output([&] { EXPECT_EQ(RECORD_VVR_SetLiveChannel(channel), PVXBB_ERR_GENERAL); });
    pvxbb_test::Call call = LastCall("PVXBB_StreamingControl");
    StreamingRequest r = call.As<StreamingRequest>();
    EXPECT_EQ(r.command, 3);
    EXPECT_EQ(r.fileVideo, channel - 1);
    EXPECT_EQ(r.mount, nullptr);
    EXPECT_EQ(r.port, 0);
    EXPECT_EQ(r.video, 0);
    EXPECT_NE(out.find("SetLiveChannel(" + std::to_string(channel) + ") failed ret(-1)"), std::string::npos) << out;
  }
}

// Every channel below totalvideo gets the park (mode 1) or drive bit rate;
// a failing channel is logged and the loop goes on; the last result comes
// back (here the pipeline does not run, so the others answer -3).
TEST_F(VvrSetupTest, BitRateSwitch) {
  info_.rearNum = 2;
  info_.rearConnect[1] = 1;
  Init();
  ASSERT_EQ(Start(kVvrStartDrive), 0);
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    pvxbb_test::Clear();
    pvxbb_test::FailNext("PVXBB_SetVBitRate", PVXBB_ERR_GENERAL);
    std::string out = Output([&] { EXPECT_EQ(RECORD_VVR_SetBitrate(mode), PVXBB_ERR_STATE); });
    auto calls = pvxbb_test::Calls("PVXBB_SetVBitRate");
    ASSERT_EQ(calls.size(), 3u);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(calls[size_t(k)].args, (std::vector<int64_t>{k, mode == 1 ? park_[k] : drive_[k]})) << k;
    EXPECT_NE(out.find("[RECORD-VVR] PVXBB_SetVBRate (0)ch failed ret(-1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[RECORD-VVR] PVXBB_SetVBRate (2)ch failed ret(-3)\n"), std::string::npos) << out;
  }
}

// ---- Image tuning ----

TEST_F(VvrSetupTest, TuningFileOfEachType) {
  Init();
  const char* keys[] = {"normal", "timelapse", "normal_nv", "timelapse_nv"};
  for (int type = 0; type < 4; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(RECORD_VVR_ISPSetConfig(type, 0), 0);
    pvxbb_test::Call call = LastCall("PVXBB_SetISP");
    EXPECT_EQ(call.Text("path"), std::string("/mnt/blackbox/bin/isp-ini/linear/isp_") + keys[type] + ".ini");
    EXPECT_EQ(call.As<VvrIspConfig>().version, 0);
  }
  EXPECT_TRUE(VvrTuningReloads().empty()) << "no version without ISP debug";
  // The list is read once: the first call's choice holds.
  EXPECT_EQ(RECORD_VVR_ISPSetConfig(kVvrIspNormal, 1), 0);
  EXPECT_EQ(LastCall("PVXBB_SetISP").Text("path"), "/mnt/blackbox/bin/isp-ini/linear/isp_normal.ini");
  EXPECT_STREQ(RECORD_VVR_ISPPath(kVvrIspTimelapseNv), "/mnt/blackbox/bin/isp-ini/linear/isp_timelapse_nv.ini");
  // No such type: nothing applied.
  size_t applied = pvxbb_test::Calls("PVXBB_SetISP").size();
  EXPECT_EQ(RECORD_VVR_ISPSetConfig(4, 0), PVXBB_ERR_INVALID);
  EXPECT_EQ(RECORD_VVR_ISPSetConfig(-1, 0), PVXBB_ERR_INVALID);
  EXPECT_EQ(pvxbb_test::Calls("PVXBB_SetISP").size(), applied);
}

TEST_F(VvrSetupTest, WideDynamicRangeList) {
  Init();
  std::string out = Output([] { EXPECT_EQ(RECORD_VVR_ISPSetConfig(kVvrIspNormalNv, 1), 0); });
  EXPECT_EQ(LastCall("PVXBB_SetISP").Text("path"), "/mnt/blackbox/bin/isp-ini/wdr/isp_normal_nv.ini");
  EXPECT_NE(out.find("[RECORD-VVR] ISP Config: TIMELAPSE = /mnt/blackbox/bin/isp-ini/wdr/isp_timelapse.ini\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[RECORD-VVR] ISPSetConfig type:2, path:/mnt/blackbox/bin/isp-ini/wdr/isp_normal_nv.ini\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(RECORD_VVR_ISPSetConfig(kVvrIspNormal, 0), 0);
  EXPECT_EQ(LastCall("PVXBB_SetISP").Text("path"), "/mnt/blackbox/bin/isp-ini/wdr/isp_normal.ini");
}

// The card's tuning file serves every type, also one above 3.
TEST_F(VvrSetupTest, CardTuningFileWins) {
  Init();
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/isp_config"), 1);
  std::ofstream(root_.Host(kVvrIspCardFile)) << "; card tuning\n";
  for (int type : {0, 1, 2, 3, 4, 9}) {
    EXPECT_EQ(RECORD_VVR_ISPSetConfig(type, 0), 0) << type;
    EXPECT_EQ(LastCall("PVXBB_SetISP").Text("path"), kVvrIspCardFile) << type;
  }
}

// A list with missing, other and repeated keys; without any list the paths
// stay empty and an empty path is handed over.
TEST_F(VvrSetupTest, TuningListContents) {
  Init();
  std::ofstream(root_.Host(kVvrIspLinearList)) << "[isp]\nNORMAL = /a.ini\nOTHER = /b.ini\nTIMELAPSE=/c.ini\n"
                                                  "garbage line\nNORMAL = /d.ini\n";
  EXPECT_EQ(RECORD_VVR_ISPSetConfig(kVvrIspNormal, 0), 0);
  EXPECT_EQ(LastCall("PVXBB_SetISP").Text("path"), "/d.ini") << "the last line of a key holds";
  EXPECT_STREQ(RECORD_VVR_ISPPath(kVvrIspTimelapse), "/c.ini");
  EXPECT_STREQ(RECORD_VVR_ISPPath(kVvrIspNormalNv), "");
  EXPECT_EQ(RECORD_VVR_ISPSetConfig(kVvrIspNormalNv, 0), 0);
  EXPECT_EQ(LastCall("PVXBB_SetISP").Text("path"), "");
}

TEST_F(VvrSetupTest, MissingTuningList) {
  Init();
  ASSERT_EQ(unlink(root_.Host(kVvrIspLinearList).c_str()), 0);
  std::string out = Output([] { EXPECT_EQ(RECORD_VVR_ISPSetConfig(kVvrIspTimelapse, 0), 0); });
  EXPECT_EQ(LastCall("PVXBB_SetISP").Text("path"), "");
  EXPECT_NE(out.find("[RECORD-VVR] ISP Config: NORMAL = \n"), std::string::npos) << out;
}

// With ISP debug on, the tuning version is reloaded with the wdr choice and
// its number handed over.
TEST_F(VvrSetupTest, TuningVersionWithIspDebug) {
  Init();
  VvrOptions().ispDebug = 1;
  struct Case {
    const char* text;
    int wdr;
    int version;
  } cases[] = {{"12", 0, 12}, {"v5_20230101", 7, 5}, {"none", 0, 0}, {nullptr, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    VvrOptions().tuningVersion = c.text;
    EXPECT_EQ(RECORD_VVR_ISPSetConfig(kVvrIspNormal, c.wdr), 0);
    EXPECT_EQ(LastCall("PVXBB_SetISP").As<VvrIspConfig>().version, c.version);
    EXPECT_EQ(VvrTuningReloads().back(), c.wdr != 0 ? 1 : 0);
  }
}

}  // namespace

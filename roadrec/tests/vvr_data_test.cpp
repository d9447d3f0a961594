// The per-tick data and the overlay callbacks in a real recording: the
// pipeline started over the real recorder library with the real callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbmedia/avi_reader.h"
#include "roadrec/record_info.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr_callback.h"
#include "vvr_start_fixture.h"

namespace {

UserDataRecord Tick(int k) {
  UserDataRecord u;
  memset(&u, 0, sizeof u);
  u.tag = 'R';
  u.status = kUserDataGps;
  u.sec = uint32_t(1709283907 + k);
  u.latitude = 4807.038f + float(k);
  u.longitude = 1131.0f;
  u.northSouth = 'N';
  u.eastWest = 'E';
  u.speed = uint8_t(40 + k);
  u.voltage = 124;
  return u;
}

// The "tx" chunks of a recording, in file order.
std::vector<UserDataSample> Samples(const std::string& host_path) {
  bbmedia::AviFileInfo avi;
  std::vector<UserDataSample> samples;
  if (bbmedia::ReadAviFile(host_path, &avi) != 1) return samples;
  for (const bbmedia::AviChunkInfo& c : avi.chunks) {
    if (c.id.size() != 4 || c.id.compare(2, 2, "tx") != 0) continue;
    std::vector<uint8_t> data;
    if (bbmedia::ReadAviChunk(host_path, c, &data) != 1 || data.size() != sizeof(UserDataSample)) continue;
    UserDataSample s;
    memcpy(&s, data.data(), sizeof s);
    samples.push_back(s);
  }
  return samples;
}

TEST_F(VvrStartTest, OneDataChunkPerSampleWhileRecording) {
  VvrStart().nameFiles = true;
  InitPipeline();
  UserDataRecord early = Tick(99);
  EXPECT_NE(RECORD_VVR_PutUserData(&early), 0);  // nothing records yet
  ASSERT_EQ(StartPipeline(kVvrStartDrive), 0);
  ASSERT_TRUE(WaitMedia(300));
  int put = 0;
  for (int k = 0; k < 12; ++k) {
    UserDataRecord u = Tick(k);
    if (RECORD_VVR_PutUserData(&u) == 0) ++put;
    ASSERT_TRUE(WaitMedia(300 + 50 * (k + 1)));
  }
  EXPECT_EQ(put, 12);
  ASSERT_TRUE(WaitMedia(1200));
  EXPECT_EQ(RECORD_VVR_Stop(), 0);

  std::vector<VvrFileNote> done = VvrDone();
  ASSERT_FALSE(done.empty());
  std::vector<UserDataSample> samples;
  for (const VvrFileNote& f : done) {
    if (f.kind != 1) continue;
    for (const UserDataSample& s : Samples(root_.Host(f.path))) samples.push_back(s);
  }
  ASSERT_EQ(samples.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    UserDataRecord u = Tick(k);
    UserDataSample want;
    RECORD_VVR_User_To_FSH(&u, &want);
    EXPECT_EQ(memcmp(&samples[size_t(k)], &want, sizeof want), 0);
    EXPECT_EQ(samples[size_t(k)].hemisphere, 0x06);
    EXPECT_EQ(samples[size_t(k)].speed, float(40 + k));
  }
}

// With the GPS test overlay the front camera's frames go through the text
// callback (the GPS report), the rear's through it too (the line).
TEST_F(VvrStartTest, GpsTestOverlayDrawsThroughTheTextCallback) {
  info_.gpsTest = 1;
  UserDataRecord u = Tick(0);
  GPS_SENSITIVITY s = UserDataGetSensitivity(u);
  s.satCount = 200;  // out of range from the sender: clamped
  UserDataSetSensitivity(&u, s);
  RecordSetUserData(u);
  InitPipeline();
  ASSERT_EQ(StartPipeline(kVvrStartDrive), 0);
  ASSERT_TRUE(pvxbb_test::WaitFor([] {
    bool front = false, rear = false;
    for (const pvxbb_test::Callback& c : pvxbb_test::Callbacks("text_overlay")) {
      if (c.args.at(0) == 0) front = true;
      if (c.args.at(0) == 1) rear = true;
    }
    return front && rear;
  }));
  EXPECT_EQ(pvxbb_test::CountCallbacks("font_overlay"), 0u);
  EXPECT_EQ(RECORD_VVR_Stop(), 0);
}

}  // namespace

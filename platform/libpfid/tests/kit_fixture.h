// Shared by the kit's tests: a board root whose "/mnt/mmc/dms" holds the four
// dictionaries, the kit set up as the plug-in sets it up, rendered frames.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facegen/face_render.h"
#include "kit_session.h"
#include "sim/temp_root.h"

namespace facekit {

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string DictDir() const { return root_.Host("/mnt/mmc/dms"); }
  // Starts the kit for the scene's size.
  void Start(uint32_t detect_mode = 0, uint32_t min_face_width = 0);
  // Frame n (at 10 fps) of the pose, rendered.
  std::vector<uint8_t> Frame(const std::string& pose, int n = 0);
  pfid_tools::FrameResult Analyse(const std::vector<uint8_t>& grey);

  sim::TempRoot root_;
  facegen::Scene scene_;  // 640x480, a head about 200 pixels wide, moving
  pfid_tools::KitSession kit_;
};

// b / a of an eye (0 when a is 0).
double Ratio(const pfid_eye_measure& m);

struct RunResult {
  int status = -1;
  std::string out;  // stdout and stderr
};
// Runs a program (absolute path) with extra environment entries.
RunResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
std::string Tool(const std::string& name);

}  // namespace facekit

// The kit set up as its pipeline plug-in sets it up: the four dictionary files
// read whole, the configuration's fixed values, the work buffer; then one
// call of each entry point per frame. Serves the probe, tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libpfid/pfid.h"

namespace pfid_tools {

struct KitOptions {
  uint32_t width = 640;
  uint32_t height = 480;
  uint32_t detect_mode = 0;
  uint32_t min_face_width = 0;
};

struct FrameResult {
  int detect = 0, parts = 0, gaze = 0;  // the entry points' results (parts and gaze only with a face)
  pfid_face_result faces{};
  pfid_parts_result parts_result{};
};

// The configuration the plug-in gives the kit.
pfid_config PluginConfig(const KitOptions& o);

class KitSession {
 public:
  KitSession() = default;
  KitSession(const KitSession&) = delete;
  KitSession& operator=(const KitSession&) = delete;

  // Reads the dictionaries of the host folder dir (a missing file gives an
  // empty entry) and initialises the kit. The kit's result.
  int Start(const std::string& dir, const KitOptions& o);
  // Initialises again with the same dictionaries and work buffer.
  int Restart();

  FrameResult Analyse(const uint8_t* grey, uint32_t width, uint32_t height, uint32_t time_stamp = 0);

  pfid_config& config() { return cfg_; }
  // The dictionaries' bytes, by table entry (tests change them before Restart).
  std::vector<std::string>& dictionaries() { return bytes_; }

 private:
  void FillTable();
  pfid_config cfg_{};
  std::vector<std::string> bytes_;
  std::vector<pfid_dict> table_;
  std::vector<uint8_t> work_;
};

}  // namespace pfid_tools

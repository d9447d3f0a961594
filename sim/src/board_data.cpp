/*
 * Holds the fixed picture of the simulated board: sysfs paths, tables of GPIO lines, keys and
 * LEDs, font paths and image-tuning files, plus the arithmetic between ADC readings and supply
 * millivolts. The tables are function-local statics, built on first call and handed out by const
 * reference, so pointers into them stay valid while the program runs. AdcForSupply inverts the two
 * other conversions by trying readings through them, so a change in either carries over to it.
 */
#include "sim/board_data.h"

#include <cstdlib>

namespace sim {

const char kGpioBase[] = "/sys/class/gpio";
const char kAdcDir[] = "/sys/devices/platform/gpadc_iio";
const char kThermalZone0[] = "/sys/devices/virtual/thermal/thermal_zone0/temp";
const char kThermalZone1[] = "/sys/devices/virtual/thermal/thermal_zone1/temp";
const char kWatchdogDir[] = "/sys/devices/platform/ext-watchdog";
const char kGpsPowerFile[] = "/sys/devices/platform/qj_gpspwr/mode";
const char kRearStatusFile[] = "/sys/devices/platform/n3/status";
const char kRearPowerFile[] = "/sys/devices/platform/n3/sensor_power_en";
const char kLedDimmingDir[] = "/sys/devices/platform/led_dimming";

const std::vector<LineInfo>& BoardLines() {
  static const std::vector<LineInfo> lines{
      {0, "wifi over-current", LineDir::kIn, 1},
      {195, "wifi power", LineDir::kOut, 0},
      {198, "gps led", LineDir::kOut, 0},
      {199, "wifi key", LineDir::kIn, 1},
      {200, "event key", LineDir::kIn, 1},
      {201, "voice key", LineDir::kIn, 1},
      {203, "wifi led", LineDir::kOut, 0},
      {204, "mic led", LineDir::kOut, 0},
      {205, "status led", LineDir::kOut, 0},
      {226, "gps power", LineDir::kOut, 0},
      {227, "ignition", LineDir::kIn, 0},
      {228, "power hold", LineDir::kOut, 0},
      {239, "rear power", LineDir::kOut, 0},
  };
  return lines;
}

// Null when the number is not listed; otherwise a pointer into the static table, which the caller
// must not free.
const LineInfo* FindBoardLine(int number) {
  for (const LineInfo& l : BoardLines())
    if (l.number == number) return &l;
  return nullptr;
}

std::string GpioDir(int number) { return std::string(kGpioBase) + "/gpio" + std::to_string(number); }

const std::vector<KeyInfo>& BoardKeys() {
  static const std::vector<KeyInfo> keys{{"event", 200, 0x02}, {"voice", 201, 0x08}, {"wifi", 199, 0x10}};
  return keys;
}

const KeyInfo* FindBoardKey(const std::string& name) {
  for (const KeyInfo& k : BoardKeys())
    if (name == k.name) return &k;
  return nullptr;
}

const std::vector<LedInfo>& BoardLeds() {
  static const std::vector<LedInfo> leds{{"mic", 204}, {"status", 205}, {"wifi", 203}, {"gps", 198}};
  return leds;
}

std::string AdcFile(int channel) { return std::string(kAdcDir) + "/gp" + std::to_string(channel) + "data"; }

// Three straight pieces, cut to whole millivolts. Reading 1080 gives 45000 / 15 + 6000 = 9000, the
// point where the second piece starts; reading 0 still gives 1800.
int AdcToMillivolts(int x) {
  float mv;
  if (x <= 1080) {
    mv = static_cast<float>(100 * x - 63000) / 15.0f + 6000;
  } else if (x <= 1915) {
    mv = static_cast<float>(100 * x - 108000) / 14.0f + 9000;
  } else {
    mv = static_cast<float>(100 * x - 191500) / 13.5f + 15000;
  }
  return static_cast<int>(mv);
}

// Takes off 400 mV without the rear camera and 300 mV with it, the larger drop only where it
// cannot go below zero: 12400 becomes 12000 or 12100, but 350 becomes 50 either way.
int MillivoltsAfterDrop(int mv, bool rear_camera) {
  int r = mv - 300;
  if (r >= 100 && !rear_camera) r = mv - 400;
  return r < 0 ? 0 : r;
}

int AdcForSupply(int mv, bool rear_camera) {
  int best = 0;
  int best_diff = -1;
  // Of equally near readings the lowest stays, as only a smaller difference replaces it. 12000
  // without the rear camera needs 12400 before the drop, which is reading 1556.
  for (int x = 0; x <= 4095; ++x) {
    int diff = std::abs(MillivoltsAfterDrop(AdcToMillivolts(x), rear_camera) - mv);
    if (best_diff < 0 || diff < best_diff) {
      best = x;
      best_diff = diff;
    }
  }
  return best;
}

const char kOverlayFontPath[] = "/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf";
const char kHostOverlayFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kGuiFontPath[] = "/mnt/blackbox/res/rova_no_lcd_e/font/font.ttf";
const char kHostGuiFont[] = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

const std::vector<ResourceFile>& BoardResourceFiles() {
  static const std::vector<ResourceFile> files = [] {
    std::vector<ResourceFile> out;
    const char* const kKeys[][2] = {
        {"NORMAL", "normal"}, {"TIMELAPSE", "timelapse"}, {"NORMAL_NV", "normal_nv"}, {"TIMELAPSE_NV", "timelapse_nv"}};
    // Each kind yields its four tuning files, then the isp-config.ini that lists them.
    for (const char* kind : {"wdr", "linear"}) {
      std::string dir = std::string("/mnt/blackbox/bin/isp-ini/") + kind;
      std::string list = std::string("# image tuning of the simulated sensor (") + kind + ")\n";
      for (const auto& key : kKeys) {
        std::string file = dir + "/isp_" + key[1] + ".ini";
        list += std::string(key[0]) + " = " + file + "\n";
        out.push_back({file, std::string("; ") + kind + " " + key[1] + " tuning\n"});
      }
      out.push_back({dir + "/isp-config.ini", list});
    }
    return out;
  }();
  return files;
}

}  // namespace sim

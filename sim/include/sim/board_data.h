// What the board has, as data: its GPIO lines, device files, keys, LEDs and
// the commands its drivers run. The layout and the simulator are built from
// these tables.
#pragma once

#include <string>
#include <vector>

namespace sim {

// ---- GPIO lines (sysfs under /sys/class/gpio) ----
enum class LineDir { kIn, kOut };

struct LineInfo {
  int number;
  const char* name;  // its use, for events and status
  LineDir dir;
  int idle;          // the value at power-on
};

// Every line the board lists, in number order.
const std::vector<LineInfo>& BoardLines();
// The line of that number, or null.
const LineInfo* FindBoardLine(int number);

constexpr int kLineAcc = 227;        // ignition, active low: 0 = ignition on
constexpr int kLineHold = 228;       // power hold: 1 keeps the board powered
constexpr int kLineGpsPower = 226;   // GPS receiver supply
constexpr int kLineWifiPower = 195;  // Wi-Fi module supply
constexpr int kLineRearPower = 239;  // rear-camera supply when its power file is missing

// sysfs folder of a line: "/sys/class/gpio/gpio<n>".
std::string GpioDir(int number);
extern const char kGpioBase[];  // "/sys/class/gpio"

// ---- Keys (active level 0: 1 idle, 0 while pressed) ----
struct KeyInfo {
  const char* name;  // as the control commands name it
  int line;
  int value;         // the key value the key driver posts
};
const std::vector<KeyInfo>& BoardKeys();
const KeyInfo* FindBoardKey(const std::string& name);

// ---- LEDs on GPIO lines ----
struct LedInfo {
  const char* name;
  int line;
};
const std::vector<LedInfo>& BoardLeds();

// ---- Device files (board paths) ----
extern const char kAdcDir[];           // "/sys/devices/platform/gpadc_iio"
extern const char kThermalZone0[];     // ".../thermal_zone0/temp", thousandths of a degree
extern const char kThermalZone1[];     // unused by the drivers
extern const char kWatchdogDir[];      // "/sys/devices/platform/ext-watchdog"
extern const char kGpsPowerFile[];     // "/sys/devices/platform/qj_gpspwr/mode"
extern const char kRearStatusFile[];   // "/sys/devices/platform/n3/status", hexadecimal code
extern const char kRearPowerFile[];    // "/sys/devices/platform/n3/sensor_power_en"
extern const char kLedDimmingDir[];    // "/sys/devices/platform/led_dimming" (mode, speed)

// "/sys/devices/platform/gpadc_iio/gp<ch>data" for channel 1..3.
std::string AdcFile(int channel);

struct DeviceFile {
  std::string path;  // board path
  std::string text;  // content at power-on
  bool output;       // written by the board programs (watched by the simulator)
};
// The sysfs files of the board other than the GPIO lines, with their
// power-on content (ignition on, 12.6 V supply, 45 degrees, no rear camera,
// GPS off): those of every registered device (sim/src/devices/).
const std::vector<DeviceFile>& BoardDeviceFiles();

// ---- Resources of the recorder pipeline ----
// The overlay font, a link to a host font (fonts-dejavu-core) when the host
// has it.
extern const char kOverlayFontPath[];  // "/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf"
extern const char kHostOverlayFont[];  // "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
// The GUI's font, a link to a host font with Hangul glyphs (fonts-nanum)
// when the host has it.
extern const char kGuiFontPath[];      // "/mnt/blackbox/res/rova_no_lcd_e/font/font.ttf"
extern const char kHostGuiFont[];      // "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"

struct ResourceFile {
  std::string path;  // board path
  std::string text;
};
// The image-tuning lists "/mnt/blackbox/bin/isp-ini/wdr/isp-config.ini" and
// ".../linear/isp-config.ini" (keys NORMAL, TIMELAPSE, NORMAL_NV,
// TIMELAPSE_NV) and the tuning files they name.
const std::vector<ResourceFile>& BoardResourceFiles();

// ---- The supply ADC ----
// The driver's conversion of a raw gp1data value to millivolts.
int AdcToMillivolts(int adc);
// The input drop the driver takes off: 300 mV, 400 with no rear camera
// connected; never below 0.
int MillivoltsAfterDrop(int mv, bool rear_camera);
// The raw ADC value (0..4095) whose converted reading comes nearest to mv.
int AdcForSupply(int mv, bool rear_camera);

}  // namespace sim

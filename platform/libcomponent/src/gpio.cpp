// GPIO lines and ADC channels through sysfs.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "component_log.h"
#include "libcomponent/libcomponent.h"
#include "sysfs.h"

// The handle given to callers, who own it until bbGpioDeinit; it holds a path and no open file.
struct BB_GPIO {
  int number;
  std::string dir;  // board path "/sys/class/gpio/gpio<n>"
};

struct BB_ADC {
  int channel;
  std::string path;  // board path "/sys/devices/platform/gpadc_iio/gp<ch>data"
};

namespace {

const char kGpioBase[] = "/sys/class/gpio";
const char kAdcBase[] = "/sys/devices/platform/gpadc_iio";

// Export makes the line's folder appear; udev may take a moment.
constexpr int kExportWaitSteps = 50;
// 50 steps of 10 ms limit the wait to about half a second.
constexpr int kExportStepUs = 10000;

// Shared by reads and writes of all lines, so the held-back number in a message may include
// failures of other lines.
LogLimiter g_value_log;

// Writes text to one file of the line's folder and returns 1 or 0. The caller's name serves only
// the log message.
int WriteValue(const char* caller, const BB_GPIO* gpio, const char* file, const char* text) {
  std::string path = gpio->dir + "/" + file;
  if (SysfsWriteText(path, text) > 0) return 1;
  int held = g_value_log.Allow();
  if (held >= 0)
    kComponentLog.Print(-1, "%s(%d): cannot write \"%s\" to %s: %s (%d more held back)\n", caller, gpio->number,
                        text, path.c_str(), strerror(errno), held);
  return 0;
}

}  // namespace

BB_GPIO* bbGpioInit(int number) {
  if (number < 0) {
    kComponentLog.Print(-1, "bbGpioInit(%d): no such line\n", number);
    return nullptr;
  }
  std::string dir = std::string(kGpioBase) + "/gpio" + std::to_string(number);
  // A line that is already exported is used as it is, without writing to the export file.
  if (!SysfsExists(dir)) {
    std::string export_path = std::string(kGpioBase) + "/export";
    if (SysfsWriteText(export_path, std::to_string(number)) > 0) {
      // The folder is tested before each sleep, so a line that appears at once costs no delay.
      for (int i = 0; i < kExportWaitSteps && !SysfsExists(dir); ++i) usleep(kExportStepUs);
    } else {
      kComponentLog.Print(-1, "bbGpioInit(%d): cannot write %s: %s\n", number, export_path.c_str(), strerror(errno));
    }
    // Tested again even after a failed export, because another program may have exported the line
    // in the meantime.
    if (!SysfsExists(dir)) {
      kComponentLog.Print(-1, "bbGpioInit(%d): %s is missing\n", number, dir.c_str());
      return nullptr;
    }
  }
  BB_GPIO* gpio = new (std::nothrow) BB_GPIO{number, dir};
  if (!gpio) kComponentLog.Print(-1, "bbGpioInit(%d): out of memory\n", number);
  return gpio;
}

int bbGpioDirection(BB_GPIO* gpio, int direction, int level) {
  if (!gpio) return 0;
  // The level has no meaning for an input and is ignored.
  if (direction == 0) return WriteValue("bbGpioDirection", gpio, "direction", "in");
  if (direction != 1) {
    kComponentLog.Print(-1, "bbGpioDirection(%d): unknown direction %d\n", gpio->number, direction);
    return 0;
  }
  // In sysfs "high" and "low" make the line an output and set its level in one step, so it does
  // not briefly drive the wrong level.
  if (!WriteValue("bbGpioDirection", gpio, "direction", level ? "high" : "low")) return 0;
  return WriteValue("bbGpioDirection", gpio, "value", level ? "1" : "0");
}

int bbGpioSetValue(BB_GPIO* gpio, int value) {
  if (!gpio) return 0;
  return WriteValue("bbGpioSetValue", gpio, "value", value ? "1" : "0");
}

int bbGpioGetValue(BB_GPIO* gpio) {
  if (!gpio) return -1;
  std::string path = gpio->dir + "/value";
  std::string line;
  // Trailing blanks and carriage returns are dropped first, so "1 \r" reads as 1. Any other text,
  // such as "2", counts as a failed read.
  if (SysfsReadLine(path, &line) > 0) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line == "1") return 1;
    if (line == "0") return 0;
    // Gives the log a reason when the line was empty after trimming; other bad text is quoted
    // instead.
    errno = EINVAL;
  }
  int held = g_value_log.Allow();
  if (held >= 0)
    kComponentLog.Print(-1, "bbGpioGetValue(%d): cannot read %s: %s (%d more held back)\n", gpio->number,
                        path.c_str(), line.empty() ? strerror(errno) : ("bad value \"" + line + "\"").c_str(), held);
  return -1;
}

int bbGpioDeinit(BB_GPIO* gpio) {
  // The line stays exported: other programs may hold it too.
  if (!gpio) return 0;
  // Frees only the handle, which must not be used afterwards; direction and level stay as last
  // set.
  delete gpio;
  return 1;
}

BB_ADC* bbAdcInit(int channel) {
  // Built before the check because the failure message shows it too; channel 3 gives a path ending
  // in "/gp3data".
  std::string path = std::string(kAdcBase) + "/gp" + std::to_string(channel) + "data";
  if (channel < 0 || !SysfsExists(path)) {
    kComponentLog.Print(-1, "bbAdcInit(%d): %s is missing\n", channel, path.c_str());
    return nullptr;
  }
  // The handle belongs to the caller until bbAdcDeinit; the channel's file was only tested for
  // existence, not opened.
  BB_ADC* adc = new (std::nothrow) BB_ADC{channel, path};
  if (!adc) kComponentLog.Print(-1, "bbAdcInit(%d): out of memory\n", channel);
  return adc;
}

int bbAdcDeinit(BB_ADC* adc) {
  if (!adc) return 0;
  delete adc;
  return 1;
}

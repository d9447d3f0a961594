// CLog: the diagnostic logs and the boot log (id 20, "Log Driver") on card 1
// in "/mnt/mmc/.CONFIG": the GPS, voltage, temperature, G-sensor and OBD text
// logs, and "boot.log", a fixed 49,152-byte ring of 50-byte event rows. The
// thread writes the voltage and temperature lines every 10 s while enabled;
// LogProtect above 0 blocks all of it (the card is faulty, being formatted
// or the firmware is written).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "drivers/base/driver.h"

class CBattery;
class CTemp;

class CLog : public CDriver {
 public:
  static constexpr int kBootSize = 49152;
  static constexpr int kBootMax = 800;
  static constexpr int kRowSize = 50;
  static constexpr int kTextSize = 26;
  static constexpr int kPeriodMs = 10000;
  static constexpr int kGpsPushMax = 255;

  CLog(int id, const char* name, CBattery* battery, CTemp* temp);
  ~CLog() override;
  int Init() override;
  // Ends the thread, then closes the text logs (LogClose).
  int Exit() override;
  // One pass of the thread: the voltage and temperature lines.
  void Pass();
  // The loop's wait before each pass: the period in 1 ms steps, counted
  // anew from an Enable (the first lines come a period after it); 0 when
  // alive clears.
  int Wait();
  int Enable() override;

  // Open a text log (create, append, synchronous writes); refused while
  // protected. The voltage and temperature logs also enable the driver.
  int GpsEnable();
  int VoltageEnable();
  int TemperatureEnable();
  int GSensorEnable();
  int OBDEnable();
  // One line into an open log: the raw NMEA text of one read of the GPS
  // port (at most 255 characters, up to a NUL), the g values of a sample,
  // an OBD text after the time.
  int GpsLogPush(const char* text, int length);
  int GSensorLogPush(float x, float y, float z);
  int OBDLogPush(const char* text);
  // Closes every open text log with its End line, then syncs; refused while
  // protected.
  int LogClose();
  // Closes the G-sensor log alone.
  int GSensorDisable();
  int IsLogEnable();
  int IsGpsEnable() { return logs_[kGps].on.load(); }
  int IsVoltageEnable() { return logs_[kVoltage].on.load(); }
  int IsTemperatureEnable() { return logs_[kTemperature].on.load(); }
  int IsGSensorEnable() { return logs_[kGSensor].on.load(); }
  int IsOBDEnable() { return logs_[kObd].on.load(); }
  int IsBootEnable() { return bootOn_.load(); }
  // Above 0 blocks every open, write, create and close.
  int LogProtect(int on);
  int GetProtect() const { return protect_.load(); }

  // Switches the boot log on when "bootlog.txt" exists, then creates or
  // loads boot.log and records a BOOT row. countRows > 0: the BOOT and OFF-
  // rows of the loaded file into the outputs. 1, or 0.
  int BootEnable(int countRows, int ignored, int* bootCountOut, int* offCountOut);
  // Non-zero once boot.log has been created or loaded.
  int BootLogReady();
  // One boot event of that type with its value a; last = 1 makes it the last
  // row saved until restart. 1 when saved.
  int BootLogPush(int last, int type, int a);
  // The event rows in use (0..800).
  int BootCount();

  // The 26-character text of an event (v volts, t degrees C, cameras the
  // camera count); false for an invalid type.
  static bool BootEventText(int type, int a, float v, int t, int cameras, char text[kTextSize + 1]);

 private:
  enum Kind { kGps, kVoltage, kTemperature, kGSensor, kObd, kKinds };
  struct TextLog {
    const char* label;  // "GPS", "Voltage", ...
    const char* file;   // "gpslog.txt", ...
    const char* call;   // "GpsEnable", ...
    std::atomic<uint8_t> on{0};
    int fd = -1;
    bool failing = false;  // the last write failed (logged once a run)
  };

  int Open(Kind k);
  // logLock held: the End line and the close.
  void CloseLocked(Kind k);
  // logLock held: one write; a failure run logged once.
  void WriteLocked(Kind k, const char* data, size_t length);
  // A dated line "[YYYY/MM/DD-hh:mm:ss]" followed by rest.
  static int Dated(char* out, size_t size, const char* rest);
  // The boot log's file: created at full length (1), or 0.
  int CreateBootFile();
  // The whole image to boot.log from offset 0: 1, or 0.
  int WriteBootImage();
  void LoadBootImage(int countRows, int* bootCountOut, int* offCountOut);
  void SaveRow(const char* row);
  void SetHeader();

  CBattery* battery_;
  CTemp* temp_;
  std::mutex logLock_;
  TextLog logs_[kKinds];
  std::atomic<int32_t> protect_{0};
  std::atomic<int32_t> restartWait_{0};
  // The boot log: the image and its count under bootLock_ (pushes come from
  // several threads of the controller).
  std::mutex bootLock_;
  unsigned char* bootImage_ = nullptr;
  int32_t bootCount_ = 0;
  std::atomic<uint8_t> bootOn_{0};
  std::atomic<uint8_t> bootReady_{0};
  std::atomic<int32_t> lastRowWritten_{0};
};

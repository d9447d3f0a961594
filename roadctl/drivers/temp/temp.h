// CTemp: the temperature (id 8, "Temp Driver"). Measures the processor's
// thermal zone 0, keeps the mean of the last ten readings and walks the
// protection steps, posting their changes while event generation is on.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "drivers/base/driver.h"
#include "libqjsysenv/temp_info.h"

class CMicom;
class CRtc;
class CGsensor;

enum TempStep {
  TEMP_STEP_NORMAL = 0,
  TEMP_STEP_LCD_OFF = 1,
  TEMP_STEP_HIGH = 3,
  TEMP_STEP_POWER_OFF = 4,
};

class CTemp : public CDriver {
 public:
  static constexpr int kSamples = 10;

  CTemp(int id, const char* name, CMicom* micom, CRtc* rtc, CGsensor* gsensor);
  ~CTemp() override { Destroy(); }
  // Period 20 ms, the ring and the counters cleared, the thread started.
  int Init() override;
  // One pass of the worker loop: a reading always, the steps while enabled.
  void Pass();

  // >0: step changes are posted. Also asks the thread to restart its steps.
  int SetEventGenerate(int value);
  int SetOperationTemp(TEMP_INFO info);
  TEMP_INFO GetOperationTemp();
  // Stored and logged; nothing else uses it.
  int SetRecordMode(int mode);

  // 1 once ten readings exist.
  int IsTempValid();
  // The mean of the last ten readings in degrees C; 0 until valid.
  int GetTemp();
  // The protection step (TempStep).
  int GetStep();
  int GetV5_CPUTemp() { return 0; }
  int GetV5_ISPTemp() { return 0; }
  // One reading of zone 0 (any other value: zone 1) in degrees C; 0 below
  // 1 C and when the file cannot be read.
  int Get_V5_Internal_Thermal_Read(int zone);
  // The time the worker sleeps between readings (ms).
  int GetPeriodMs() const { return __atomic_load_n(&period, __ATOMIC_ACQUIRE); }

 private:
  // A reading in degrees C; false when the file cannot be read.
  bool ReadZone(int zone, int* celsius);
  void AddSample(int celsius);
  void Steps(int t);
  // Adds period to *timer while it is at most wait (true), clearing the other
  // two; false once the wait is over.
  bool Waiting(int32_t* timer, int wait);
  void ClearTimers() { highTime_ = lcdOffTime_ = coolTime_ = 0; }
  void Post(int id, const char* to, int t);

  CMicom* micom_;
  std::mutex thresholdsLock_;
  TEMP_INFO thresholds_ = kTempInfoDefaults;
  int32_t samples_[kSamples] = {};
  int32_t sampleCount_ = 0;
  std::atomic<int32_t> valid_{0};
  std::atomic<int32_t> temp_{0};
  std::atomic<int32_t> eventGenerate_{0};
  std::atomic<int32_t> resetStep_{0};
  std::atomic<int32_t> step_{TEMP_STEP_NORMAL};
  std::atomic<int32_t> recordMode_{0};
  std::atomic<int32_t> recordTime_{0};
  // Thread state: the timers (ms) of the power-off / power-on, display-off
  // and return-to-normal conditions, and whether the last read failed.
  int32_t highTime_ = 0;
  int32_t lcdOffTime_ = 0;
  int32_t coolTime_ = 0;
  bool readFailing_ = false;
};

// CGsensor: the G-sensor (id 2, "Gsensor Driver"), the accelerometer on
// "/dev/i2c-3", one of five chips. Its thread finds and sets up the chip,
// reads a sample every 10 ms (the g values stay current while disabled) and,
// enabled and with detection on, posts APP_MSG_ID_UI_GSENSOR when the swing
// of an axis over the last 100 samples reaches its threshold: at once, then
// at most once every 3 s (monotonic seconds) while the shaking goes on.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "drivers/base/driver.h"

class CI2C;
class CLog;

// One raw sample in counts (256 = 1 g), and the same in g.
struct ACC {
  int32_t x, y, z;
};
struct ACC_GVALUE {
  float x, y, z;
};

class CGsensor : public CDriver {
 public:
  // Chip types (as the settings store takes them).
  static constexpr int kChipNone = 0;
  static constexpr int kChipADXL345 = 1;
  static constexpr int kChipBMA250E = 2;
  static constexpr int kChipDA280 = 3;  // DA280 and DA280S
  static constexpr int kChipBMA253 = 4;
  static constexpr int kRingSize = 100;

  CGsensor(int id, const char* name);
  ~CGsensor() override;
  int Init() override;
  // Joins the thread also after a Stop.
  int Exit() override;
  // One wake-up of the worker loop (the first one finds the chip).
  void Pass();

  // 0 drive, 1 park: thresholds and the detection flag from the settings.
  int SetRecordMode(int mode);
  int SetLogDrv(CLog* log);
  int SetLog(int flag);
  // Clears alive and enable; the loop ends at its next wake-up, unjoined.
  int Stop();

  // The last sample in g, and in g x 100 (truncated). 1.
  int GetGValueFloat(float* x, float* y, float* z);
  int GetGValueInt(int* x, int* y, int* z);
  // With that chip fitted: its temperature in C (truncated), 1; else 0 and 0.
  int BMA250ETemperature(int* out);
  int BMA253Temperature(int* out);
  // The raw temperature register: 1, or 0 when it cannot be read.
  int BMA250E_Temp(int8_t* raw);
  int BMA253_Temp(int8_t* raw);
  int BMA250EIsReady();
  int BMA253IsReady();
  int GetChipType() const { return chipType.load(); }

  void CalcuDirection(const ACC* acc, int n);
  int GetDirection();
  int GetSetupHelpAngleDegree();
  int SetSetupHelpGPSSpeed(int speed);
  int SetSetupHelpCarType(int type);
  int GetSetupHelpDriveAngle();
  int InitSetupHelp();

  // The steps of the loop, public for the tests.
  // Tries the five chips in turn; the chip type found (kChipNone).
  int Gsensor_Init();
  // One sample of the fitted chip: 1, or 0 when the transfer failed.
  int Gsensor_Read(ACC* acc);
  // A sample read: the g values, the set-up angle, the ring and the
  // evaluation.
  void TakeSample(const ACC& acc);
  // Six sample bytes of chip type chip as the driver's axes.
  static ACC Decode(int chip, const unsigned char raw[6]);
  // Whether detection is on, and the thresholds.
  int IsDetecting() const { return detect.load(); }
  void GetTriggers(int* x, int* y, int* z) const;
  // Tests: the thresholds' source in place of the settings store (null:
  // the store's GetGSesorSensitivityValue).
  using SensitivityFn = int (*)(int mode, int chip, int* x, int* y, int* z);
  static void SetSensitivityForTest(SensitivityFn fn);

 private:
  struct Candidate;
  static const Candidate kCandidates[];
  // One candidate: its identity, soft reset and set-up; 1 when it is fitted.
  int TryChip(const Candidate& c);
  // A fresh CI2C at address (the old one deleted); the device mutex held.
  void NewDevice(unsigned address);
  // Register access on the fitted chip, device mutex held: 0 or -1.
  int ReadReg(unsigned char reg, unsigned char* data, unsigned length);
  int WriteReg(unsigned char reg, unsigned char value);
  // Reads the identity register until it gives id (up to 10 times): the
  // reads made, or -(reads) with the last value in *last on failure.
  int WaitIdentity(const char* chip, unsigned char reg, unsigned char id, unsigned char* last);
  int Temperature(int chip, int8_t* raw);
  void Evaluate();
  void ResetRing();

  std::mutex deviceLock;
  CI2C* i2c = nullptr;
  std::atomic<int> chipType{kChipNone};

  // The state machine's side (single words).
  std::atomic<int> recordMode{0};
  std::atomic<int> sensitivity{0};
  std::atomic<int> detect{0};
  std::atomic<int> triggerX{0}, triggerY{0}, triggerZ{0};
  std::atomic<int> logOn{0};
  std::atomic<CLog*> logDrv{nullptr};
  std::atomic<int> setupAngle{0};
  std::atomic<int> carType{0};
  std::atomic<int> gpsSpeed{0};

  // The last sample, for the getters.
  mutable std::mutex valueLock;
  ACC lastAcc{0, 0, 0};
  ACC_GVALUE lastG{0, 0, 0};

  // The sampling thread's own.
  ACC ring[kRingSize]{};
  int ringIndex = 0;
  bool ringFilled = false;
  bool repeat = false;
  int64_t suppressUntil = 0;  // monotonic seconds
  bool started = false;
  int64_t lastWakeMs = 0;
  bool stopped = false;  // Stop ended the thread; Exit still joins it
};

// CBattery: battery, ignition and supply voltage (id 1, "Battery Driver").
// Reads the supply through ADC channel 1 and the ignition line 227 (active
// low), decides 12 or 24 V at start, and posts ignition on (236) and off
// (237), supply out (238) and low voltage in park (234). After an ignition
// event it stops watching the ignition, after a supply or low-voltage event
// it disables itself, until Enable starts a new set of decisions.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "drivers/base/driver.h"

class CMicom;
class CObd;
struct BB_GPIO;

class CBattery : public CDriver {
 public:
  static constexpr int kRingSize = 20;

  // The microcontroller link and the OBD driver are not kept.
  CBattery(int id, const char* name, CMicom* micom, CObd* obd);
  ~CBattery() override;
  int Init() override;
  // Stops the thread, then releases the ignition line.
  int Exit() override;
  // Restarts the decisions on the next pass (the sample ring, the event
  // flags and times; the noise history stays).
  int Enable() override;
  int Disable() override;
  // One pass of the worker loop (the first makes the start decisions); it
  // runs while disabled too.
  void Pass();
  // The loop's wait before each pass, on the elapsed-milliseconds clock: 0
  // when the thread is to end.
  int Wait();

  // Stops the ignition decisions until the next Enable.
  int ACCDisable();
  int MonitorEnable();
  int MonitorDisable();
  int MonitorEnableUpdate() { return 1; }
  // Non-zero once the first ignition and supply decisions are made.
  int GetReady();
  void SetReady(int ready);
  // > 0 arms the park low-voltage event.
  void SetLowVoltageEventGenerate(int generate);
  // The cut-off for the current system voltage from the settings.
  void SetLowVoltageLimit();
  // 0 drive, 1 park.
  int SetRecordMode(int mode);
  int GetVoltageType();
  void SetVoltageType(int type);
  // The mean of the sample ring in V; 0 until the ring is first full.
  float GetVoltage();
  float GetLowLimitVoltage();
  // The decided ignition state (1 on).
  int GetACC();
  void SetACC(int acc);
  // The ignition line as the last pass decided it (no debounce).
  int GetAccStatusRaw();
  void SetAccStatusRaw(int acc);
  // 1 while the supply is taken as present.
  int GetDC();
  void SetDC(int dc);
  // The last supply check (0 out).
  int GetDcStatusRaw();
  void SetDcStatusRaw(int dc);
  // The park switch (non-zero on): this board has none, so always 1.
  int GetParkHWKeyStatus();
  // The last text read from the ADC file.
  std::string GetV3ADCStr();

  // One reading of ADC channel 1: the value, or -1 when the file cannot be
  // read (a text that is no number reads 0).
  int GetV5ADCValue();
  int GetV5DCRead();
  // One ignition decision from three readings of the line: 1 on.
  int GetHWACCStatus();
  // The decision from three line readings (active low, taken as they come:
  // -1 for a line that cannot be read): 1 unless their sum / 3 is non-zero.
  static int AccFromReadings(int first, int second, int third);
  // ADC value to millivolts, and the input drop (300 mV, 400 without a rear
  // camera known to the controller).
  int Adc2Voltage(int adc);
  int VoltageConvert(int mv);
  int GetV5DCConvert(int adc);
  int GetADC2Voltage(int adc);
  int GetVoltageFind(int value) { return value; }
  // One reading for the sample ring: *adc and *mv, both 0 when discarded.
  void GetHWBatteryLevel(int* adc, int* mv);
  // One supply check: 1 present, 0 out.
  int GetHWDCStatus(int recordMode, int acc);
  // 12 or 24 from the mean of three readings.
  int SetHWBatteryType();
  // ADC channel 2 and its three-way class (-1, 0, 1); nothing calls them.
  int GetV3LRADCSwitchRead();
  int GetV3LRADCSwitchConvert(int adc);

  // Pass length in ms (10 or 50).
  int GetPeriod() const { return period; }
  // Supercapacitor charging time counted so far (ms, up to 120000).
  int GetChargeTime() const { return chargeTime_; }
  // The time the ring's mean has stayed at or below the cut-off (ms; the thread's, for tests).
  int GetLowVoltageTime() const { return lowVoltageTime_; }

 private:
  void Start();
  void RestartDecisions();
  void ReadSample();
  void NoiseFilter();
  // The voltage of the full ring, then the low-voltage rule and the supply check.
  void Supervise();
  // The supply-out check of every pass once the supply has been read three
  // times, also while the sample ring fills again after a restart.
  void SupplyCheck();
  void SupplyOut();
  void Ignition();
  // The rear camera's power, when its driver exists and the power differs: logged with why.
  void RearCamPower(bool on, const char* why);
  void Banner(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void PlusLines(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

  BB_GPIO* accGpio_ = nullptr;

  // Words the callers and the thread share.
  std::atomic<int32_t> voltType_{12};
  std::atomic<float> voltage_{0.0f};
  std::atomic<float> lowLimit_{0.0f};
  std::atomic<int32_t> lowVoltageGenerate_{0};
  std::atomic<int32_t> recordMode_{0};
  std::atomic<int32_t> accDecided_{1};
  std::atomic<int32_t> accRaw_{0};
  std::atomic<int32_t> dcDecided_{1};
  std::atomic<int32_t> dcRaw_{0};
  std::atomic<int32_t> ready_{0};
  std::atomic<uint8_t> accDetect_{0};
  std::atomic<uint8_t> prevEnable_{0};
  std::atomic<uint8_t> monitorOn_{0};
  std::atomic<int32_t> monitorValue_{0};
  std::atomic<int32_t> monitorCounter_{0};
  std::mutex adcTextLock_;
  std::string adcText_;

  // The thread's own.
  int32_t adcCounter_ = 0;
  int32_t adcInterval_ = 0;
  int32_t monitorInterval_ = 0;
  int32_t mvRing_[kRingSize] = {};
  int32_t adcRing_[kRingSize] = {};
  int32_t ringIndex_ = 0;
  int32_t ringFull_ = 0;
  int32_t dcRing_[3] = {};
  int32_t dcIndex_ = 0;
  int32_t dcFull_ = 0;
  int32_t lastDcMv_ = -1;
  std::atomic<int32_t> chargeTime_{0};
  int32_t chargeFull_ = 0;
  bool started_ = false;
  std::atomic<bool> readFailing_{false};
  int64_t lastWake_ = 0;
  // Pass-local state kept between passes.
  int32_t referenceAcc_ = 0;
  int32_t accTime_ = 0;
  int32_t lowVoltageTime_ = 0;
  int32_t dcOutTime_ = 0;
  int64_t dcOutStart_ = 0;
  bool accEvent_ = false;
  bool lowEvent_ = false;
  bool dcOutEvent_ = false;
  int32_t curAdc_ = 0;
  int32_t curMv_ = 0;
  bool haveReading_ = false;
  int32_t prev1_ = -1;
  int32_t prev2_ = -1;
  int32_t meanAdc_ = 0;
  int32_t meanMv_ = 0;
  int32_t accReading_ = 0;
};

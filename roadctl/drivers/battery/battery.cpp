// The battery driver: a worker thread that keeps a ring of supply readings,
// checks the supply on every pass once the ring is full, and debounces the
// ignition line.
#include "drivers/battery/battery.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <climits>

#include "board/board_file.h"
#include "drivers/base/driver_trace.h"
#include "drivers/base/event_banner.h"
#include "drivers/manager/device_drv.h"
#include "drivers/rearcam/rearcam.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

namespace {

constexpr char kAdcFile[] = "/sys/devices/platform/gpadc_iio/gp1data";
constexpr char kSwitchAdcFile[] = "/sys/devices/platform/gpadc_iio/gp2data";
constexpr int kAccLine = 227;
constexpr int kStartPeriodMs = 10;
constexpr int kMonitorPeriodMs = 50;
constexpr int kAdcIntervalMs = 100;
constexpr int kMonitorIntervalMs = 500;
constexpr int kMonitorValue = 60000;
constexpr int kChargeMs = 120000;
constexpr int kDcOutMv = 3000;
// The sum of three supply readings has to exceed this to count as present: three times 3001 mV
// gives 9003 and is present, three times 3000 gives 9000 and is out.
constexpr int kDcPresentSumMv = 9002;
constexpr int kDriveDcOutMs = 99;
constexpr int kNoiseMv = 500;
constexpr int kAccInMs = 9000;
constexpr int kAccOutMs = 1000;
constexpr int kLowVoltageMs = 60000;
constexpr int k24VoltMv = 18000;
constexpr char kPlusLine[] = "++++++++++++++++++++++++++++++++++++++++\n";
constexpr char kDashLine[] = "----------------------------------------\n";

// The whole text as a number, atoi's way (leading number, 0 for none),
// clamped to int.
int AsInt(const std::string& text) {
  long v = strtol(text.c_str(), nullptr, 10);
  return static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, v)));
}

}  // namespace

CBattery::CBattery(int id, const char* name, CMicom* micom, CObd* obd) : CDriver(id, name, "BB_DEBUG_BATTERY") {
  DrvTrace("CBattery(%d, %s, %s, %s)", id, name, micom ? "micom" : "-", obd ? "obd" : "-");
  PrintIdentity();
  Init();
}

CBattery::~CBattery() {
  Destroy();
  bbGpioDeinit(accGpio_);
  accGpio_ = nullptr;
}

int CBattery::Init() {
  accGpio_ = bbGpioInit(kAccLine);
  if (!accGpio_ || bbGpioDirection(accGpio_, 0, 0) != 1) DrvDebug(-1, "Init: no ignition line %d\n", kAccLine);
  adcInterval_ = kAdcIntervalMs;
  monitorInterval_ = kMonitorIntervalMs;
  monitorOn_.store(1);
  monitorValue_.store(kMonitorValue);
  adcCounter_ = 0;
  monitorCounter_.store(0);
  std::fill(std::begin(mvRing_), std::end(mvRing_), 0);
  std::fill(std::begin(adcRing_), std::end(adcRing_), 0);
  std::fill(std::begin(dcRing_), std::end(dcRing_), 0);
  return StartTimedThread<CBattery>(kStartPeriodMs, true);
}

int CBattery::Exit() {
  int r = CDriver::Exit();
  bbGpioDeinit(accGpio_);
  accGpio_ = nullptr;
  return r;
}

// A call on a driver that is already enabled restarts the decisions too: prevEnable_ at 0 sends
// the next pass through RestartDecisions, and accDetect_ turns Ignition back on after an
// ACCDisable.
int CBattery::Enable() {
  if (isAlive()) {
    // Before the flag: the thread must never see the new enable with the old prevEnable.
    accDetect_.store(1);
    prevEnable_.store(0);
  }
  return CDriver::Enable();
}

int CBattery::Disable() {
  int r = CDriver::Disable();
  if (r) prevEnable_.store(0);
  return r;
}

int CBattery::ACCDisable() {
  if (!isAlive()) {
    DrvDebug(-1, "thread disable error - already destroy\n");
    return 0;
  }
  accDetect_.store(0);
  DrvDebug(0, "thread disable\n");
  return 1;
}

int CBattery::MonitorEnable() {
  if (!isAlive()) return 0;
  monitorValue_.store(kMonitorValue);
  monitorCounter_.store(0);
  if (monitorOn_.exchange(1) == 0) PlusLines(0, "Battery Monitor Enable(%d)\n", kMonitorValue);
  return 1;
}

int CBattery::MonitorDisable() {
  if (!isAlive()) return 0;
  monitorValue_.store(0);
  monitorCounter_.store(0);
  if (monitorOn_.exchange(0) == 1) PlusLines(0, "Battery Monitor Disable\n");
  return 1;
}

int CBattery::GetReady() { return ready_.load(); }
void CBattery::SetReady(int ready) { ready_.store(ready); }

void CBattery::SetLowVoltageEventGenerate(int generate) {
  lowVoltageGenerate_.store(generate);
  PlusLines(0, "Low Voltage Event Set:%d, Volt:%2.1f\n", generate, lowLimit_.load());
}

void CBattery::SetLowVoltageLimit() {
  float limit = GetLowBatteryVoltageValue(voltType_.load());
  lowLimit_.store(limit);
  if (limit <= 0) PlusLines(0, "Low Voltage Event Disable\n");
  DrvDebug(0, "Set Low Voltage Limit:%2.1f\n", limit);
}

int CBattery::SetRecordMode(int mode) {
  DrvTrace("CBattery::SetRecordMode(%d)", mode);
  recordMode_.store(mode);
  return 1;
}

int CBattery::GetVoltageType() { return voltType_.load(); }
void CBattery::SetVoltageType(int type) { voltType_.store(type); }
float CBattery::GetVoltage() { return voltage_.load(); }
float CBattery::GetLowLimitVoltage() { return lowLimit_.load(); }
int CBattery::GetACC() { return accDecided_.load(); }
void CBattery::SetACC(int acc) { accDecided_.store(acc > 0 ? 1 : 0); }
int CBattery::GetAccStatusRaw() { return accRaw_.load(); }
void CBattery::SetAccStatusRaw(int acc) { accRaw_.store(acc); }
int CBattery::GetParkHWKeyStatus() { return 1; }
int CBattery::GetDC() { return dcDecided_.load(); }
void CBattery::SetDC(int dc) { dcDecided_.store(dc > 0 ? 1 : 0); }
int CBattery::GetDcStatusRaw() { return dcRaw_.load(); }
void CBattery::SetDcStatusRaw(int dc) { dcRaw_.store(dc); }

std::string CBattery::GetV3ADCStr() {
  std::lock_guard<std::mutex> lock(adcTextLock_);
  return adcText_;
}

// ---------------------------------------------------------------- readings

int CBattery::GetV5ADCValue() {
  std::string line;
  if (BoardReadLine(kAdcFile, &line, 127) < 0) {
    // A broken converter is no reading, least of all 0 V: logged once a run.
    int err = errno;
    if (!readFailing_.exchange(true))
      DrvDebug(-1, "GetV5ADCValue: cannot read %s: %s; no supply readings until it reads again\n", kAdcFile,
               strerror(err));
    return -1;
  }
  if (readFailing_.exchange(false)) DrvDebug(0, "GetV5ADCValue: %s reads again\n", kAdcFile);
  {
    std::lock_guard<std::mutex> lock(adcTextLock_);
    adcText_ = line;
  }
  return AsInt(line);
}

int CBattery::GetV5DCRead() { return GetV5ADCValue(); }

int CBattery::GetHWACCStatus() {
  int first = bbGpioGetValue(accGpio_);
  int second = bbGpioGetValue(accGpio_);
  // The sum is divided as an integer: 1, 1, 0 gives 2 / 3 = 0 and counts as on, 1, 1, 1 gives 1
  // and counts as off. Three failed readings of -1 give -1, which is also off.
  return AccFromReadings(first, second, bbGpioGetValue(accGpio_));
}

// Active low: on unless all three read 1.
int CBattery::AccFromReadings(int first, int second, int third) { return (first + second + third) / 3 == 0 ? 1 : 0; }

// Three straight pieces, cut to whole millivolts. ADC 1500 falls in the middle one: (150000 -
// 108000) / 14 + 9000 = 12000 mV. ADC 0 still gives 1800 mV, so a caller that must tell a zero
// reading apart has to test the ADC value itself.
int CBattery::Adc2Voltage(int adc) {
  float mv;
  if (adc <= 1080) {
    mv = static_cast<float>(100 * adc - 63000) / 15.0f + 6000;
  } else if (adc <= 1915) {
    mv = static_cast<float>(100 * adc - 108000) / 14.0f + 9000;
  } else {
    mv = static_cast<float>(100 * adc - 191500) / 13.5f + 15000;
  }
  return static_cast<int>(mv);
}

int CBattery::VoltageConvert(int mv) {
  int r = mv - 300;
  // The larger drop applies from 400 mV up, so it cannot take the result below 0. 12000 mV becomes
  // 11700 with a rear camera and 11600 without one.
  if (r >= 100 && DeviceDrvAppRearCamConnect() == 0) r = mv - 400;
  return r < 0 ? 0 : r;
}

int CBattery::GetV5DCConvert(int adc) { return std::max(0, VoltageConvert(Adc2Voltage(adc))); }
int CBattery::GetADC2Voltage(int adc) { return VoltageConvert(Adc2Voltage(adc)); }

void CBattery::GetHWBatteryLevel(int* adcOut, int* mvOut) {
  int adc = GetV5ADCValue();
  int mv = 0;
  if (adc >= 0) {
    int v = Adc2Voltage(adc);
    // Zero is dropped, and so is a value under 3000 mV (before the input drop) while the last
    // supply check said present: ADC 179 gives 2993 mV. Once dcRaw_ is 0, such low values are let
    // through.
    if (adc == 0 || (dcRaw_.load() > 0 && v < kDcOutMv)) {
      DrvDebug(0, "====================== Battery ADC error(ADC:%d,VOLT:%d,DC:%d) ======================\n", adc, v,
               dcRaw_.load());
      adc = 0;
    } else {
      mv = VoltageConvert(v);
    }
  } else {
    adc = 0;
  }
  if (adcOut) *adcOut = adc;
  if (mvOut) *mvOut = mv;
}

int CBattery::GetHWDCStatus(int recordMode, int acc) {
  int adc = GetV5ADCValue();
  // A failed read counts as present and leaves the ring of three alone, so a converter that cannot
  // be read does not raise a supply-out event.
  if (adc < 0) return 1;
  int mv = std::max(0, VoltageConvert(Adc2Voltage(adc)));
  if (mv <= kDcOutMv) {
    period = kStartPeriodMs;
    DrvDebug(3, "DC Out detect(%d,%d).(acc:%d, adc:%d, voltage:%d mV). dur:%d\n", dcIndex_, dcFull_, acc, adc, mv,
             kStartPeriodMs);
  }
  // The first three readings fill slots 0 to 2 and report present. The fourth wraps to slot 0 and
  // sets dcFull_, so the first real decision sums readings two to four.
  if (dcIndex_ <= 2) {
    dcRing_[dcIndex_++] = mv;
    if (dcFull_ != 1) {
      // Present until three readings exist.
      lastDcMv_ = mv;
      return 1;
    }
  } else {
    dcIndex_ = 0;
    dcFull_ = 1;
    dcRing_[0] = mv;
    dcIndex_ = 1;
  }
  // Drive recording with the ignition off: two low readings in a row are enough.
  bool lastLow = lastDcMv_ >= 0 && lastDcMv_ <= kDcOutMv;
  // With readings of 11700, 2500 and 2500 the sum of 16700 would still say present; here the
  // second low one already reports out.
  if (recordMode == 0 && acc == 0 && mv <= kDcOutMv && lastLow) {
    lastDcMv_ = mv;
    period = kStartPeriodMs;
    DrvDebug(3, "Drive Quick DC Out checked.(adc:%d, voltage:(%d mV, %d mV). dur:%d\n", adc, mv, mv, kStartPeriodMs);
    return 0;
  }
  int sum = dcRing_[0] + dcRing_[1] + dcRing_[2];
  lastDcMv_ = mv;
  // One normal reading is enough to stay present, as 11700 + 0 + 0 is above 9002, so a 12 V supply
  // needs three low readings in a row to be out by this rule.
  if (sum > kDcPresentSumMv) return 1;
  period = kStartPeriodMs;
  DrvDebug(3, "DC Out checked.(adc:%d, average voltage:%d mV). dur:%d\n", adc, sum / 3, kStartPeriodMs);
  return 0;
}

int CBattery::SetHWBatteryType() {
  int sum = 0, readings = 0;
  for (int i = 0; i < 3; ++i) {
    int adc = GetV5ADCValue();
    if (adc < 0) continue;
    sum += adc;
    ++readings;
  }
  int type = 12;
  if (readings == 0) {
    DrvDebug(-1, "SetHWBatteryType: no supply reading; taken as a 12 V system\n");
  } else if (VoltageConvert(Adc2Voltage(sum / readings)) >= k24VoltMv) {
    // With the 300 mV drop, a mean ADC value of 2361 converts to 18003 mV and lands here, while
    // 2360 gives 17996 and stays at 12.
    type = 24;
  }
  voltType_.store(type);
  return type;
}

int CBattery::GetV3LRADCSwitchRead() {
  std::string line;
  return BoardReadLine(kSwitchAdcFile, &line, 127) > 0 ? AsInt(line) : 0;
}

int CBattery::GetV3LRADCSwitchConvert(int adc) {
  if (adc <= 100) return -1;
  return adc > 2000 ? 1 : 0;
}

// ---------------------------------------------------------------- the thread

int CBattery::Wait() {
  // Sleeps what is left of the period since the last wake, so the work of a pass does not stretch
  // the rhythm: at period 10, woken at 1000 and now at 1004, it sleeps 10 - 1 - 4 = 5 ms. A late
  // pass still sleeps 1 ms, and a clock that went back gives a full period.
  int64_t now = Clock_GetSystemElapseMSEC();
  int64_t ms;
  if (lastWake_ > now) {
    ms = period;
  } else if (now - lastWake_ >= period - 1) {
    ms = 1;
  } else {
    ms = period - 1 - (now - lastWake_);
  }
  if (!Sleep(static_cast<int>(ms))) return 0;
  lastWake_ = Clock_GetSystemElapseMSEC();
  return 1;
}

void CBattery::Start() {
  int a = GetHWACCStatus();
  accDecided_.store(a > 0 ? 1 : 0);
  DrvDebug(0, "ACC : %d, decision : %d\n", a, a);
  dcDecided_.store(1);
  DrvDebug(0, "DC : %d, decision : %d\n", 1, 1);
  int type = SetHWBatteryType();
  SetLowVoltageLimit();
  DrvDebug(0, "System voltage decision - %d, low voltage:%02.1f\n", type, lowLimit_.load());
  // Set after ignition, supply and system voltage are decided, so a caller that sees GetReady
  // non-zero finds those values in place.
  ready_.store(1);
  std::fill(std::begin(mvRing_), std::end(mvRing_), 0);
  std::fill(std::begin(adcRing_), std::end(adcRing_), 0);
  std::fill(std::begin(dcRing_), std::end(dcRing_), 0);
  ringIndex_ = ringFull_ = dcIndex_ = dcFull_ = 0;
  voltage_.store(0.0f);
  prevEnable_.store(__atomic_load_n(&enable, __ATOMIC_ACQUIRE));
  referenceAcc_ = a;
  accTime_ = lowVoltageTime_ = dcOutTime_ = 0;
  accEvent_ = lowEvent_ = dcOutEvent_ = false;
  prev1_ = prev2_ = -1;
}

void CBattery::RestartDecisions() {
  DrvDebug(0, "Battery Re-Enable(voltype:%d, dc:%d, acc:%d)\n", voltType_.load(), 1, accDecided_.load());
  prevEnable_.store(1);
  accDetect_.store(1);
  // dcRing_ and dcFull_ keep their contents, which lets Pass go on with SupplyCheck before the
  // sample ring is full again.
  ringIndex_ = ringFull_ = 0;
  accTime_ = lowVoltageTime_ = dcOutTime_ = 0;
  accEvent_ = lowEvent_ = dcOutEvent_ = false;
  int decided = accDecided_.load();
  // Ignition measures changes against the last decided state, not the present line, so a change
  // that came while the driver was disabled can still lead to an event.
  referenceAcc_ = decided;
  accRaw_.store(decided);
  accDecided_.store(decided > 0 ? 1 : 0);
  dcDecided_.store(1);
  dcRaw_.store(1);
}

void CBattery::Pass() {
  if (!started_) {
    started_ = true;
    Start();
    return;
  }
  // The supercapacitor charges whether or not the driver is enabled.
  if (chargeTime_.load() < kChargeMs) {
    chargeTime_ += period;
    if (chargeTime_.load() >= kChargeMs) {
      chargeFull_ = 1;
      DrvDebug(0, "[[[ Supercap is fully charged.(charge time:%d msec, full:%d) ]]]\n", chargeTime_.load(), chargeFull_);
    }
  }
  if (!__atomic_load_n(&enable, __ATOMIC_ACQUIRE)) {
    // Makes the next enabled pass restart the decisions.
    prevEnable_.store(0);
    return;
  }
  if (!prevEnable_.load()) RestartDecisions();
  ReadSample();
  // This has to come before NoiseFilter, which writes at ringIndex_ unchecked: after the twentieth
  // accepted value the index is 20, one past the end.
  if (ringIndex_ >= kRingSize) {
    ringIndex_ = 0;
    ringFull_ = 1;
  }
  // Runs on every enabled pass, so curMv_ is weighed again when ReadSample brought nothing new,
  // and one reading can fill several slots.
  NoiseFilter();
  // After a restart the ring fills again from readings taken every 100 ms or
  // more, and a cut supply gives none: the supply is watched meanwhile.
  if (ringFull_ == 1)
    Supervise();
  else if (dcFull_ == 1)
    SupplyCheck();
  if (accDetect_.load()) Ignition();
  DrvDebug(3,
           "type=%d(C:%d,Idx:%d),ADC=%d(%d),Volt=%d(%d)mV, %02.1f(%02.1f)/%d(%d) ACC-%d/%d/%d, DC-%d/%d/%d, LV "
           "enable:%d\n",
           voltType_.load(), 1, 0, curAdc_, meanAdc_, curMv_, meanMv_, voltage_.load(), voltage_.load(),
           lowVoltageTime_, lowEvent_ ? 1 : 0, accReading_, accTime_, accEvent_ ? 1 : 0, 1, dcOutTime_,
           dcOutEvent_ ? 1 : 0, lowVoltageGenerate_.load());
}

void CBattery::ReadSample() {
  int adc = 0, mv = 0;
  if (!ringFull_) {
    if (adcCounter_ < adcInterval_) {
      adcCounter_ += period;
      return;
    }
    adcCounter_ = 0;
    GetHWBatteryLevel(&adc, &mv);
  } else {
    // Back to 50 ms passes once the supply reads above 3000 mV; a low reading keeps the 10 ms set
    // by GetHWDCStatus.
    if (lastDcMv_ > kDcOutMv) period = kMonitorPeriodMs;
    if (monitorCounter_.load() < monitorInterval_) {
      monitorCounter_ += period;
      return;
    }
    monitorCounter_.store(0);
    if (!monitorOn_.load()) {
      DrvDebug(4, "Battery monitor disable:%d\n", monitorValue_.load());
      return;
    }
    GetHWBatteryLevel(&adc, &mv);
    DrvDebug(4, "Battery update adc:%d, volt:%d\n", adc, mv);
  }
  // A discarded or failed reading arrives as 0 and leaves the last good values in place.
  if (adc > 0) {
    curAdc_ = adc;
    curMv_ = mv;
    haveReading_ = true;
  }
}

void CBattery::NoiseFilter() {
  int cur = curMv_;
  if (!haveReading_) {
    // Before the first reading there is nothing to take: zeros would pull the mean down.
    prev2_ = prev1_;
    prev1_ = cur;
    return;
  }
  // A value above 0 has to lie within 500 mV of the mean of the two before it. A lasting step from
  // 12000 to 9000 is first 3000 off, then 1500 off the mean of 10500, and is accepted on the third
  // pass.
  bool accept = (cur == 0 && prev1_ == 0 && prev2_ == 0) || (cur > 0 && abs(cur - (prev1_ + prev2_) / 2) <= kNoiseMv);
  if (accept) {
    adcRing_[ringIndex_] = curAdc_;
    mvRing_[ringIndex_] = cur;
    ++ringIndex_;
  } else {
    DrvDebug(3, "Battery Noise Detect : %d -> %d -> %d\n", prev2_, prev1_, cur);
  }
  // A rejected value joins the history too; without that, a lasting change of level would go on
  // being rejected.
  prev2_ = prev1_;
  prev1_ = cur;
}

void CBattery::Supervise() {
  int sum = 0;
  for (int a : adcRing_) sum += a;
  meanAdc_ = sum / kRingSize;
  meanMv_ = VoltageConvert(Adc2Voltage(meanAdc_));
  float volts = static_cast<float>(meanMv_) / 1000.0f;
  voltage_.store(volts);

  bool anyEvent = accEvent_ || lowEvent_ || dcOutEvent_;
  if (referenceAcc_ == 0 && lowVoltageGenerate_.load() > 0 && !anyEvent) {
    float limit = lowLimit_.load();
    if (limit <= 0 || volts > limit) {
      lowVoltageTime_ = 0;
    } else {
      // At 50 ms per pass the event comes on low pass 1201, when the time reaches 60050; a single
      // mean above the limit starts the count again.
      lowVoltageTime_ += period;
      if (lowVoltageTime_ <= period) PlusLines(-1, "[EVENT] Low Voltage Detected : %02.1f\n", volts);
      if (lowVoltageTime_ > kLowVoltageMs) {
        Banner("[EVENT] Low Voltage : %02.1f", volts);
        lowEvent_ = true;
        AppUiCommand(APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE);
        Disable();
        return;
      }
    }
  }
  SupplyCheck();
}

void CBattery::SupplyCheck() {
  if (lowEvent_ || dcOutEvent_) return;
  int mode = recordMode_.load();
  if (GetHWDCStatus(mode, accRaw_.load())) {
    if (dcRaw_.load() == 0) {
      // Back after a loss: the supercapacitor charges again from empty.
      if (chargeFull_ > 0)
        DrvDebug(0, "[[[ Supercap is discharged. Try to charge again.(charge time:%d msec, full:%d) ]]]\n",
                 chargeTime_.load(), chargeFull_);
      chargeTime_.store(0);
      chargeFull_ = 0;
    }
    dcDecided_.store(1);
    dcRaw_.store(1);
    dcOutEvent_ = false;
    dcOutTime_ = 0;
    lowEvent_ = false;
    return;
  }
  dcRaw_.store(0);
  int64_t now = Clock_GetSystemElapseMSEC();
  int64_t elapsed = 0;
  // The loss is timed by the clock because the pass length changes; dcOutTime_ at 0 marks its
  // first failed check. In drive mode with a full supercapacitor, SupplyOut waits for a failed
  // check at least 100 ms after that one; uncharged or in park mode, it follows at once.
  if (dcOutTime_ == 0) {
    dcOutStart_ = now;
  } else {
    elapsed = now - dcOutStart_;
  }
  dcOutTime_ += period;
  // A charged supercapacitor bridges a short loss while driving.
  if (chargeFull_ == 0 || mode == 1 || elapsed > kDriveDcOutMs) SupplyOut();
}

void CBattery::SupplyOut() {
  RearCamPower(false, " DC OUT. Rear Camera Power Off. \n");
  dcDecided_.store(0);
  int mode = recordMode_.load();
  Banner("[EVENT] DC - OUT(%s). %02.1fV, Charge(%d)", mode == 0 ? "DRIVE" : "PARK", voltage_.load(), chargeFull_);
  AppUiCommand(APP_MSG_ID_UI_BATTERY_DC_OUT);
  Disable();
  // Disable stops the work from the next pass on. Ignition may still run in this one, and the flag
  // keeps it from posting an event as well.
  dcOutEvent_ = true;
}

void CBattery::Ignition() {
  int a = GetHWACCStatus();
  accReading_ = a;
  // A line back at the reference state clears the time, so a change has to last over unbroken
  // passes. At 50 ms per pass, on is accepted at pass 181 (9050 ms) and off at pass 21 (1050 ms).
  if (a == referenceAcc_) {
    accRaw_.store(a);
    accTime_ = 0;
    return;
  }
  bool anyEvent = accEvent_ || lowEvent_ || dcOutEvent_;
  if (a == 1) {
    // The camera gets power on the first pass that reads on, without waiting for the 9 s that the
    // event needs.
    RearCamPower(true, " ACC IN. Park To Drive. Rear Camera Power On. \n");
    if (!anyEvent) {
      accTime_ += period;
      if (accTime_ > kAccInMs) {
        accDecided_.store(1);
        Banner("[EVENT] ACC - IN ");
        accEvent_ = true;
        AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_IN);
        // referenceAcc_ is not moved here; RestartDecisions takes over the new state after the
        // next Enable.
        ACCDisable();
      }
    }
  } else if (!anyEvent) {
    accTime_ += period;
    if (accTime_ > kAccOutMs) {
      accDecided_.store(0);
      accEvent_ = true;
      Banner("[EVENT] ACC - OUT");
      AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_OUT);
      ACCDisable();
    }
  }
  // SupplyCheck hands this value to GetHWDCStatus on the next pass. After an ACCDisable no pass
  // refreshes it until the decisions restart.
  accRaw_.store(a);
}

void CBattery::RearCamPower(bool on, const char* why) {
  auto* rear = static_cast<CRearCam*>(DeviceDrvGetDrv(DRIVER_ID_REARCAM));
  // Ignition calls this again on each pass of a pending switch to on, so a camera already in the
  // wanted state has to end here without a log.
  if (!rear || (rear->IsPower() != 0) == on) return;
  DrvDebug(0, kDashLine);
  DrvDebug(0, "%s", why);
  DrvDebug(0, kDashLine);
  rear->Power(on);
}

void CBattery::Banner(const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  DrvEventBanner(this, "%s", text);
}

// Text over 255 characters is cut. The caller's text brings its own line end, whereas Banner
// leaves that to DrvEventBanner.
void CBattery::PlusLines(int level, const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  DrvDebug(level, kPlusLine);
  DrvDebug(level, "%s", text);
  DrvDebug(level, kPlusLine);
}

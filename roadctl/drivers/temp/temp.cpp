// The temperature driver: a reading of thermal zone 0 per pass (20 ms apart
// until ten exist, then 1 s), the mean of the last ten, and the protection
// steps on that mean while enabled.
#include "drivers/temp/temp.h"

#include <limits.h>
#include <stdlib.h>

#include <string>

#include "board/board_file.h"
#include "drivers/base/driver_trace.h"
#include "drivers/base/event_banner.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/rtc/rtc.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

namespace {

constexpr int kFastPeriodMs = 20;
constexpr int kSlowPeriodMs = 1000;
constexpr char kZone0[] = "/sys/devices/virtual/thermal/thermal_zone0/temp";
constexpr char kZone1[] = "/sys/devices/virtual/thermal/thermal_zone1/temp";
constexpr char kPluses[] = "++++++++++++++++++++++++++++++++++++++++\n";

}  // namespace

CTemp::CTemp(int id, const char* name, CMicom* micom, CRtc* rtc, CGsensor* gsensor)
    : CDriver(id, name, "BB_DEBUG_TEMP", true), micom_(micom) {
  DrvTrace("CTemp(%d, %s, %s, %s, %s)", id, name, micom ? "micom" : "-", DrvTraceName(rtc), DrvTraceName(gsensor));
  // Read without the lock, which is fine only because the worker thread starts later, in Init.
  const TEMP_INFO& t = thresholds_;
  DrvDebug(0,
           "%s, ID:%d, Dbg:%d, powerOn:%d, powerOff:%d, lcdOn:%d, lcdOff:%d, clockDown:%d, clockUp:%d, tempWait:%d, "
           "lcdWait:%d, clkWait:%d\n",
           this->name, this->id, debugLevel, t.powerOn, t.powerOff, t.lcdOn, t.lcdOff, t.clockDown, t.clockUp,
           t.tempWait, t.lcdWait, t.clkWait);
  Init();
}

int CTemp::Init() {
  // The ring, its counter and the timers are not atomic and the worker uses them without a lock,
  // so they are reset before StartThread. The thresholds and the event setting are kept.
  resetStep_ = 0;
  for (int32_t& s : samples_) s = 0;
  sampleCount_ = 0;
  valid_ = 0;
  temp_ = 0;
  step_ = TEMP_STEP_NORMAL;
  ClearTimers();
  readFailing_ = false;
  // Sampling runs while disabled too; Pass checks the flag for the steps.
  return StartThread<CTemp>(kFastPeriodMs, true);
}

void CTemp::Pass() {
  int r = 0;
  bool read = ReadZone(0, &r);
  if (!read) {
    // No reading: a 0 would pull the mean down and could end a power-off.
    if (!readFailing_) DrvDebug(-1, "Get_V5_Internal_Thermal_Read: %s cannot be read, reading skipped\n", kZone0);
    readFailing_ = true;
  } else {
    if (readFailing_) DrvDebug(0, "Get_V5_Internal_Thermal_Read: %s readable again\n", kZone0);
    readFailing_ = false;
    if (r < 0) r = 0;
    AddSample(r);
  }
  // Returning here leaves the timers and a pending reset as they are: a wait goes on from where it
  // stood once the driver is enabled again.
  if (!IsEnable()) return;
  // The exchange takes and clears the request in one step, so a request that arrives just
  // afterwards is kept for the next pass.
  if (resetStep_.exchange(0) > 0) {
    DrvDebug(-1, "Reset TEMP step\n");
    // From HIGH the power-off can be posted again after a full wait, without another display-off
    // post, which comes only from NORMAL.
    if (step_ == TEMP_STEP_POWER_OFF) step_ = TEMP_STEP_HIGH;
    ClearTimers();
  }
  int t = temp_;
  // A failed read neither advances a timer nor moves a step, even though temp_ still holds the
  // older mean.
  if (read && valid_ == 1) Steps(t);
  DrvDebug(3, "event:%d, valid:%d, (adc = %d, %dmV, %d C) %d %d %d %d %d %d\n", eventGenerate_.load(), valid_.load(), r,
           0, t, coolTime_, lcdOffTime_, 0, 0, highTime_, step_.load());
}

// Fills ten slots, then wraps: the eleventh reading replaces the first, makes the mean valid and
// switches to the slow period. Readings 10 to 20 leave 11 to 20 in the ring, sum 155, so temp_
// becomes 15.
void CTemp::AddSample(int celsius) {
  if (sampleCount_ < kSamples) {
    samples_[sampleCount_++] = celsius;
  } else {
    __atomic_store_n(&period, kSlowPeriodMs, __ATOMIC_RELEASE);
    valid_ = 1;
    samples_[0] = celsius;
    sampleCount_ = 1;
  }
  if (valid_ != 1) return;
  int64_t sum = 0;
  for (int32_t s : samples_) sum += s;
  temp_ = static_cast<int32_t>(sum / kSamples);
}

// The comparison includes the limit: with a period of 1000 and a wait of 60000, passes that find
// 0, 1000 and so on up to 60000 all wait, 61 in total, and the 62nd acts. A wait of 0 still costs
// one pass.
bool CTemp::Waiting(int32_t* timer, int wait) {
  if (*timer > wait) return false;
  // Computed before ClearTimers, which zeroes this timer too.
  int32_t add = *timer + __atomic_load_n(&period, __ATOMIC_ACQUIRE);
  ClearTimers();
  *timer = add;
  return true;
}

// The banner prints step_ as the step being left, so callers post before they store the new one.
void CTemp::Post(int id, const char* to, int t) {
  DrvEventBanner(this, "[EVENT] temp(%d'C) step %d -> %s", t, step_.load(), to);
  AppUiCommand(id);
}

void CTemp::Steps(int t) {
  TEMP_INFO th;
  {
    // One copy under the lock gives the whole pass a consistent set of limits and keeps the lock
    // from being held while posting.
    std::lock_guard<std::mutex> lock(thresholdsLock_);
    th = thresholds_;
  }
  bool events = eventGenerate_ > 0;
  int step = step_;
  if (step == TEMP_STEP_POWER_OFF) {
    // With events off a power-off step stays put; the reset in Pass is what moves it on to HIGH.
    if (!events) return;
    if (th.powerOn > 0 && t < th.powerOn) {
      if (Waiting(&highTime_, th.tempWait)) return;
      Post(APP_MSG_ID_UI_TEMP_POWER_ON, "TEMP_STEP_POWER_ON", t);
      step_ = TEMP_STEP_NORMAL;
    }
    ClearTimers();
    return;
  }
  // Tested before the display-off limit, because a mean above both would otherwise be caught by
  // the lower rule.
  if (th.powerOff > 0 && t > th.powerOff) {
    if (Waiting(&highTime_, th.tempWait)) return;
    if (!events) {
      step_ = TEMP_STEP_HIGH;
    } else {
      if (step == TEMP_STEP_NORMAL) Post(APP_MSG_ID_UI_TEMP_LCD_OFF, "TEMP_STEP_LCD_OFF", t);
      if (resetStep_ > 0) {
        // SetEventGenerate came meanwhile: the next pass starts over.
        step_ = TEMP_STEP_HIGH;
      } else {
        Post(APP_MSG_ID_UI_TEMP_POWER_OFF, "TEMP_STEP_POWER_OFF", t);
        step_ = TEMP_STEP_POWER_OFF;
      }
    }
    ClearTimers();
    return;
  }
  if (th.lcdOff > 0 && t > th.lcdOff) {
    if (Waiting(&lcdOffTime_, th.lcdWait)) return;
    // Coming down from HIGH into this range changes the step without a post, as the display-off
    // belongs to leaving NORMAL.
    if (step == TEMP_STEP_NORMAL && events) Post(APP_MSG_ID_UI_TEMP_LCD_OFF, "TEMP_STEP_LCD_OFF", t);
    step_ = TEMP_STEP_LCD_OFF;
    ClearTimers();
    return;
  }
  // Between lcdOn and lcdOff the step holds and the timers are cleared: with limits 65 and 70, a
  // mean of 67 changes nothing, so small swings do not toggle the display.
  if (th.lcdOn > 0 && t < th.lcdOn && step != TEMP_STEP_NORMAL) {
    if (Waiting(&coolTime_, th.lcdWait)) return;
    if (events) Post(APP_MSG_ID_UI_TEMP_CLEAR, "TEMP_STEP_NORMAL", t);
    step_ = TEMP_STEP_NORMAL;
  }
  ClearTimers();
}

int CTemp::SetEventGenerate(int value) {
  DrvDebug(0, kPluses);
  DrvDebug(0, "High Temperature Event Set:%d\n", value);
  DrvDebug(0, kPluses);
  // Stored before resetStep_, so a pass that sees the request also sees the new value. Setting the
  // same value again, or 0, restarts the waits too.
  eventGenerate_ = value;
  resetStep_ = 1;
  return 1;
}

int CTemp::SetOperationTemp(TEMP_INFO t) {
  {
    std::lock_guard<std::mutex> lock(thresholdsLock_);
    thresholds_ = t;
  }
  DrvDebug(0, "++ Temperature Set %s", kPluses);
  DrvDebug(0,
           "powerOn:%d, powerOff:%d, lcdOn:%d, lcdOff:%d, clockDown:%d, clockUp:%d, tempWait:%d, lcdWait:%d "
           "clkWait:%d\n",
           t.powerOn, t.powerOff, t.lcdOn, t.lcdOff, t.clockDown, t.clockUp, t.tempWait, t.lcdWait, t.clkWait);
  DrvDebug(0, kPluses);
  return 1;
}

TEMP_INFO CTemp::GetOperationTemp() {
  std::lock_guard<std::mutex> lock(thresholdsLock_);
  return thresholds_;
}

int CTemp::SetRecordMode(int mode) {
  recordMode_ = mode;
  recordTime_ = static_cast<int32_t>(Clock_GetSystemElapseSEC());
  DrvDebug(0, "Temp Record Mode Set - record:%s. time:%d\n", mode ? "PARK" : "DRIVE", recordTime_.load());
  return 1;
}

int CTemp::IsTempValid() { return valid_; }

int CTemp::GetTemp() { return temp_; }

int CTemp::GetStep() { return step_; }

int CTemp::Get_V5_Internal_Thermal_Read(int zone) {
  int c = 0;
  return ReadZone(zone, &c) ? c : 0;
}

bool CTemp::ReadZone(int zone, int* celsius) {
  std::string line;
  *celsius = 0;
  // Only a negative result counts as unreadable; a line without digits is still a reading, of 0.
  if (BoardReadLine(zone == 0 ? kZone0 : kZone1, &line, 32) < 0) return false;
  // Thousandths of a degree, as atoi reads them (garbage is 0), kept in range.
  long milli = strtol(line.c_str(), nullptr, 10);
  // Caps the result at 2147483 degrees; without it the cast to int could lose high bits where long
  // is wider.
  if (milli > INT_MAX) milli = INT_MAX;
  if (milli >= 1000) *celsius = static_cast<int>(milli / 1000);
  return true;
}

// The rear-camera driver: camera power, and input 0's detection thread that
// reads the camera bridge's status register, waits for the camera's boot and
// the power-on settle time, then reports each change once.
#include "drivers/rearcam/rearcam.h"

#include <errno.h>
#include <string.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "board/board_file.h"
#include "drivers/base/driver_trace.h"
#include "drivers/base/event_banner.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

namespace {

// Switches camera power and tracks whether a camera is present and how wide its picture is. Pass
// does the watching in stages, one period at a time: start, boot wait, ready, settle time after a
// later power-on, then comparison of each sample with the last accepted state. GetHWStatus
// supplies every sample and also updates resolution_, while detectedResolution_ and decision_ hold
// what has been accepted. Other threads reach the per-input state and the power flag through
// atomics; decision_ and started_ are used by the passes alone. A report disables the driver, so
// the next one needs a new Enable.
constexpr char kStatusFile[] = "/sys/devices/platform/n3/status";
constexpr char kPowerFile[] = "/sys/devices/platform/n3/sensor_power_en";
constexpr int kPowerLine = 239;
constexpr int kFirstPeriodMs = 100;
constexpr int kReadyPeriodMs = 300;
constexpr int kBootWaitMs = 5000;
constexpr int kPowerWaitMs = 8000;
// Outside the range of real codes by convention: a register that reads ff is treated the same as
// one that cannot be read.
constexpr int kNoInfo = 255;

bool ValidInput(int i) { return i >= 0 && i < CRearCam::kInputs; }

bool CameraWidth(int w) { return w == 3840 || w == 2560 || w == 1920 || w == 1280 || w == 960 || w == 720; }

// The status text as a hexadecimal number; false for anything else.
bool ParseHex(const std::string& text, unsigned long* value) {
  size_t b = text.find_first_not_of(" \t");
  // strtoul itself accepts a sign and would turn "-1" into a huge value, so signs are refused
  // first.
  if (b == std::string::npos || text[b] == '-' || text[b] == '+') return false;
  // strtoul reports overflow only through errno, which must be cleared to tell a new error from an
  // old one.
  errno = 0;
  char* end = nullptr;
  unsigned long v = strtoul(text.c_str() + b, &end, 16);
  if (end == text.c_str() + b || errno != 0) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  // Text left after the number makes the whole line invalid: "40 junk" is refused, not read as 40.
  if (*end != '\0') return false;
  *value = v;
  return true;
}

}  // namespace

CRearCam::CRearCam(int id, const char* name) : CDriver(id, name, "BB_DEBUG_REARCAM", true) {
  DrvTrace("CRearCam(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

CRearCam::~CRearCam() {
  // The line is released last, since switching the power off may still have to write to it.
  Destroy();
  bbGpioDeinit(line239_);
  line239_ = nullptr;
}

int CRearCam::Enable() { return CDriver::Enable(); }
int CRearCam::Disable() { return CDriver::Disable(); }

int CRearCam::Init() {
  line239_ = bbGpioInit(kPowerLine);
  if (!line239_ || bbGpioDirection(line239_, 1, 1) != 1)
    DrvDebug(-1, "CRearCam::Init: no power line %d\n", kPowerLine);
  if (BoardAccess(kPowerFile, F_OK) <= 0) DrvDebug(0, "There is no Rearcam power control path:%s\n", kPowerFile);
  // Comes before the thread starts, so the first pass already finds the power flag and the settle
  // times set.
  SwitchPower(true);
  DrvDebug(0, "REAR1:%d, REAR2:%d, REAR3:%d, REAR4:%d,\n", 0, -1, -1, -1);
  // The detection runs whether or not the driver is enabled; only the
  // reports wait for Enable.
  int ok = StartThread<CRearCam>(kFirstPeriodMs, true);
  if (ok) {
    threadCount_ = 1;
    DrvDebug(0, "%dth thread - create ok : pid - %d, tid - %ld\n", 0, threadError, static_cast<long>(thread));
  } else {
    DrvDebug(-1, "%dth thread - create error:%d(%s)\n", 0, threadError, strerror(threadError));
  }
  DrvDebug(0, "Total RearCam Thread:%d\n", threadCount_);
  return ok;
}

int CRearCam::Exit() {
  // A repeated call ends here and does not switch the power again.
  if (!isAlive()) return 1;
  SwitchPower(false);
  int r = CDriver::Exit();
  DrvDebug(2, "end HDThread[%d]\n", 0);
  DrvDebug(2, "thread - destroy. total:%d\n", threadCount_);
  threadCount_ = 0;
  return r;
}

int CRearCam::Power(bool on) {
  DrvTrace("CRearCam::Power(%s)", on ? "true" : "false");
  SwitchPower(on);
  return 1;
}

void CRearCam::SwitchPower(bool on) {
  // A repeated power-on must not restart the settle time. Switching off has no such shortcut and
  // is written each time.
  if (on && power_.load()) {
    DrvDebug(0, ">>>>> rear camera already power on <<<<<\n");
    return;
  }
  // The GPIO line is the fallback, used only when the power file cannot be written.
  if (BoardWriteText(kPowerFile, on ? "1" : "0") <= 0 && line239_) bbGpioSetValue(line239_, on ? 1 : 0);
  // Power-off also cancels a settle time that is still running.
  for (auto& w : powerWait_) w.store(on ? kPowerWaitMs : 0);
  DrvDebug(0, on ? "<<<<< REAR CAMERA POWER ON >>>>>\n" : "<<<<< REAR CAMERA POWER OFF >>>>>\n");
  power_.store(on ? 1 : 0);
}

int CRearCam::IsPower() { return power_.load(); }

int CRearCam::IsConnect(int i) { return ValidInput(i) ? connect_[i].load() : 0; }
void CRearCam::SetConnect(int i, int v) {
  if (ValidInput(i)) connect_[i].store(v);
}
int CRearCam::GetReady(int i) { return ValidInput(i) ? ready_[i].load() : 0; }
void CRearCam::SetReady(int i, int v) {
  if (ValidInput(i)) ready_[i].store(v);
}
int CRearCam::GetAllReady() { return ready_[0].load(); }
int CRearCam::GetRearStatusRaw(int i) { return ValidInput(i) ? rawConnect_[i].load() : 0; }
void CRearCam::SetRearStatusRaw(int i, int v) {
  if (ValidInput(i)) rawConnect_[i].store(v);
}
int CRearCam::GetRearResolution(int i) { return ValidInput(i) ? resolution_[i].load() : 0; }
int CRearCam::GetDetectRearResolution(int i) { return ValidInput(i) ? detectedResolution_[i].load() : 0; }

// Does not check the index; GetHWStatus calls it only with a valid one.
void CRearCam::SetRearResolution(int i, int code) {
  switch (code) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 8: case 16: case 32: case 128:
      resolution_[i].store(-1);
      break;
    case 7: case 64:
      resolution_[i].store(1920);
      break;
    case 9:
      resolution_[i].store(2560);
      break;
    default:
      // An unknown code keeps the previous width: 6 read after 40 leaves 1920, and GetHWStatus
      // then still returns 1.
      DrvDebug(-1, "SetRearResolution[%d] Error. resolution value is not defined. %d\n", i, code);
      break;
  }
}

// All inputs read the same register; the index only selects where the width is stored. Text "109"
// is masked to 9, giving 2560 and result 1. Text "10" is code 16, which has no width, so the
// result is 0 and the code becomes 255. Text "0" also gives 0 but keeps code 0, so callers can
// tell "no camera" from "no information".
int CRearCam::GetHWStatus(int i, int* out) {
  int code = kNoInfo;
  int result = 0;
  if (ValidInput(i)) {
    std::string line;
    unsigned long v = 0;
    if (BoardReadLine(kStatusFile, &line, 64) > 0) {
      if (ParseHex(line, &v)) {
        badStatusLogged_.store(false);
        code = static_cast<int>(v & 0xFF);
        DrvDebug(3, "Rear[%d] Status:%x(%s)\n", i, code, line.c_str());
      } else if (!badStatusLogged_.exchange(true)) {
        // Logged once until the register reads well again.
        DrvDebug(-1, "GetHWStatus[%d]: status \"%s\" is not hexadecimal\n", i, line.c_str());
      }
    }
    if (code != kNoInfo) {
      SetRearResolution(i, code);
      int w = resolution_[i].load();
      if (CameraWidth(w)) {
        result = 1;
      } else if (w == -1 && code != 0) {
        code = kNoInfo;
      }
    }
  }
  if (out) *out = code;
  return result;
}

void CRearCam::StartInput(int i) {
  DrvDebug(0, "start HDThread[%d]\n", i);
  DrvDebug("[%s] HDThreadMain(%d)\n", name, i);
  int out = kNoInfo;
  int first = GetHWStatus(i, &out);
  connect_[i].store(first);
  detectedResolution_[i].store(resolution_[i].load());
  // The first reading is taken as the starting state without a report.
  decision_ = first;
  DrvDebug(0, "HD cam detect wait. rearNo:%d, time:%d\n", i, kBootWaitMs);
  bootWait_[i].store(kBootWaitMs);
  ready_[i].store(0);
  DrvDebug(0, "Support only FHD rear cam\n");
  DrvDebug(0, "\033[1;31mrearNo:%d, reg:0x%x, decision:%d, resolution:%d, ready:%x\033[0m\n", i, out, decision_,
           detectedResolution_[i].load(), ready_[i].load());
}

// Runs on the detection thread, one stage at a time. Early returns hold the input in its stage
// until the next period.
void CRearCam::Pass() {
  const int i = 0;
  if (!started_) {
    started_ = true;
    StartInput(i);
    return;
  }
  int out = kNoInfo;
  // Boot wait: until the camera gives a code, at most 5 s.
  if (bootWait_[i].load() > 0) {
    GetHWStatus(i, &out);
    if (out == 0 || out == kNoInfo) {
      // fetch_sub returns the old value, so the period is subtracted once more to get what is
      // left. From 5000 in steps of 100, pass 50 leaves 0 and still waits; pass 51 gives -100 and
      // goes on.
      int left = bootWait_[i].fetch_sub(period) - period;
      if (left >= 0) {
        DrvDebug(3, "-----> REAR[%d] CAMERA BOOT WAIT:%d\n", i, left);
        return;
      }
    }
    bootWait_[i].store(0);
  }
  if (!ready_[i].load()) {
    int m = GetHWStatus(i, &out);
    // An unreadable register keeps the input not ready and is tried again next period, whereas
    // code 0 makes it ready without a camera.
    if (out == kNoInfo) return;
    period = kReadyPeriodMs;
    connect_[i].store(m);
    // Accepted without a post: only changes from this state on are reported.
    decision_ = m;
    detectedResolution_[i].store(resolution_[i].load());
    ready_[i].store(1);
    // The settle time of a power-on before the input was ready is dropped.
    powerWait_[i].store(0);
    DrvDebug(0, "Rearcam[%d] Ready. reg:0x%x, decision:%d, resolution:%d, ready:%x\n", i, out, decision_,
             detectedResolution_[i].load(), ready_[i].load());
  }
  // Settle time of a later power-on; Power may set it anew meanwhile.
  int wait = powerWait_[i].load();
  if (wait > 0) {
    // Never goes below 0. From 8000 in steps of 300, 26 passes leave 200 and the 27th ends the
    // wait.
    int left = wait > period ? wait - period : 0;
    // Fails when the power was switched after the load; the new value is then kept and counted
    // from the next pass.
    if (!powerWait_[i].compare_exchange_strong(wait, left)) return;
    DrvDebug(3, "-----> REAR[%d] CAMERA POWER ON WAIT:%d\n", i, left);
    if (left == 0) {
      int value = GetHWStatus(i, &out);
      // An unreadable register tells nothing: the state stays as it was.
      if (out != kNoInfo) {
        detectedResolution_[i].store(resolution_[i].load());
        // Whatever changed while the power was off is taken over silently here, so the comparison
        // below does not report it.
        decision_ = value > 0 ? 1 : 0;
        connect_[i].store(decision_);
      }
      DrvDebug(0, "Rear[%d] Check Start. value:%d, counter:%d, done:%d, resolution:%d\n", i, value, 0, 0,
               detectedResolution_[i].load());
    }
    return;
  }
  // While disabled, decision_ stays as it was, so a change that lasts until the next Enable is
  // still reported then.
  if (!IsEnable() || !power_.load()) return;
  int t = GetHWStatus(i, &out) > 0 ? 1 : 0;
  if (out == kNoInfo) return;
  rawConnect_[i].store(t);
  int before = decision_;
  if (t == decision_) {
    int oldWidth = detectedResolution_[i].load(), newWidth = resolution_[i].load();
    // Only a camera that stays connected can change width, for example 1920 to 2560. A stored -1
    // means that no width was confirmed, so there is nothing to compare with.
    if (t && oldWidth >= 0 && oldWidth != newWidth) {
      DrvEventBanner(this, " Rear[%d] resolution is diffrent(old %d != new %d). What??? \n", i, oldWidth, newWidth);
      DrvEventBanner(this, "[EVENT] REAR[%d] - Change", i);
      // The new width is the confirmed one now, so the next enable does not
      // report the same change again.
      detectedResolution_[i].store(newWidth);
      AppUiCommand(APP_MSG_ID_UI_REAR_DIFFERENT);
      Disable();
    }
  } else {
    // The connection, width and decision are updated before the post, so that a receiver asking
    // the driver finds the new state.
    connect_[i].store(t);
    DrvEventBanner(this, "[EVENT] REAR[%d] - %s", i, t ? "IN" : "OUT");
    detectedResolution_[i].store(resolution_[i].load());
    decision_ = t;
    AppUiCommand(t ? APP_MSG_ID_UI_REAR_IN : APP_MSG_ID_UI_REAR_OUT);
    // Stops the sampling after one report; an unplugged camera gives a single OUT even if it is
    // back before the next Enable.
    Disable();
  }
  DrvDebug(3, "No : %d, reg : %x, rear : %d => %d rearDone = %d counter = %d connected = %d\n", i, out, before, t, 0,
           0, connect_[i].load());
}

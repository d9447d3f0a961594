// The power-hold line 228, high from creation until TurnOff.
#include "drivers/powerctrl/powerctrl.h"

#include "drivers/base/driver_trace.h"
#include "libcomponent/libcomponent.h"

namespace {

// Holds one GPIO line high for the life of the object unless told otherwise. The constructor opens
// the line through Init, and TurnOn and TurnOff then switch it through SetHold, which depends on
// the handle Init stored. If the line could not be opened the object still exists, but both
// switches return 0.
constexpr int kHoldLine = 228;
constexpr char kRedDashes[] = "\033[1;31m----------------------------------------\033[0m\n";

// The line's new level, shown in a red banner first.
int SetHold(CPowerCtrl* drv, BB_GPIO* hold, int level, const char* text) {
  // Without a handle no banner is printed, so the log never announces a switch that was not tried.
  if (!hold) return 0;
  drv->DrvDebug(0, kRedDashes);
  drv->DrvDebug(0, "\033[1;31m%s\033[0m\n", text);
  drv->DrvDebug(0, kRedDashes);
  return bbGpioSetValue(hold, level) > 0 ? 1 : 0;
}

}  // namespace

CPowerCtrl::CPowerCtrl(int id, const char* name) : CDriver(id, name, "BB_DEBUG_POWERCTRL") {
  flagOnly = true;
  DrvTrace("CPowerCtrl(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

CPowerCtrl::~CPowerCtrl() {
  Destroy(0);
  Exit();
}

int CPowerCtrl::Init() {
  hold_ = bbGpioInit(kHoldLine);
  if (!hold_) {
    DrvDebug(-1, "Init: GPIO %d cannot be opened\n", kHoldLine);
    return 0;
  }
  bbGpioSetValue(hold_, 1);
  // Sets output direction together with a high level, so the line does not dip low while it
  // becomes an output.
  bbGpioDirection(hold_, 1, 1);
  return 1;
}

int CPowerCtrl::Exit() {
  bbGpioDeinit(hold_);
  // Clearing the handle makes a later TurnOn or TurnOff return 0 instead of using a released line.
  hold_ = nullptr;
  return 1;
}

int CPowerCtrl::TurnOn() {
  DrvTrace("CPowerCtrl::TurnOn()");
  return SetHold(this, hold_, 1, " Turn On ");
}

int CPowerCtrl::TurnOff() {
  DrvTrace("CPowerCtrl::TurnOff()");
  return SetHold(this, hold_, 0, " Turn Off ");
}

int CPowerCtrl::SensorOff() {
  DrvTrace("CPowerCtrl::SensorOff()");
  return 1;
}

// The Wi-Fi module's supply on line 195, opened on first use.
#include "drivers/wifi/wifi.h"

#include "drivers/base/driver_trace.h"
#include "libcomponent/libcomponent.h"

namespace {
constexpr int kPowerLine = 195;
}

CWifi::CWifi(int id, const char* name) : CDriver(id, name, "BB_DEBUG_WIFI") {
  DrvTrace("CWifi(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

CWifi::~CWifi() {
  Destroy();
  Exit();
}

int CWifi::Init() { return Power(true); }

int CWifi::Exit() {
  int r = CDriver::Exit();
  bbGpioDeinit(powerGpio_);
  // Cleared so that the next Power call opens the line again.
  powerGpio_ = nullptr;
  return r;
}

int CWifi::Power(bool on) {
  // A failed open leaves null, so each later call tries again.
  if (!powerGpio_) powerGpio_ = bbGpioInit(kPowerLine);
  if (!powerGpio_) {
    DrvDebug(0, "<<<<< WIFI POWER bbGpioInit(%d) returns NULL! >>>>>\n", kPowerLine);
    return 0;
  }
  if (on) {
    // Tests the flag, not the line: after FakePower(false), Power(true) drives the line again even
    // if it is already high.
    if (power_.load()) {
      DrvDebug(0, ">>>>> WIFI POWER is already ON <<<<<\n");
      return 1;
    }
    bbGpioSetValue(powerGpio_, 1);
    bbGpioDirection(powerGpio_, 1, 1);
    bbGpioSetValue(powerGpio_, 1);
    DrvDebug(0, "<<<<< WIFI POWER ON >>>>>\n");
    power_.store(1);
    return 1;
  }
  // No test of the flag here: FakePower(false) may have cleared it while the supply is still on.
  bbGpioSetValue(powerGpio_, 0);
  bbGpioDirection(powerGpio_, 1, 0);
  bbGpioSetValue(powerGpio_, 0);
  DrvDebug(0, "<<<<< WIFI POWER OFF >>>>>\n");
  power_.store(0);
  return 1;
}

int CWifi::FakePower(bool on) {
  if (on) {
    // The old flag picks the text, so it is read before the store below.
    DrvDebug(0, power_.load() ? ">>>>> [fake] wifi already power on <<<<<\n" : "<<<<< [fake] WIFI POWER ON >>>>>\n");
  } else {
    DrvDebug(0, "<<<<< [fake] WIFI POWER OFF >>>>>\n");
  }
  power_.store(on ? 1 : 0);
  return 1;
}

int CWifi::IsPower() { return power_.load(); }

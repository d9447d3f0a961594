// CWifi: the Wi-Fi module power (id 17, "Wifi Driver").
// Switches the module's supply on line 195 (on from construction) and keeps
// a power flag that the Wi-Fi control reads and may set without touching the
// supply (FakePower). No thread: Enable and Disable only log.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/base/driver.h"

struct BB_GPIO;

class CWifi : public CDriver {
 public:
  CWifi(int id, const char* name);
  ~CWifi() override;
  // Switches the module on.
  int Init() override;
  // Releases line 195.
  int Exit() override;
  // The supply on or off (on twice leaves the line; off always drives it).
  // 0 when line 195 cannot be opened.
  int Power(bool on);
  // The flag alone, the line stays as it is.
  int FakePower(bool on);
  // 1 while the module is taken as powered.
  int IsPower();

 private:
  std::atomic<uint8_t> power_{0};
  BB_GPIO* powerGpio_ = nullptr;
};

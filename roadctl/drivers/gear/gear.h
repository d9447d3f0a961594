// CGear: the reverse-gear input (never created in this configuration); its
// hardware readers and its thread do nothing.
#pragma once

#include "drivers/base/driver.h"

#include <stdint.h>

class CGear : public CDriver {
 public:
  CGear(int id, const char* name);
  ~CGear() override;
  // The period (200 ms) and the alive flag; no thread.
  int Init() override;

  int GetGearStatus() const { return gearStatus; }
  int GetGearStatusRaw() const { return gearStatusRaw; }
  void SetGearStatusRaw(int v) { gearStatusRaw = v; }
  int GetHWGearStatus() { return 0; }
  int GetHWD1Status() { return 0; }

 private:
  int32_t gearStatus = 0;
  int32_t gearStatusRaw = 0;
};

// CUserData: the per-tick user-data record (id 19, "UserData Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

#include <cstdint>

// The driver's settings (SetInfo).
struct OV_USERINFO {
  int32_t rate;         // records per second; 0 or less is taken as 1
  int32_t nightVision;  // above 0 marks the records
};
static_assert(sizeof(OV_USERINFO) == 8, "OV_USERINFO is two words");

// The receiver of every record (338 bytes), called on the driver's thread.
using UserDataCallback = int (*)(const void* data, int length);

class CUserData : public CDriver {
 public:
  CUserData(int id, const char* name);
  ~CUserData() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  int SetInfo(const OV_USERINFO* info);
  int SetCallBack(UserDataCallback callback);
  // Sampling on and off.
  int Enable() override;
  int Disable() override;
};

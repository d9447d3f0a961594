// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/userdata/userdata.h"

#include "drivers/base/driver_trace.h"

namespace {
constexpr int kPeriodMs = 100;
}

CUserData::CUserData(int id, const char* name) : CDriver(id, name, "BB_DEBUG_USERDATA") {
  DrvTrace("CUserData(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CUserData::Init() { return StartThread<CUserData>(kPeriodMs); }

void CUserData::Pass() {}

int CUserData::SetInfo(const OV_USERINFO*) { return 1; }
int CUserData::SetCallBack(UserDataCallback) { return 1; }
int CUserData::Enable() { return CDriver::Enable(); }
int CUserData::Disable() { return CDriver::Disable(); }

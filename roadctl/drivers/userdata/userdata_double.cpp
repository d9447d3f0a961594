// The recording double of CUserData for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/userdata/userdata.h"

#include <atomic>

#include "call_log.h"
#include "driver_doubles.h"

using ctltest::RecordCall;

namespace {

std::atomic<UserDataCallback> g_userdata_callback{nullptr};

}  // namespace

CUserData::CUserData(int id, const char* name) : CDriver(id, name, "BB_DEBUG_USERDATA") {}
int CUserData::Init() { return 1; }
int CUserData::SetInfo(const OV_USERINFO* info) {
  if (!info) return RecordCall(1, "CUserData::SetInfo(null)");
  return RecordCall(1, "CUserData::SetInfo(%d, %d)", info->rate, info->nightVision);
}
int CUserData::SetCallBack(UserDataCallback callback) {
  g_userdata_callback.store(callback);
  return RecordCall(1, "CUserData::SetCallBack(%s)", callback ? "set" : "null");
}
int CUserData::Enable() { return RecordCall(1, "CUserData::Enable()"); }
int CUserData::Disable() { return RecordCall(1, "CUserData::Disable()"); }

namespace ctltest {

UserDataCallback InstalledUserDataCallback() { return g_userdata_callback.load(); }

void ClearUserDataCallback() { g_userdata_callback.store(nullptr); }

}  // namespace ctltest

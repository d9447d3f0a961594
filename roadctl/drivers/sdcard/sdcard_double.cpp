// The recording double of CSDcard for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/sdcard/sdcard.h"

#include <mutex>

#include "call_log.h"
#include "driver_doubles.h"

using ctltest::RecordCall;

namespace {

std::mutex g_lock;
SD_INFO g_disk_size;

}  // namespace

CSDcard::CSDcard(int id, const char* name, const char*) : CDriver(id, name, "BB_DEBUG_SDCARD") {}
int CSDcard::Init() { return 1; }
CSDcard::~CSDcard() { Destroy(); }
int CSDcard::Exit() { return CDriver::Exit(); }
int CSDcard::GetDiskSize(int index, SD_INFO* info) {
  if (info) {
    std::lock_guard<std::mutex> lock(g_lock);
    *info = g_disk_size;
  }
  return RecordCall(1, "CSDcard::GetDiskSize(%d)", index);
}
int CSDcard::WriteProtectCheck(int index) { return RecordCall(0, "CSDcard::WriteProtectCheck(%d)", index); }
int CSDcard::SDReady(int index) { return RecordCall(1, "CSDcard::SDReady(%d)", index); }
int CSDcard::Format(int index) { return RecordCall(1, "CSDcard::Format(%d)", index); }
void CSDcard::SetStrength() { RecordCall(0, "CSDcard::SetStrength()"); }
void CSDcard::SetSDStatus(int index, int value) { RecordCall(0, "CSDcard::SetSDStatus(%d, %d)", index, value); }
void CSDcard::Notification() { RecordCall(0, "CSDcard::Notification()"); }

namespace ctltest {

void SetDiskSize(const SD_INFO& info) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_disk_size = info;
}

}  // namespace ctltest

/*
 * Stands in for the layers around the recording-file layer and keeps what that layer asks of them.
 * The doubles and link-time wrappers note calls in lists and counters under g_lock, and the
 * accessors hand tests copies taken under the same lock. The answers they give back come from
 * g_behaviour where a test can choose them through VvrFile(). VvrFileDoublesReset clears all of
 * this and points the callback table at the doubles, so it runs before the file layer is used, and
 * a case sets its behaviour after it.
 */
#include "vvr_file_doubles.h"

#include <cstring>
#include <mutex>

#include "roadrec/record_vvr_callbacks.h"
#include "roadrec/record_control.h"
#include "roadrec/record_seams.h"

namespace {

std::mutex g_lock;
VvrFileBehaviour g_behaviour;
std::vector<VvrEventStop> g_stops;
std::vector<int> g_errors;
int g_overwriteStops = 0, g_diskRuns = 0;
std::vector<VvrFileManInit> g_inits;
std::vector<std::pair<int, VvrJpegRequest>> g_thumbs;
std::vector<IPC_MESSAGE> g_sent;

template <typename T>
std::vector<T> Copy(const std::vector<T>& v) {
  // The lock is taken before any element is read: v is just a reference until the return statement
  // copies it, so an append from another thread cannot move the elements during the copy.
  std::lock_guard<std::mutex> guard(g_lock);
  return v;
}

}  // namespace

VvrFileBehaviour& VvrFile() { return g_behaviour; }
std::vector<VvrEventStop> VvrEventStops() { return Copy(g_stops); }
std::vector<int> VvrFileErrorReports() { return Copy(g_errors); }
int VvrOverwriteStops() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_overwriteStops;
}
int VvrDiskManagerRuns() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_diskRuns;
}
std::vector<VvrFileManInit> VvrFileManInits() { return Copy(g_inits); }
std::vector<std::pair<int, VvrJpegRequest>> VvrThumbRequests() { return Copy(g_thumbs); }
std::vector<IPC_MESSAGE> VvrSentMessages() { return Copy(g_sent); }

void VvrFileDoublesReset() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_behaviour = VvrFileBehaviour();
  g_stops.clear();
  g_errors.clear();
  g_overwriteStops = g_diskRuns = 0;
  g_inits.clear();
  g_thumbs.clear();
  g_sent.clear();
  // The current table is read first and handed back with six entries replaced, so callbacks other
  // than these keep what they had.
  RecordVvrCallbacks up = RECORD_VVR_Callbacks();
  up.eventStop = RecordEventStop;
  up.isDrive = RecordIsDrive;
  up.errorReport = RecordErrorReport;
  up.stopOverwrite = RecordStopOverwrite;
  up.startDiskManager = RecordStartDiskManager;
  up.stopDiskManager = RecordStopDiskManager;
  RECORD_VVR_SetCallbacks(up);
}

// ---- The mode and control layers ----

int RecordEventStop(int closeKind, int channel, const char* fileName) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_stops.push_back({closeKind, channel, fileName ? fileName : ""});
  return 1;
}
int RecordIsDrive(void) { return g_behaviour.drive; }

int RecordErrorReport(int type) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_errors.push_back(type);
  return 0;
}
void RecordStopOverwrite(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_overwriteStops;
}
void RecordStartDiskManager(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_diskRuns;
}
void RecordStopDiskManager(void) {}

// ---- Wrapped at link time (the C++ names are the mangled ones) ----

extern "C" {

JNX_FILEMAN* __real__Z16JNX_FileMan_InitPKcPK16JNX_FILEMAN_INFOiiPK17JNX_FILEMAN_EXTRA(const char* root, const JNX_FILEMAN_INFO* records, int count, int flags,
                                     const JNX_FILEMAN_EXTRA* extra);
JNX_FILEMAN* __wrap__Z16JNX_FileMan_InitPKcPK16JNX_FILEMAN_INFOiiPK17JNX_FILEMAN_EXTRA(const char* root, const JNX_FILEMAN_INFO* records, int count, int flags,
                                     const JNX_FILEMAN_EXTRA* extra) {
  // The call is noted before its outcome is chosen, so a set-up that is made to fail still shows
  // up in VvrFileManInits.
  VvrFileManInit call;
  call.root = root ? root : "";
  if (records && count > 0) call.records.assign(records, records + count);
  call.extra = extra != nullptr;
  if (extra) call.extraBlock = *extra;
  bool fail;
  {
    // The lock ends with this block, before the real set-up runs. A double reached from inside
    // that set-up would lock g_lock again, and a std::mutex must not be locked twice by one
    // thread.
    std::lock_guard<std::mutex> guard(g_lock);
    g_inits.push_back(call);
    fail = call.root == "/mnt/mmc" ? g_behaviour.failCard1 : g_behaviour.failCard2;
  }
  return fail ? nullptr : __real__Z16JNX_FileMan_InitPKcPK16JNX_FILEMAN_INFOiiPK17JNX_FILEMAN_EXTRA(root, records, count, flags, extra);
}

int __wrap__Z23RECORD_VVR_FastStopFlagv(void) { return g_behaviour.fastStop; }

int __wrap__Z23PVXBB_CaptureJpegCustomP13PVXBB_ContextiPK14VvrJpegRequest(PVXBB_HANDLE, int value, const VvrJpegRequest* request) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (request) g_thumbs.push_back({value, *request});
  return g_behaviour.captureResult;
}

int __wrap_IPCMessageSend(IPC_MESSAGE message) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_sent.push_back(message);
  return 1;
}

}  // extern "C"

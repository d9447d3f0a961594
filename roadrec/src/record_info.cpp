/*
 * Keeps the recorder's shared state in file-local objects behind one mutex and moves it in and out
 * as whole copies. Readers copy an object under the lock and writers replace it under the same
 * lock, so a copy does not mix two updates made through these functions. The event and snapshot
 * status words can also be read and changed singly, with atomic builtins. The pointer getters hand
 * out the objects themselves without locking, so their callers have to hold the mutex from
 * RecordInfoMutex while they use them.
 */
#include "roadrec/record_info.h"

#include <cstdio>
#include <cstring>

namespace {

ROADREC_INFO g_roadrecInfo;
ROADREC_INFO g_pendingRecordInfo;
UserDataRecord g_userData;
StreamInfo g_streamInfo;

std::mutex g_lock;

}  // namespace

// Second of the last motion report. At 0 the next detection counts as newer and is reported at
// once.
std::atomic<int32_t> motionReportTime{0};

ROADREC_INFO* GetRecordInfo(void) { return &g_roadrecInfo; }
UserDataRecord* GetRecordUserData(void) { return &g_userData; }
StreamInfo* GetRecordStreamInfo(void) { return &g_streamInfo; }
ROADREC_INFO* GetRecordPendingInfo(void) { return &g_pendingRecordInfo; }

// std::mutex is not recursive: a thread that holds this one must not call the copy, set, swap or
// reset functions here, as they lock it again.
std::mutex& RecordInfoMutex(void) { return g_lock; }

// Clears three objects under one lock, so no locked reader sees only some of them emptied.
// g_streamInfo keeps its contents.
void RecordResetRecords(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  memset(&g_roadrecInfo, 0, sizeof g_roadrecInfo);
  memset(&g_pendingRecordInfo, 0, sizeof g_pendingRecordInfo);
  memset(&g_userData, 0, sizeof g_userData);
}

void RecordStampVersion(ROADREC_INFO* info) {
  char stamp[sizeof info->version];
  // Only major and minor are split by a dot; minor and patch run together, so 1, 2 and 3 give
  // "1.23".
  int n = snprintf(stamp, sizeof stamp, "%d.%d%d", kRecordVersionMajor, kRecordVersionMinor,
                   kRecordVersionPatch);
  // The text and its NUL; the rest of the field stays as it was.
  memcpy(info->version, stamp, static_cast<size_t>(n) + 1);
}

void RecordCopyInfo(ROADREC_INFO* out) {
  std::lock_guard<std::mutex> guard(g_lock);
  *out = g_roadrecInfo;
}

ROADREC_INFO RecordInfoNow(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_roadrecInfo;
}

void RecordSetInfo(const ROADREC_INFO& info) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_roadrecInfo = info;
}

void RecordCopyPendingInfo(ROADREC_INFO* out) {
  std::lock_guard<std::mutex> guard(g_lock);
  *out = g_pendingRecordInfo;
}

void RecordSetPendingInfo(const ROADREC_INFO& info) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_pendingRecordInfo = info;
}

void RecordAdoptPendingInfo(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  // The whole struct is replaced, status words included: an event status set after the pending
  // record was filled is lost here. The pending record itself stays as it was.
  g_roadrecInfo = g_pendingRecordInfo;
}

void RecordCopyUserData(UserDataRecord* out) {
  std::lock_guard<std::mutex> guard(g_lock);
  memcpy(out, &g_userData, sizeof g_userData);
}

void RecordSetUserData(const UserDataRecord& record) {
  std::lock_guard<std::mutex> guard(g_lock);
  memcpy(&g_userData, &record, sizeof g_userData);
}

void RecordCopyStreamInfo(StreamInfo* out) {
  std::lock_guard<std::mutex> guard(g_lock);
  *out = g_streamInfo;
}

void RecordSetStreamInfo(const StreamInfo& info) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_streamInfo = info;
}

namespace {

// Takes no lock, so it does not wait for a thread that is copying a whole record.
int32_t LoadWord(const int32_t* word) { return __atomic_load_n(word, __ATOMIC_SEQ_CST); }

// Returns the value held before. The lock keeps the change out of the middle of a struct copy, and
// the atomic exchange serves LoadWord, which reads without the lock.
int32_t SetWord(int32_t* word, int32_t value) {
  std::lock_guard<std::mutex> guard(g_lock);
  return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}

// Writes next only if the word still holds expected, and tells whether it did. expected is a local
// copy, so the value found on a failure does not reach the caller.
bool SwapWord(int32_t* word, int32_t expected, int32_t next) {
  std::lock_guard<std::mutex> guard(g_lock);
  return __atomic_compare_exchange_n(word, &expected, next, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

}  // namespace

int32_t RecordEventStatusNow(void) { return LoadWord(&g_roadrecInfo.eventStatus); }
int32_t RecordSetEventStatus(int32_t status) { return SetWord(&g_roadrecInfo.eventStatus, status); }
bool RecordSwapEventStatus(int32_t expected, int32_t next) {
  return SwapWord(&g_roadrecInfo.eventStatus, expected, next);
}
int32_t RecordSnapshotStatusNow(void) { return LoadWord(&g_roadrecInfo.snapshotStatus); }
int32_t RecordSetSnapshotStatus(int32_t status) { return SetWord(&g_roadrecInfo.snapshotStatus, status); }
bool RecordSwapSnapshotStatus(int32_t expected, int32_t next) {
  return SwapWord(&g_roadrecInfo.snapshotStatus, expected, next);
}

// The recorder's copies of the shared records.
//
// roadrecInfo is the working copy (configuration in force and status; sent
// with every report); pendingRecordInfo the last record of a start or restart
// command, taken over by the record thread when it runs the command; the
// user-data and stream copies the last records of their messages.
//
// The IPC thread writes the pending, user-data and stream copies while the
// record thread and the pipeline threads read them; every whole-record copy
// goes through the functions below, under one lock, so a reader always sees
// one whole record. Single fields of roadrecInfo are read and written
// through GetRecordInfo() by the record thread and the pipeline callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/records.h"

// The version stamped into a start command's record: "0.20".
constexpr int kRecordVersionMajor = 0;
constexpr int kRecordVersionMinor = 2;
constexpr int kRecordVersionPatch = 0;

// Accessors of the process-wide copies (no lock: single fields only).
ROADREC_INFO* GetRecordInfo(void);
UserDataRecord* GetRecordUserData(void);
StreamInfo* GetRecordStreamInfo(void);

// The address of pendingRecordInfo, for a caller that holds RecordInfoMutex.
ROADREC_INFO* GetRecordPendingInfo(void);

// The lock of every whole-record copy, for a caller that must read or change
// several fields of one copy together.
std::mutex& RecordInfoMutex(void);

// Zeroes roadrecInfo, pendingRecordInfo and the user-data copy.
void RecordResetRecords(void);
// Writes "0.20" and its NUL into the first bytes of a version field.
void RecordStampVersion(ROADREC_INFO* info);

// Whole copies of roadrecInfo.
void RecordCopyInfo(ROADREC_INFO* out);
ROADREC_INFO RecordInfoNow(void);
// Changes fields of roadrecInfo together, under the lock (edit neither
// sends nor posts: the senders take the lock too).
template <class F>
void RecordEditInfo(F edit) {
  std::lock_guard<std::mutex> guard(RecordInfoMutex());
  edit(*GetRecordInfo());
}
void RecordSetInfo(const ROADREC_INFO& info);
// The pending record, and its take-over into roadrecInfo.
void RecordCopyPendingInfo(ROADREC_INFO* out);
void RecordSetPendingInfo(const ROADREC_INFO& info);
void RecordAdoptPendingInfo(void);
// eventStatus and snapshotStatus of roadrecInfo, which the recorder's
// callback threads read without the lock: read atomically, written
// atomically under the lock (a whole-record copy stays whole). The setters
// return the value before; a swap changes the word only when it holds
// expected (true then).
int32_t RecordEventStatusNow(void);
int32_t RecordSetEventStatus(int32_t status);
bool RecordSwapEventStatus(int32_t expected, int32_t next);
int32_t RecordSnapshotStatusNow(void);
int32_t RecordSetSnapshotStatus(int32_t status);
bool RecordSwapSnapshotStatus(int32_t expected, int32_t next);
// The user-data and stream copies.
void RecordCopyUserData(UserDataRecord* out);
void RecordSetUserData(const UserDataRecord& record);
void RecordCopyStreamInfo(StreamInfo* out);
void RecordSetStreamInfo(const StreamInfo& info);

// Whole seconds of the last motion report: the mode layer's motion check
// reads and sets it on the recorder's threads; 0 after every start.
extern std::atomic<int32_t> motionReportTime;

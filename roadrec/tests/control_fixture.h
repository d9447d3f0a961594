// A fixture for the control layer and the record thread in the test's own
// process: the pipeline, mode and network fakes journal their calls; the
// queue sends, private posts, timers and thread creation are wrapped at link
// time and journaled beside them; the clock, waits and disk flush are the
// fixture's (a wait only advances the fake monotonic clock).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ipc_message.h"
#include "common/records.h"
#include "fake_seams.h"
#include "libcomponent/libcomponent.h"
#include "rec_test_support.h"

// Journal names of the wraps: "send" {type, id, size, first int}, "post"
// {type, id, param1, param2}, "StartTimer" {id, ms}, "KillTimer" {id},
// "pthread_create" {failed}; of the fixture's hooks: "sleep" {ms}, "sync".
//
// FakeSetValue("pthread_create.failAt", n) makes the n-th creation after the
// last FakeReset fail (EAGAIN).

// The fake monotonic clock in microseconds.
int64_t FakeMonotonicUs();
void AdvanceFakeClockMs(int64_t ms);

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one record message on the test's thread; its log.
  std::string Run(int32_t id, int32_t param2 = 0, void* payload = nullptr);
  // The journal as lines "name a,b,c".
  static std::vector<std::string> Lines();
  // The journal's lines with these names only, in order.
  static std::vector<std::string> Only(const std::vector<std::string>& names);
  // Ids sent to a queue type, in order.
  static std::vector<int> Sent(int type);
  // Index of the first line equal to line (or beginning with it when it ends
  // in a space or a comma), -1 when none.
  static int IndexOf(const std::string& line);

  // The controller's record of a start command: the defaults with a few
  // marks, made the pending record.
  ROADREC_INFO ControllerRecord();
  void SetPending(const ROADREC_INFO& info);
  ROADREC_INFO Info();
  template <class F>
  void Edit(F edit) {
    ROADREC_INFO info = Info();
    edit(info);
    SetInfoNow(info);
  }
  void SetInfoNow(const ROADREC_INFO& info);
  // A start through 201 that succeeded, with the journal cleared after it.
  void Recording(int recordMode = 0, int timelapsePark = 0);
  // Messages waiting on queue 1000 (drained).
  std::vector<IPC_MESSAGE> ToController() { return DrainQueue(1000); }

  RecBoard board_;
};

// The journal line of a report to the controller carrying roadrecInfo (its
// first word is the version text "0.20").
std::string Report(int id);

// A message's data as a record.
ROADREC_INFO RecordOf(const IPC_MESSAGE& m);

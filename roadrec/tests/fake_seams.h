// A recording fake of the layers beside the recorder's bridge and control
// layer, for the tests that run the recorder's code in their own process.
// One file per layer (fake_control, fake_service, fake_vvr, fake_mode,
// fake_net): a layer that becomes real drops its file here.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct FakeCall {
  std::string name;
  std::vector<int> ints;
  std::string bytes;  // a record or a text handed over
};

// Every call so far, in order (the platform wraps of a test add theirs).
std::vector<FakeCall> FakeCalls();
std::vector<FakeCall> FakeCallsNamed(const std::string& name);
// Each call is also written as a line to the file named by the environment
// variable ROADREC_FAKE_JOURNAL when it is set (a program run as a child).
void FakeRecord(const std::string& name, std::vector<int> ints = {}, std::string bytes = "");
void FakeReset();
// One journal line: the name and the integers, "name a,b,c".
std::string FakeLine(const FakeCall& call);

// What RecordInit returns (0 by default), and work it does before it
// returns (run on the calling thread).
void FakeSetInitResult(int result);
void FakeSetInitHook(std::function<void()> hook);
// What RecordAutoChangeStart returns (1 by default).
void FakeSetAutoChangeResult(int result);

// Values of the fakes by name ("RECORD_VVR_Start", "RECORD_VVR_SDInit.fileCount"):
// a fake asks for its value with a fallback.
void FakeSetValue(const std::string& key, int value);
int FakeValue(const std::string& key, int fallback);
// Work a fake does when it is called (on the caller's thread), e.g. the
// pipeline's error report of a failing start.
void FakeSetAction(const std::string& name, std::function<void()> action);
void FakeRunAction(const std::string& name);

// The settings as the fakes of each layer read them.
int FakeInitResult();
void FakeRunInitHook();
int FakeAutoChangeResult();

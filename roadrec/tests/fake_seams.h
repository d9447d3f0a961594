// A recording fake of the control layer, the service functions and the
// pipeline, for the tests that run the recorder's code in their own process.
// One file per layer (fake_control, fake_service, fake_vvr): a layer that
// becomes real drops its file here.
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
void FakeRecord(const std::string& name, std::vector<int> ints = {}, std::string bytes = "");
void FakeReset();

// What RecordInit returns (0 by default), and work it does before it
// returns (run on the calling thread).
void FakeSetInitResult(int result);
void FakeSetInitHook(std::function<void()> hook);
// What RecordAutoChangeStart returns (1 by default).
void FakeSetAutoChangeResult(int result);

// The settings as the fakes of each layer read them.
int FakeInitResult();
void FakeRunInitHook();
int FakeAutoChangeResult();

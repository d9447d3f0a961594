// Recording fake of the mode changes and the event state: each call is
// journaled; its result is FakeValue(name) (1 by default).
#include <string>
#include <vector>

#include "fake_seams.h"
#include "roadrec/record_seams.h"

namespace {

// The call is journaled first, then the action runs, and the value is read last. Anything the
// action records therefore follows this call in the journal, and a value it sets for the same name
// is already returned by this call.
int Call(const std::string& name, std::vector<int> ints = {}) {
  FakeRecord(name, std::move(ints));
  FakeRunAction(name);
  return FakeValue(name, 1);
}

}  // namespace

int RecordChangeDriveToMotion(void) { return Call("RecordChangeDriveToMotion"); }
int RecordChangeDriveToTimelapse(void) { return Call("RecordChangeDriveToTimelapse"); }
int RecordChangeMotionToDrive(void) { return Call("RecordChangeMotionToDrive"); }
int RecordChangeTimelapseToDrive(void) { return Call("RecordChangeTimelapseToDrive"); }
int RecordEventStart(int kind, int force) { return Call("RecordEventStart", {kind, force}); }
int RecordSnapshot(void) { return Call("RecordSnapshot"); }
int RecordTimelapseNextFile(void) { return Call("RecordTimelapseNextFile"); }
int RecordSetAdasScale(int id) { return Call("RecordSetAdasScale", {id}); }
int RecordSetAdasStartStop(int id) { return Call("RecordSetAdasStartStop", {id}); }
// Only the two integers are journaled. The text argument is left unnamed and dropped, so a test
// cannot check it through this fake.
int RecordEventStop(int closeKind, int channel, const char*) { return Call("RecordEventStop", {closeKind, channel}); }
int RecordIsDrive(void) { return Call("RecordIsDrive"); }
int RecordRequestTimelapseNextFile(void) { return Call("RecordRequestTimelapseNextFile"); }
int RecordMotionEventCheck(int channel, int detected) { return Call("RecordMotionEventCheck", {channel, detected}); }
// The action set for this name still runs, but a value set for it has no effect because the result
// is discarded.
void RecordAdasReport(int kind, int channel) { Call("RecordAdasReport", {kind, channel}); }
int RecordIsRecord(void) { return Call("RecordIsRecord"); }
int RecordGetOffReason(void) { return Call("RecordGetOffReason"); }

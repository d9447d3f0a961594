// Stand-in of the mode changes and the event state until they exist: every
// call is logged and succeeds; no status changes and no event report.
#include "roadrec/record_info.h"
#include "roadrec/record_log.h"
#include "roadrec/record_seams.h"

namespace {

int Done(const char* name) {
  RecordLog(1, "%s (stand-in)\n", name);
  return 1;
}

}  // namespace

int RecordChangeDriveToMotion(void) { return Done("RecordChangeDriveToMotion"); }
int RecordChangeDriveToTimelapse(void) { return Done("RecordChangeDriveToTimelapse"); }
int RecordChangeMotionToDrive(void) { return Done("RecordChangeMotionToDrive"); }
int RecordChangeTimelapseToDrive(void) { return Done("RecordChangeTimelapseToDrive"); }

// Both arguments are logged as they came and neither is checked, so every kind gets the same 1.
int RecordEventStart(int kind, int force) {
  RecordLog(1, "RecordEventStart(%d, %d) (stand-in)\n", kind, force);
  return 1;
}

int RecordSnapshot(void) { return Done("RecordSnapshot"); }
int RecordTimelapseNextFile(void) { return Done("RecordTimelapseNextFile"); }

int RecordSetAdasScale(int id) {
  RecordLog(1, "RecordSetAdasScale(%d) (stand-in)\n", id);
  return 1;
}

int RecordSetAdasStartStop(int id) {
  RecordLog(1, "RecordSetAdasStartStop(%d) (stand-in)\n", id);
  return 1;
}

int RecordRequestTimelapseNextFile(void) { return Done("RecordRequestTimelapseNextFile"); }

int RecordEventStop(int closeKind, int channel, const char* fileName) {
  // A null file name is logged as empty text, because handing null to %s is undefined.
  RecordLog(1, "RecordEventStop(%d, %d, %s) (stand-in)\n", closeKind, channel, fileName ? fileName : "");
  return 1;
}

// This one answers from the record instead of with a fixed value: recordMode 0 gives 1, modes 1
// and 2 give 0.
int RecordIsDrive(void) { return GetRecordInfo()->recordMode == 0 ? 1 : 0; }

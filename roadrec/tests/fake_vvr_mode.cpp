// Recording fake of the pipeline's event, snapshot and drive/park calls that
// the mode layer makes (record_vvr.h). Each call is journaled with its
// values; its result is FakeValue(name) (0 by default).
#include <string>
#include <vector>

#include "fake_seams.h"
#include "roadrec/record_vvr.h"

namespace {

// Journals, runs the action, then reads the value, so an action may still set the result. The
// unnamed namespace keeps this helper apart from those of the same name in the other fakes when
// they are linked together.
int Call(const std::string& name, std::vector<int> ints = {}) {
  FakeRecord(name, std::move(ints));
  FakeRunAction(name);
  return FakeValue(name, 0);
}

// The journal holds plain int, and a braced list does not accept a uint32_t variable without the
// cast. Values above the int range appear negative: 0xFFFFFFFF is journaled as -1.
int Image(const std::string& name, uint32_t image) { return Call(name, {static_cast<int>(image)}); }

}  // namespace

int RECORD_VVR_EventStart(int type) { return Call("RECORD_VVR_EventStart", {type}); }
int RECORD_VVR_Jpeg_Capture(int type) { return Call("RECORD_VVR_Jpeg_Capture", {type}); }
int RECORD_VVR_SetBitrate(int recordMode) { return Call("RECORD_VVR_SetBitrate", {recordMode}); }
int RECORD_VVR_DriveToMotion(uint32_t image) { return Image("RECORD_VVR_DriveToMotion", image); }
int RECORD_VVR_DriveToTimelapse(uint32_t image) { return Image("RECORD_VVR_DriveToTimelapse", image); }
int RECORD_VVR_DriveToTimelapseNoSave(uint32_t image) { return Image("RECORD_VVR_DriveToTimelapseNoSave", image); }
int RECORD_VVR_MotionToDrive(uint32_t image) { return Image("RECORD_VVR_MotionToDrive", image); }
int RECORD_VVR_TimelapseToDrive(uint32_t image) { return Image("RECORD_VVR_TimelapseToDrive", image); }
int RECORD_VVR_Motion_Start(void) { return Call("RECORD_VVR_Motion_Start"); }
int RECORD_VVR_Motion_Stop(void) { return Call("RECORD_VVR_Motion_Stop"); }
int RECORD_VVR_Timelapse_Start(void) { return Call("RECORD_VVR_Timelapse_Start"); }
int RECORD_VVR_Timelapse_Stop(void) { return Call("RECORD_VVR_Timelapse_Stop"); }
// Reports 0 until a test sets a value under this name, so a test that needs another event status
// has to set it before the code asks.
int RECORD_VVR_EventGetStatus(void) { return Call("RECORD_VVR_EventGetStatus"); }
int RECORD_VVR_SetDisplayReverse(void) { return Call("RECORD_VVR_SetDisplayReverse"); }

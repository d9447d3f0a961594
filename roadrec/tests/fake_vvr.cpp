// Recording fake of the pipeline. Each call is journaled with its values;
// a call's result is FakeValue(name) (0 by default) and its action, when a
// test set one, runs before it returns.
#include <string>
#include <vector>

#include "fake_seams.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr_callbacks.h"

namespace {

// The value is read after the action, so an action can decide the result of the call that
// triggered it. A value set by a test wins over the fallback, which applies only when the name has
// no value.
int Call(const std::string& name, std::vector<int> ints = {}, int fallback = 0, std::string bytes = "") {
  FakeRecord(name, std::move(ints), std::move(bytes));
  FakeRunAction(name);
  return FakeValue(name, fallback);
}

// Flattens the record into ten integers: the count at 0, the connect flags at 1 to 3, the indexes
// at 4 to 6 and the resolutions at 7 to 9. Expected values in tests depend on this order.
std::vector<int> RearInts(const VvrRearStatus& r) {
  return {r.rearNum,      r.rearConnect[0], r.rearConnect[1], r.rearConnect[2], r.rearIndex[0],
          r.rearIndex[1], r.rearIndex[2],   r.rearResolution[0], r.rearResolution[1], r.rearResolution[2]};
}

RecordVvrCallbacks g_callbacks;

}  // namespace

// Kept, not journaled: the control layer hands them down at every set-up.
void RECORD_VVR_SetCallbacks(const RecordVvrCallbacks& callbacks) { g_callbacks = callbacks; }
// Gives a reference to the single stored copy, so a later RECORD_VVR_SetCallbacks also changes
// what an earlier caller sees through it.
const RecordVvrCallbacks& RECORD_VVR_Callbacks(void) { return g_callbacks; }

int RECORD_VVR_DebugInit(void) { return Call("RECORD_VVR_DebugInit"); }
int RECORD_VVR_DebugDeinit(void) { return Call("RECORD_VVR_DebugDeinit"); }
// Returns 1 when no value is set, unlike the usual 0 of this file.
int RECORD_VVR_Init(VvrRearStatus rear) { return Call("RECORD_VVR_Init", RearInts(rear), 1); }
int RECORD_VVR_ChReconfig(VvrRearStatus rear) { return Call("RECORD_VVR_ChReconfig", RearInts(rear)); }
int RECORD_VVR_StorageInit(void) { return Call("RECORD_VVR_StorageInit"); }
int RECORD_VVR_SetDisplay(int set) { return Call("RECORD_VVR_SetDisplay", {set}); }

// ints: mode, the file count handed in, the year of the time.
int RECORD_VVR_SDInit(int mode, WIRE_TM startTime, int* fileCount) {
  // Read before the count is overwritten below, so the journal shows what the caller passed in; -1
  // stands for a null pointer.
  int in = fileCount ? *fileCount : -1;
  int result = Call("RECORD_VVR_SDInit", {mode, in, startTime.tm_year});
  // The count is stored whatever the result is. A caller passing 5 gets 12 back by default, while
  // a negative value set by the test leaves the 5 in place.
  int out = FakeValue("RECORD_VVR_SDInit.fileCount", 12);
  if (fileCount && out >= 0) *fileCount = out;
  return result;
}

int RECORD_VVR_TextOverlay_TempOn(int on) { return Call("RECORD_VVR_TextOverlay_TempOn", {on}); }

// ints: type, the two time-lapse flags, the front motion flag, the three rear
// motion flags, adas, the drive and park tables, memoryManage, volume, mute;
// bytes: the time-lapse group.
int RECORD_VVR_Start(int type, VvrStartParam p) {
  // The list has 19 entries at fixed positions: type at 0, the time-lapse flags at 1 and 2, front
  // motion at 3, rear motion at 4 to 6, adas at 7, the drive table at 8 to 11, the park table at
  // 12 to 15, then memoryManage, volume and mute.
  std::vector<int> ints{type, p.timelapse.timelapseDrive, p.timelapse.timelapsePark, p.frontMotionSense};
  // A null table still fills its slots with -1, so the positions after it do not shift.
  for (int k = 0; k < 3; ++k) ints.push_back(p.rearMotionSense ? p.rearMotionSense[k] : -1);
  ints.push_back(p.adas);
  for (int k = 0; k < 4; ++k) ints.push_back(p.driveBitrate ? p.driveBitrate[k] : -1);
  for (int k = 0; k < 4; ++k) ints.push_back(p.parkBitrate ? p.parkBitrate[k] : -1);
  ints.push_back(p.memoryManage);
  ints.push_back(p.volume);
  ints.push_back(p.mute);
  // The time-lapse group is copied with an explicit length, so zero bytes inside it are kept and a
  // test can copy the bytes back into the same type.
  return Call("RECORD_VVR_Start", ints, 0,
              std::string(reinterpret_cast<const char*>(&p.timelapse), sizeof p.timelapse));
}

int RECORD_VVR_Stop(void) { return Call("RECORD_VVR_Stop"); }
int RECORD_VVR_FastStop(void) { return Call("RECORD_VVR_FastStop"); }

int RECORD_VVR_Set_MD_Param(ROADREC_MOTION m) {
  // Thirteen integers, with the parameter pair of rear camera k at 7 + 2k and the position after
  // it; camera 2 is at 11 and 12.
  return Call("RECORD_VVR_Set_MD_Param",
              {m.frontMotionSense, m.frontMotionParam[0], m.frontMotionParam[1], m.rearMotionEnable,
               m.rearMotionSense[0], m.rearMotionSense[1], m.rearMotionSense[2], m.rearMotionParam[0][0],
               m.rearMotionParam[0][1], m.rearMotionParam[1][0], m.rearMotionParam[1][1], m.rearMotionParam[2][0],
               m.rearMotionParam[2][1]},
              1);
}

int RECORD_VVR_MD_Start(void) { return Call("RECORD_VVR_MD_Start"); }
int RECORD_VVR_MD_Stop(void) { return Call("RECORD_VVR_MD_Stop"); }
int RECORD_VVR_EventStop(void) { return Call("RECORD_VVR_EventStop"); }
int RECORD_VVR_EventFlush(void) { return Call("RECORD_VVR_EventFlush"); }
int RECORD_VVR_Live_Display_Stop(int stop) { return Call("RECORD_VVR_Live_Display_Stop", {stop}); }
int RECORD_VVR_SetAudioEncoder(int volumeMute) { return Call("RECORD_VVR_SetAudioEncoder", {volumeMute}, 1); }
int RECORD_VVR_ClockChange(int up) { return Call("RECORD_VVR_ClockChange", {up}, 1); }
int RECORD_VVR_SetParkTimelapseLoopRecord(int value) {
  return Call("RECORD_VVR_SetParkTimelapseLoopRecord", {value});
}
int RECORD_VVR_Drive_Stop(void) { return Call("RECORD_VVR_Drive_Stop"); }
int RECORD_VVR_Drive_Start(void) { return Call("RECORD_VVR_Drive_Start"); }
int RECORD_VVR_TimelapseSaveStart(void) { return Call("RECORD_VVR_TimelapseSaveStart", {}, 1); }
int RECORD_VVR_RecParkEvtTypeIsAI(void) { return Call("RECORD_VVR_RecParkEvtTypeIsAI"); }

int RECORD_VVR_RecRemove(REMOVE_FILE_INFO record) {
  // The path is taken up to its first zero byte, so it has to be terminated, unlike the records
  // copied by size.
  return Call("RECORD_VVR_RecRemove", {record.type, record.ch}, 0, std::string(record.path));
}

int RECORD_VVR_SetLiveChannel(int channel) { return Call("RECORD_VVR_SetLiveChannel", {channel}); }

// On success: width and height from the values ".width" and ".height".
int RECORD_VVR_NetStreamGetInfo(StreamInfo* info) {
  int result = Call("RECORD_VVR_NetStreamGetInfo");
  // With a result other than 0 the caller's record stays untouched, as it does after a null
  // pointer.
  if (result == 0 && info) {
    info->width = FakeValue("RECORD_VVR_NetStreamGetInfo.width", 1280);
    info->height = FakeValue("RECORD_VVR_NetStreamGetInfo.height", 720);
  }
  return result;
}

// Full HD on channels 0 and 1, nothing stored for 2 and 3 (".width<ch>" and
// ".height<ch>" replace a size; -1 stores nothing).
int RECORD_VVR_GetResolution(int channel, int* width, int* height) {
  int result = Call("RECORD_VVR_GetResolution", {channel}, 3);
  // Width and height are decided separately. Channel 2 has a fallback of -1, so its width is left
  // alone until a test sets "RECORD_VVR_GetResolution.width2", for example to 640.
  int w = FakeValue("RECORD_VVR_GetResolution.width" + std::to_string(channel), channel < 2 ? 1920 : -1);
  int h = FakeValue("RECORD_VVR_GetResolution.height" + std::to_string(channel), channel < 2 ? 1080 : -1);
  // The sizes do not depend on the result: a test that sets a failing result still gets them
  // stored unless it also sets them negative.
  if (w >= 0 && width) *width = w;
  if (h >= 0 && height) *height = h;
  return result;
}

int RECORD_VVR_DeInit(void) { return Call("RECORD_VVR_DeInit"); }

int RECORD_VVR_PutUserData(const UserDataRecord* record) {
  // Goes past Call, so neither a value nor an action set under this name has an effect. The record
  // is read by its size and must not be null.
  FakeRecord("RECORD_VVR_PutUserData", {}, std::string(reinterpret_cast<const char*>(record), sizeof *record));
  return 0;
}

int RECORD_VVR_AudioDump(const char* fileName, void (*done)(const char*)) {
  // The callback is only noted as 1 or 0 and is not called, so code waiting for it gets no answer
  // from this fake.
  FakeRecord("RECORD_VVR_AudioDump", {done ? 1 : 0}, fileName ? fileName : "(null)");
  return 0;
}

// Echoes the type by default, so the caller sees its own value accepted unless a test sets
// another.
int RECORD_VVR_SetAdasScaleType(int type) { return Call("RECORD_VVR_SetAdasScaleType", {type}, type); }
int RECORD_VVR_SetAdasStartStop(int type) { return Call("RECORD_VVR_SetAdasStartStop", {type}); }

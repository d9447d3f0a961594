// Events, snapshots, motion detection and the mode changes of the running
// recorder: short, ordered sequences of status, seamless, analysis and
// image-tuning calls, each logged with its result.
#include <cstring>

#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_run.h"

namespace {

constexpr int kMotionF8 = 10;

PVXBB_HANDLE Handle() { return RECORD_VVR_GetHandle(); }

// A failure is logged here, and the mode changes below go on without looking at the result, so a
// refused seamless setting does not stop the status change that follows it.
int Seamless(int value) {
  int result = PVXBB_SetSeamless(Handle(), value);
  if (result != 0) RECORD_VVR_Log(-1, "PVXBB_SetSeamless(%d) failed ret(%d)\n", value, result);
  return result;
}

// Logs nothing itself: the callers report a failure, mostly through End, under the name of their
// own operation.
int Status(int status) { return PVXBB_SetStatus(Handle(), status); }

// The image tuning of a mode change: night vision in the low byte of the
// image word, the front WDR in the third.
void Tune(uint32_t image, int nightType, int dayType) {
  // For example, 0x00010001 selects the night type with WDR on, and 0x00010000 the day type with
  // WDR on. Bits 8 to 15 and 24 to 31 are ignored.
  const bool night = (image & 0xff) != 0;
  const bool wdr = ((image >> 16) & 0xff) != 0;
  RECORD_VVR_ISPSetConfig(night ? nightType : dayType, wdr);
}

void Begin(const char* name) { RECORD_VVR_Log(0, "%s - Start\n", name); }

// The end of a sequence: a failed status change logged with the
// operation's name, the end line with the result.
int End(const char* name, const char* operation, int result) {
  if (result != 0) RECORD_VVR_Log(-1, "%s failed ret(%d)\n", operation, result);
  RECORD_VVR_Log(0, "%s - End(%d)\n", name, result);
  return result;
}

int Capture(int kind) {
  int result = PVXBB_CaptureJpeg(Handle(), kind, 0);
  if (result != 0) RECORD_VVR_Log(-1, "PVXBB_CaptureJpeg(%d) failed ret(%d)\n", kind, result);
  return result;
}

// The whole control record is sent in one call, so a field the caller leaves at zero goes out as
// zero rather than keeping an earlier setting.
int Analysis(const VvrAdasControl& control, const char* name, const char* failure) {
  Begin(name);
  int result = PVXBB_AdasControl(Handle(), &control);
  if (result != 0) RECORD_VVR_Log(-1, "%s failed ret(%d)\n", failure, result);
  RECORD_VVR_Log(0, "%s - End(%d)\n", name, result);
  return result;
}

}  // namespace

// ---- Events and snapshots ----

int RECORD_VVR_EventStart(int type) {
  RECORD_VVR_Log(0, "EventStart Start - %d\n", type);
  const VVR_VIDEO_PARAM& front = recordVRParam.video[0];
  // Only the first rear entry is consulted. MediaInit clears all entries and fills just the
  // channels in use, so without a rear camera the front flags decide.
  const VVR_VIDEO_PARAM& rear = recordVRParam.video[1];
  int status = 0, jpegKind = 0;
  switch (type) {
    case 1:
      status = PVXBB_KIND_EVENT;
      if (front.eventjpeg || rear.eventjpeg) jpegKind = PVXBB_KIND_EVENT;
      break;
    case 2:
      status = PVXBB_KIND_PARK;
      break;
    case 3:
      status = PVXBB_KIND_MANUAL;
      if (front.userjpeg || rear.userjpeg) jpegKind = PVXBB_KIND_MANUAL;
      break;
    // Same status as type 1, but never with a snapshot.
    case 8:
      status = PVXBB_KIND_EVENT;
      break;
    // Returns before any recorder call, so an unknown type leaves the running status untouched.
    default:
      RECORD_VVR_Log(-1, "Event Start - invalid type:%d\n", type);
      return 1;
  }
  int result = Status(status);
  // The snapshot is requested after the status change, even when that change failed. Its own
  // result is only logged; the return value is that of the status change.
  if (jpegKind) {
    RECORD_VVR_Log(0, "*** EVENT JPEG ***\n");
    Capture(jpegKind);
  }
  if (result != 0) RECORD_VVR_Log(-1, "RECORD_VVR_EventStart failed ret(%d)\n", result);
  RECORD_VVR_Log(0, "EventStart - End\n");
  return result;
}

// Takes more types than EventStart: 4 and 7 are accepted, and 8 does take a picture here. The jpeg
// flags of the video entries are not consulted.
int RECORD_VVR_Jpeg_Capture(int type) {
  int kind;
  switch (type) {
    case 1:
    case 7:
    case 8:
      kind = PVXBB_KIND_EVENT;
      break;
    case 2:
      kind = PVXBB_KIND_PARK;
      break;
    case 3:
    case 4:
      kind = PVXBB_KIND_MANUAL;
      break;
    default:
      RECORD_VVR_Log(-1, "%s (type: %d) - type %d is not supported!\n", "RECORD_VVR_Jpeg_Capture", type, type);
      return -1;
  }
  return Capture(kind);
}

// ---- Motion detection ----

int RECORD_VVR_Set_MD_Param(ROADREC_MOTION motion) {
  RECORD_VVR_Log(0, "Set_MD_Param - Start. Ch0:%d/%d/%d\n", motion.frontMotionSense, motion.frontMotionParam[0],
                 motion.frontMotionParam[1]);
  for (int k = 0; k < kRearSlots; ++k)
    RECORD_VVR_Log(0, "Set_MD_Param - Start. Rear%d:%d/%d/%d\n", k + 1, recordVRParam.video[k + 1].md,
                   motion.rearMotionParam[k][0], motion.rearMotionParam[k][1]);
  RECORD_VVR_SetMotionParam(0, VvrMotionParam{motion.frontMotionParam[0], motion.frontMotionParam[1]});
  for (int k = 0; k < kRearSlots; ++k)
    RECORD_VVR_SetMotionParam(k + 1, VvrMotionParam{motion.rearMotionParam[k][0], motion.rearMotionParam[k][1]});
  for (int k = 0; k < kRecordChannels; ++k) {
    const VvrMotionParam p = RECORD_VVR_MotionParam(k);
    RECORD_VVR_Log(0, "Set_MD_Param - ch%d mdParam1:%d, mdParam2:%d\n", k, p.mdParam1, p.mdParam2);
  }
  RECORD_VVR_Log(0, "Set_MD_Param - End\n");
  return 1;
}

// Enables detection on every channel of the table, whatever the number of cameras in use, with the
// first stored parameter as the level. Changed thresholds need another call to take effect.
int RECORD_VVR_MD_Start(void) {
  VvrAdasControl control;
  memset(&control, 0, sizeof control);
  for (int k = 0; k < kRecordChannels; ++k) {
    control.motion[k].enable = 1;
    control.motion[k].level = RECORD_VVR_MotionParam(k).mdParam1;
    control.motion[k].f8 = kMotionF8;
  }
  return Analysis(control, "MD_Start", "JNXVR_MD_Start");
}

// An all-zero record turns detection off on all channels at once. The stored thresholds stay, so a
// later MD_Start can use them again.
int RECORD_VVR_MD_Stop(void) {
  VvrAdasControl control;
  memset(&control, 0, sizeof control);
  return Analysis(control, "MD_Stop", "JNXVR_MD_Stop");
}

// ---- Record/ready changes inside one mode ----

int RECORD_VVR_Drive_Start(void) {
  Begin("Drive_Start");
  Seamless(1);
  // The status call is an argument of End, so it runs after the seamless setting and before the
  // end line is logged. The other sequences written this way rely on the same order.
  return End("Drive_Start", "RECORD_VVR_Drive_Start", Status(PVXBB_KIND_NORMAL));
}

int RECORD_VVR_Drive_Stop(void) {
  Begin("Drive_Stop");
  Seamless(1);
  return End("Drive_Stop", "RECORD_VVR_Drive_Stop", Status(PVXBB_STATUS_READY));
}

int RECORD_VVR_Motion_Start(void) {
  Begin("Motion_Start");
  Seamless(1);
  int result = Status(PVXBB_STATUS_READY);
  // A failure to start detection is logged by Analysis but not returned; the caller sees only the
  // result of the status change.
  RECORD_VVR_MD_Start();
  return End("Motion_Start", "RECORD_VVR_Motion_Start", result);
}

int RECORD_VVR_Motion_Stop(void) {
  Begin("Motion_Stop");
  Seamless(1);
  // Detection goes off before the status call, the reverse of the order in Motion_Start.
  RECORD_VVR_MD_Stop();
  return End("Motion_Stop", "RECORD_VVR_Motion_Stop", Status(PVXBB_STATUS_READY));
}

// The same status as Park_Start, with motion detection switched on as well.
int RECORD_VVR_Timelapse_Start(void) {
  Begin("Timelapse_Start");
  Seamless(1);
  int result = Status(PVXBB_KIND_PARK);
  RECORD_VVR_MD_Start();
  return End("Timelapse_Start", "RECORD_VVR_Timelapse_Start", result);
}

// Motion detection stays as it is.
int RECORD_VVR_Timelapse_Stop(void) {
  Begin("Timelapse_Stop");
  Seamless(1);
  return End("Timelapse_Stop", "RECORD_VVR_Timelapse_Stop", Status(PVXBB_STATUS_READY));
}

int RECORD_VVR_Park_Start(void) {
  Begin("Park_Start");
  Seamless(1);
  return End("Park_Start", "JNXVR_Park_Start", Status(PVXBB_KIND_PARK));
}

int RECORD_VVR_Park_Stop(void) {
  Begin("Park_Stop");
  Seamless(1);
  return End("Park_Stop", "JNXVR_Park_Stop", Status(PVXBB_STATUS_READY));
}

// ---- Drive/park changes ----

int RECORD_VVR_DriveToMotion(uint32_t image) {
  Begin("DriveToMotion");
  Seamless(1);
  int result = Status(PVXBB_STATUS_READY);
  RECORD_VVR_MD_Start();
  // Waiting for motion uses the normal tuning types, as driving does; only the time-lapse changes
  // select the time-lapse ones.
  Tune(image, kVvrIspNormalNv, kVvrIspNormal);
  return End("DriveToMotion", "RECORD_VVR_DriveToMotion", result);
}

// Makes no motion detection call, unlike Timelapse_Start, so detection keeps its present state.
int RECORD_VVR_DriveToTimelapse(uint32_t image) {
  Begin("DriveToTimelapse");
  Seamless(1);
  int result = Status(PVXBB_KIND_PARK);
  Tune(image, kVvrIspTimelapseNv, kVvrIspTimelapse);
  return End("DriveToTimelapse", "RECORD_VVR_DriveToTimelapse", result);
}

// As DriveToTimelapse, but the drive file is not closed by a seamless change.
int RECORD_VVR_DriveToTimelapseNoSave(uint32_t image) {
  Begin("DriveToTimelapse");
  // The other mode changes each set 1 first, so this 0 does not carry over into the next of them.
  Seamless(0);
  int result = Status(PVXBB_KIND_PARK);
  Tune(image, kVvrIspTimelapseNv, kVvrIspTimelapse);
  return End("DriveToTimelapse", "RECORD_VVR_DriveToTimelapseNoSave", result);
}

// Detection is stopped and the image tuned before the status call, so normal recording is
// requested with the drive tuning already applied.
int RECORD_VVR_MotionToDrive(uint32_t image) {
  Begin("MotionToDrive");
  RECORD_VVR_Log(0, "SetMDScaleType. recordMode:%d\n", 0);
  Seamless(1);
  RECORD_VVR_MD_Stop();
  Tune(image, kVvrIspNormalNv, kVvrIspNormal);
  return End("MotionToDrive", "RECORD_VVR_MotionToDrive", Status(PVXBB_KIND_NORMAL));
}

int RECORD_VVR_TimelapseToDrive(uint32_t image) {
  Begin("TimelapseToDrive");
  Seamless(1);
  // Needed because Timelapse_Start turns detection on and Timelapse_Stop leaves it on.
  RECORD_VVR_MD_Stop();
  Tune(image, kVvrIspNormalNv, kVvrIspNormal);
  return End("TimelapseToDrive", "RECORD_VVR_TimelapseToDrive", Status(PVXBB_KIND_NORMAL));
}

// Returns 1 whether or not the seamless call succeeded; its result appears only in the log.
int RECORD_VVR_TimelapseSaveStart(void) {
  Begin("TimelapseSaveStart");
  int result = Seamless(1);
  RECORD_VVR_Log(0, "TimelapseSaveStart - End(%d)\n", result);
  return 1;
}

int RECORD_VVR_SetParkTimelapseLoopRecord(int value) {
  RECORD_VVR_Log(0, "RECORD_VVR_SetParkTimelapseLoopRecord : %d\n", value);
  return Seamless(value);
}

int RECORD_VVR_SetSeamless(int value) { return Seamless(value); }

// ---- Trivial operations ----

int RECORD_VVR_EventStop(void) {
  RECORD_VVR_Log(0, "EventStop Start\n");
  RECORD_VVR_Log(0, "EventStop - End(%d)\n", 0);
  return 0;
}

// These four give a fixed 0 without asking the recorder, so the value says nothing about its
// state.
int RECORD_VVR_EventFlush(void) { return 0; }
int RECORD_VVR_EventGetStatus(void) { return 0; }
int RECORD_VVR_RecParkEvtTypeIsAI(void) { return 0; }
int RECORD_VVR_Jpeg_Capture_Memory(void) { return 0; }

// The request goes through the registered callback, not the recorder handle, and 0 is returned
// whatever the callback does.
int RECORD_VVR_RequestTimelapseNextFile(void) {
  RECORD_VVR_Callbacks().requestTimelapseNextFile();
  return 0;
}

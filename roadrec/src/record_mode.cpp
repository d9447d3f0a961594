// Drive/park changes, the event state machine with its file-closed reports,
// snapshots, time-lapse segments, the motion report and the ADAS controls.
//
// The record thread runs the commands; RecordEventStop, RecordMotionEventCheck,
// RecordAdasReport and RecordRequestTimelapseNextFile run on the recorder's
// threads. eventStatus, snapshotStatus and motionReportTime are the words
// they share: atomics (record_info.h, record_control.h).
#include "roadrec/record_mode.h"

#include <time.h>

#include "board/board_clock.h"
#include "common/event_status.h"
#include "common/ipc_ids.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_log.h"
#include "roadrec/record_msg.h"
#include "roadrec/record_vvr.h"

namespace {

// ---- Mode changes ----

uint32_t ImageWord(const ROADREC_INFO& info) {
  // nightVision takes bits 0 to 7, parkIR bits 8 to 15 and frontWDR the bits from 16 up: 1, 0 and
  // 1 give 0x10001. Nothing is masked, so the first two must stay within 0 to 255 or they spill
  // into their neighbour.
  return static_cast<uint32_t>(info.nightVision) | static_cast<uint32_t>(info.parkIR) << 8 |
         static_cast<uint32_t>(info.frontWDR) << 16;
}

// The fields a change leaves; eventStatus -1 keeps it.
void SetModeFields(int recordMode, int eventStatus) {
  RecordEditInfo([recordMode](ROADREC_INFO& i) {
    i.recordMode = recordMode;
    i.recordStatus = 1;
  });
  if (eventStatus >= 0) RecordSetEventStatus(eventStatus);
  // Cleared on every change, so a snapshot file that closes after it is logged by JpegClosed and
  // not reported.
  RecordSetSnapshotStatus(0);
}

// A drive/park change: the motion report time reset, the pipeline's change
// with the image word, the bit-rate set of the new mode, the new fields.
int DriveParkChange(const char* name, int (*change)(uint32_t), int recordMode) {
  RecordLog(0, "%s\n", name);
  // Lets the first detection in the new mode report at once, whatever second the last one fell in.
  motionReportTime.store(0);
  change(ImageWord(RecordInfoNow()));
  RECORD_VVR_SetBitrate(recordMode);
  // Comes last, so other threads read the old mode while the pipeline is still changing. Event
  // status 0 also drops a running event: if its file closes after this point, EventFileClosed
  // finds no match and only logs.
  SetModeFields(recordMode, 0);
  return 1;
}

// A record/ready change inside one mode.
int RecordReadyChange(const char* name, int (*change)(void), int recordMode, int eventStatus) {
  RecordLog(0, "%s\n", name);
  change();
  SetModeFields(recordMode, eventStatus);
  return 1;
}

// ---- Events ----

// A start that may not run logs its line: true.
bool Refused(int kind, int force, const ROADREC_INFO& info, int32_t eventStatus) {
  switch (kind) {
    case EVENT_STATUS_GSENSOR:
      if (!force && eventStatus != EVENT_STATUS_NONE) {
        RecordLog(-1, "Event Gsensor Start Error.(status:%d)\n", eventStatus);
        return true;
      }
      return false;
    case EVENT_STATUS_MOTION:
      if (info.recordMode != 1) {
        RecordLog(-1, "Event Motion Start Error. Recording status is not park. (mode:%d)\n", info.recordMode);
        return true;
      }
      if (info.timelapse.timelapsePark) {
        RecordLog(-1, "Event Motion Start Error. Timelapse don't support motion(%d).\n",
                  info.timelapse.timelapsePark);
        return true;
      }
      if (!force && eventStatus != EVENT_STATUS_NONE) {
        RecordLog(-1, "Event Motion Start Error.(status:%d)\n", eventStatus);
        return true;
      }
      return false;
    case EVENT_STATUS_MANUAL:
      if (!force && eventStatus != EVENT_STATUS_NONE) {
        RecordLog(-1, "Event Manual Start Error.(status:%d)\n", eventStatus);
        return true;
      }
      return false;
    default:
      RecordLog(-1, "Event Start Error - %d\n", kind);
      return true;
  }
}

// The file-close reports: the report with the file's name, then the update.
void CloseReport(int32_t id, const char* fileName) {
  RecordAppIPCRecDoneCommand(id, fileName);
  RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_UPDATE);
}

// An event file closed: the event ends when it is the running one.
void EventFileClosed(int32_t status, int32_t doneReport, const char* fileName, const char* mismatch) {
  // Test and clear are one atomic step, so an event is reported as stopped once. If two channels
  // close files of a motion event, the first swaps 2 to 0 and reports; the second finds 0 and logs
  // the mismatch.
  if (!RecordSwapEventStatus(status, 0)) {
    // mismatch is used as the format, so each caller's text needs exactly one %d. The status is
    // read again here and may already differ from the one that made the swap fail.
    RecordLog(-1, mismatch, RecordEventStatusNow());
    return;
  }
  CloseReport(doneReport, fileName);
}

void JpegClosed(int channel, const char* fileName) {
  // The status is tested before the channel, so a rear file that closes after the snapshot has
  // ended logs this line and not the rear one.
  if (RecordSnapshotStatusNow() != kSnapshotOpen) {
    RecordLog(-1,
              ">>>>> User Jpeg is finished. but jpeg status is not jpeg. What?(status:%d). Check 2Ch. <<<<<\n",
              RecordSnapshotStatusNow());
    return;
  }
  if (channel != 1) {
    RecordLog(-1, ">>>>> Rear Cam[%d] User Jpeg is finished\n", channel);
    return;
  }
  // A mode change on the record thread may clear the status after the test above. The swap then
  // fails and no report goes out.
  if (RecordSwapSnapshotStatus(kSnapshotOpen, 0)) CloseReport(IPC_MSG_ID_ROADCTL_ENCODING_SNAPSHOT_STOPPED, fileName);
}

// ---- ADAS ----

bool AdasAllowed() {
  // Both fields come from one copy, so the answer cannot pair the status of one moment with the
  // mode of another.
  ROADREC_INFO info = RecordInfoNow();
  return info.recordStatus > 0 && info.recordMode == 0;
}

// The wall clock in whole seconds (the board's clock).
int32_t NowSeconds() {
  struct timespec ts;
  // The system clock steps in when the board's clock gives an error.
  if (BoardClockNow(&ts) < 0) clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int32_t>(ts.tv_sec);
}

}  // namespace

// ---- Mode changes ----

int RecordChangeDriveToMotion(void) {
  return DriveParkChange("RecordChangeDriveToMotion", RECORD_VVR_DriveToMotion, 1);
}
// Time-lapse parking has recordMode 1 just like motion parking; timelapse.timelapsePark is what
// tells the two apart elsewhere in this code.
int RecordChangeDriveToTimelapse(void) {
  return DriveParkChange("RecordChangeDriveToTimelapse", RECORD_VVR_DriveToTimelapse, 1);
}
int RecordChangeDriveToTimelapseNoSave(void) {
  return DriveParkChange("RecordChangeDriveToTimelapseNoSave", RECORD_VVR_DriveToTimelapseNoSave, 1);
}
int RecordChangeMotionToDrive(void) {
  return DriveParkChange("RecordChangeMotionToDrive", RECORD_VVR_MotionToDrive, 0);
}
int RecordChangeTimelapseToDrive(void) {
  return DriveParkChange("RecordChangeTimelapseToDrive", RECORD_VVR_TimelapseToDrive, 0);
}

// Only the pipeline is told. Mode, event status, snapshot status and motion report time all stay
// as they are.
int RecordChangeDriveToTimelapseSaveStart(void) {
  RecordLog(0, "RecordChangeDriveToTimelapseSaveStart\n");
  RECORD_VVR_TimelapseSaveStart();
  return 1;
}

int RecordChangeDriveRecordToReady(void) {
  // The -1 keeps the event status, so an event that is running when drive recording stops can
  // still be matched when its file closes. The other record/ready changes pass 0 and drop it.
  return RecordReadyChange("RecordChangeDriveRecordToReady", RECORD_VVR_Drive_Stop, 0, -1);
}
int RecordChangeDriveReadyToRecord(void) {
  return RecordReadyChange("RecordChangeDriveReadyToRecord", RECORD_VVR_Drive_Start, 0, 0);
}
int RecordChangeMotionRecordToReady(void) {
  return RecordReadyChange("RecordChangeMotionRecordToReady", RECORD_VVR_Motion_Stop, 1, 0);
}
int RecordChangeMotionReadyToRecord(void) {
  return RecordReadyChange("RecordChangeMotionReadyToRecord", RECORD_VVR_Motion_Start, 1, 0);
}
int RecordChangeTimelapseRecordToReady(void) {
  return RecordReadyChange("RecordChangeTimelapseRecordToReady", RECORD_VVR_Timelapse_Stop, 1, 0);
}
int RecordChangeTimelapseReadyToRecord(void) {
  return RecordReadyChange("RecordChangeTimelapseReadyToRecord", RECORD_VVR_Timelapse_Start, 1, 0);
}

// ---- Events ----

int RecordEventStart(int kind, int force) {
  ROADREC_INFO info = RecordInfoNow();
  if (info.recordStatus != 1) {
    RecordLog(0, "Event %d Start Error. Recording status is not record.(status:%d)\n", kind, info.recordStatus);
    return 0;
  }
  // The event status is read apart from the copy above, to test the newest value.
  if (Refused(kind, force, info, RecordEventStatusNow())) return 0;
  int vvrKind = kind;
  int32_t started = IPC_MSG_ID_ROADCTL_ENCODING_GSENSOR_STARTED;
  if (kind == EVENT_STATUS_GSENSOR) {
    RecordLog(0, "Event Start - Gsensor\n");
    // The pipeline has separate G-sensor kinds for driving and parking, but eventStatus has one.
    // That is why RecordEventStop clears status 1 for both kCloseKindEvent and
    // kCloseKindParkEvent.
    vvrKind = info.recordMode == 0 ? kVvrEventDrive : kVvrEventPark;
  } else if (kind == EVENT_STATUS_MOTION) {
    RecordLog(0, "Event Start - Motion\n");
    started = IPC_MSG_ID_ROADCTL_ENCODING_MOTION_STARTED;
  } else {
    RecordLog(0, "Event Start - Manual\n");
    started = IPC_MSG_ID_ROADCTL_ENCODING_MANUAL_STARTED;
  }
  // Set before the pipeline starts, so a file close on another thread already finds the event. A
  // forced start over an event of another kind replaces its status, and the older event's file
  // close then ends in the mismatch line.
  RecordSetEventStatus(kind);
  // The started report goes out first and carries the new status.
  RecordAppIPCCommand(started);
  if (RECORD_VVR_EventStart(vvrKind) == 0) {
    RecordLog(0, "Event End\n");
    return 1;
  }
  // The status stays until a stop, a mode change or an event stop.
  RecordLog(-1, "Event End - Fail\n");
  return 0;
}

// Runs when a file closes and turns the close kind into a report. The result is 1 in all cases,
// also for a mismatch or for an unknown kind, which is passed over without a log line.
int RecordEventStop(int closeKind, int channel, const char* fileName) {
  switch (closeKind) {
    case kCloseKindInvalid:
      RecordLog(0, "Invalid File Close(%d)\n", channel);
      break;
    case kCloseKindNormal:
      RecordLog(3, "Infinite File Close(%d)\n", channel);
      // Normal recording files have no event behind them, so the report goes out without a look at
      // eventStatus.
      CloseReport(IPC_MSG_ID_ROADCTL_ENCODING_INF_REC_DONE, fileName);
      break;
    case kCloseKindEvent:
      RecordLog(0, "GSensor Event File Close(%d, status:%d)\n", channel, RecordEventStatusNow());
      EventFileClosed(1, IPC_MSG_ID_ROADCTL_ENCODING_GSENSOR_STOPPED, fileName,
                      ">>>>> GSensor Event is finished. but event status is not gsensor. What?(status:%d) <<<<<\n");
      break;
    case kCloseKindMotion:
      // Time-lapse segments close with the motion kind, because RecordTimelapseNextFile starts
      // them as motion events. They never set eventStatus, so a swap would find no match; the park
      // flag sends them straight to the report.
      if (RecordInfoNow().timelapse.timelapsePark) {
        RecordLog(0, "TimeLapse File Close(%d)\n", channel);
        CloseReport(IPC_MSG_ID_ROADCTL_ENCODING_PARK_TIMELAPSE_STOPPED, fileName);
        break;
      }
      RecordLog(0, "Motion Event File Close(%d, status:%d)\n", channel, RecordEventStatusNow());
      EventFileClosed(2, IPC_MSG_ID_ROADCTL_ENCODING_MOTION_STOPPED, fileName,
                      ">>>>> Motion Event is finished. but event status is not motion. What?(status:%d) <<<<<\n");
      break;
    case kCloseKindManual:
      RecordLog(0, "User Event File Close(%d, status:%d)\n", channel, RecordEventStatusNow());
      EventFileClosed(3, IPC_MSG_ID_ROADCTL_ENCODING_MANUAL_STOPPED, fileName,
                      ">>>>> User Event is finished. but event status is not user. What?(status:%d) <<<<<\n");
      break;
    case kCloseKindJpeg:
      RecordLog(0, "User Jpeg File Close(%d, channel:%d, status:%d, snap:%d)\n", closeKind, channel,
                RecordEventStatusNow(), RecordSnapshotStatusNow());
      JpegClosed(channel, fileName);
      break;
    case kCloseKindParkEvent:
      RecordLog(0, "Park GSensor Event File Close(%d, status:%d)\n", channel, RecordEventStatusNow());
      EventFileClosed(
          1, IPC_MSG_ID_ROADCTL_ENCODING_GSENSOR_STOPPED, fileName,
          ">>>>> Park GSensor Event is finished. but event status is not gsensor. What?(status:%d) <<<<<\n");
      break;
    default:
      break;
  }
  return 1;
}

int RecordSnapshot(void) {
  ROADREC_INFO info = RecordInfoNow();
  if (info.recordStatus != 1) {
    RecordLog(0, "Snapshot Start Error. Recording status is not record.(status:%d)\n", info.recordStatus);
    return 0;
  }
  RecordLog(0, "Snapshot - Start\n");
  // Opened before the capture, because JpegClosed may run on another thread and accepts the file
  // only while this status is set.
  RecordSetSnapshotStatus(kSnapshotOpen);
  RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_SNAPSHOT_STARTED);
  // The capture kind follows the running event; without one, and during a
  // motion event (whose captures get no file name), the snapshot is the
  // user's own.
  int32_t event = RecordEventStatusNow();
  int result = RECORD_VVR_Jpeg_Capture(event == 0 || event == kVvrEventMotion ? kVvrEventManual : event);
  if (result != 0) {
    // No file is to be expected after a failed capture, so the snapshot is closed again. The
    // stopped report below still goes out and the result is still 1.
    RecordSetSnapshotStatus(0);
    RecordLog(-1, "Snapshot - RECORD_VVR_Jpeg_Capture(%d) Error\n", result);
  }
  // Carries no file name. When the front file closes with the snapshot still open, JpegClosed
  // sends the same id again with the name.
  RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_SNAPSHOT_STOPPED);
  RecordLog(0, "Snapshot - End\n");
  return 1;
}

// ---- Time-lapse segments ----

int RecordTimelapseNextFile(void) {
  ROADREC_INFO info = RecordInfoNow();
  if (info.recordStatus != 1) {
    RecordLog(-1, "Timelapse Next File Error. Recording status is not record.(status:%d)\n", info.recordStatus);
    return 0;
  }
  if (info.recordMode != 1) {
    RecordLog(-1, "Timelapse Next File Error. Recording status is not park. (mode:%d)\n", info.recordMode);
    return 0;
  }
  if (!info.timelapse.timelapsePark) {
    RecordLog(-1, "Timelapse Next File Error. Recording mote is not timelapse. (timelapsePark:%d)\n",
              info.timelapse.timelapsePark);
    return 0;
  }
  RecordLog(0, "Timelapse Next File\n");
  // Starting a motion event is how the pipeline is asked for the next segment. eventStatus is left
  // alone and no started report is sent.
  RECORD_VVR_EventStart(kVvrEventMotion);
  return 1;
}

int RecordRequestTimelapseNextFile(void) {
  // Queues a command instead of calling RecordTimelapseNextFile, so that the change runs on the
  // record thread and not on the caller's.
  RecordCommand(RECORD_MSG_ID_ROADREC_ENCODING_TIMELAPSE_NEXT_FILE);
  return 1;
}

// ---- Motion ----

int RecordMotionEventCheck(int channel, int detected) {
  if (detected == 0) return 1;
  ROADREC_INFO info = RecordInfoNow();
  int32_t event = RecordEventStatusNow();
  // Motion counts only while park recording runs with no event open. The log text speaks of an
  // unfinished event in the other cases as well.
  if (info.recordStatus != 1 || info.recordMode != 1 || event != 0) {
    RecordLog(4, "Some event is not finished. Motion Event Skip - channel:%d, stat:%d\n", channel, event);
    return 1;
  }
  const int32_t now = NowSeconds();
  // Allows one report per second. With last at 100, a detection at 101 reports and stores 101, and
  // another one at 101 is skipped.
  int32_t last = motionReportTime.load();
  if (now > last) {
    // Two channels may see motion at once: only one of them reports.
    if (!motionReportTime.compare_exchange_strong(last, now)) return 1;
    RecordLog(0, "\33[1m\33[33mMotion Detected - channel:%d, stat:%d(gen:%ld, curr:%ld)\n\33[0m", channel, event,
              static_cast<long>(last), static_cast<long>(now));
    // This only asks for an event. eventStatus changes later, if RecordEventStart is called for
    // it.
    RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_MOTION_REQUEST);
  } else if (now < last) {
    // Without this, a clock set back from 1000 to 400 would silence motion for 600 seconds. The
    // detection that notices the jump is not reported itself; the next one from 401 on is.
    motionReportTime.store(now);
    RecordLog(-1, "Motion detect interval time is reversed. reset detect time.\n");
  } else {
    RecordLog(4, "Motion Detected. Skip.(gen:%ld, curr:%ld)\n", static_cast<long>(last), static_cast<long>(now));
  }
  return 1;
}

// ---- ADAS ----

int RecordSetAdasScale(int id) {
  if (!AdasAllowed()) {
    RecordLog(-1, "RecordSetAdasScale : To change ADAS scaler size is possible in DRIVE mode.\n");
    // A refusal also returns 1, so the caller can tell it from a change only by the log.
    return 1;
  }
  // Every other id is taken as Stop&Go, so callers must pass one of the two scale ids.
  if (id == RECORD_MSG_ID_ROADREC_ENCODING_LDWS_SCALE) {
    RecordLog(4, "RecordSetAdasScale : LDWS\n");
    RECORD_VVR_SetAdasScaleType(0);
  } else {
    RecordLog(4, "RecordSetAdasScale : Stop&Go\n");
    RECORD_VVR_SetAdasScaleType(1);
  }
  return 1;
}

int RecordSetAdasStartStop(int id) {
  if (!AdasAllowed()) {
    RecordLog(-1, "RecordSetAdasStartStop : To change ADAS start/stop is possible in DRIVE mode. type:%d\n", id);
    return 1;
  }
  // One row per message id: the value the pipeline takes for it and the line to log. A new control
  // needs only a new row.
  struct Switch {
    int id;
    int value;
    const char* line;
  };
  static const Switch kSwitches[] = {
      {RECORD_MSG_ID_ROADREC_ENCODING_LDWS_START, 1, "RecordSetAdasStartStop : LDWS start\n"},
      {RECORD_MSG_ID_ROADREC_ENCODING_LDWS_STOP, 2, "RecordSetAdasStartStop : LDWS stop\n"},
      {RECORD_MSG_ID_ROADREC_ENCODING_STOPNGO_START, 3, "RecordSetAdasStartStop : Stop&Go start\n"},
      {RECORD_MSG_ID_ROADREC_ENCODING_STOPNGO_STOP, 4, "RecordSetAdasStartStop : Stop&Go stop\n"},
      {RECORD_MSG_ID_ROADREC_ENCODING_ADAS_STOP, 0, "RecordSetAdasStartStop : adas stop\n"},
  };
  for (const Switch& s : kSwitches) {
    if (s.id != id) continue;
    RecordLog(4, "%s", s.line);
    RECORD_VVR_SetAdasStartStop(s.value);
    return 1;
  }
  // Reached only when no row matches; the pipeline is not called then.
  RecordLog(-1, "RecordSetAdasStartStop : type error:%d\n", id);
  return 1;
}

void RecordAdasReport(int kind, int channel) {
  RecordAppIPC2ParamCommand(IPC_MSG_ID_ROADCTL_ENCODING_ADAS_UPDATE, kind, channel);
}

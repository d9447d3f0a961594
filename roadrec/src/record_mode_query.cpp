// The small queries of the recording state and the wrappers of the pipeline
// that the overlay, the callbacks and the test services call.
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_log.h"
#include "roadrec/record_mode.h"
#include "roadrec/record_vvr.h"

#include "common/ipc_ids.h"

// Each query takes its own copy under the lock, so two calls in a row may see different states.
// Code that needs several fields to agree should take one RecordInfoNow copy.
int RecordGetOffReason(void) { return RecordInfoNow().offReason; }
int RecordIsDrive(void) { return RecordInfoNow().recordMode == 0 ? 1 : 0; }
int RecordIsRecord(void) { return RecordInfoNow().recordStatus > 0 ? 1 : 0; }

int RecordIsTimelapse(void) {
  ROADREC_INFO info = RecordInfoNow();
  // Each mode has its own flag: recordMode 1 looks at timelapsePark, any other at timelapseDrive.
  // The result is brought down to 0 or 1.
  int on = info.recordMode == 1 ? info.timelapse.timelapsePark : info.timelapse.timelapseDrive;
  return on ? 1 : 0;
}

// Gives the stored number itself, not a yes or no.
int RecordIsRearCam(void) { return RecordInfoNow().rearNum; }

// Asks the pipeline, not eventStatus, and turns its numbers into the small ones used for events: 2
// becomes 1, 4 becomes 2 and 8 becomes 3. 32 joins 2 as 1, and 64 joins 1 as 0. A value without a
// case, such as 0 or 16, comes back unchanged.
int RecordEventGetStatus(void) {
  int status = RECORD_VVR_EventGetStatus();
  switch (status) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    case 32:
      return 1;
    case 64:
      return 0;
    default:
      return status;
  }
}

void RecordFileOpen(const char* name) { RecordAppIPCRecDoneCommand(IPC_MSG_ID_ROADCTL_ENCODING_FILE_OPEN, name); }

// The result is 1 whatever the pipeline does with the record.
int RecordPutUserData(const UserDataRecord* record) {
  RECORD_VVR_PutUserData(record);
  return 1;
}

int RecordSetParkTimelapseLoopRecord(int value) {
  // The text counts 0 and below as off, while the pipeline gets the value exactly as it came.
  RecordLog(0, "RecordSetParkTimelapseLoopRecord : %s\n", value <= 0 ? "DISABLE" : "ENABLE");
  return RECORD_VVR_SetParkTimelapseLoopRecord(value);
}

int RecordSetParkEvtTypeIsAI(void) { return RECORD_VVR_RecParkEvtTypeIsAI(); }
int RecordFileToTemp(REMOVE_FILE_INFO record) { return RECORD_VVR_RecRemove(record); }
int RecordEncoderChInit(VvrRearStatus rear) { return RECORD_VVR_ChReconfig(rear); }

// The pipeline turns the display one way only; the value is logged.
int RecordSetDisplayReverse(int value) {
  RecordLog(1, "RecordSetDisplayReverse(%d)\n", value);
  return RECORD_VVR_SetDisplayReverse();
}

int RecordClockChange(int up) { return RECORD_VVR_ClockChange(up); }
int RecordDumpAudioData(const char* name) { return RECORD_VVR_AudioDump(name, RecordDumpAudioCallback); }

int RecordHDMILiveOn(void) {
  RecordLog(0, "HDMILiveOn\n");
  return 1;
}

int RecordHDMILiveOff(void) {
  RecordLog(0, "HDMILiveOff\n");
  return 1;
}

int RecordCaptureMemoryJpeg(void) { return 1; }
int RecordSet360Mode(void) { return 1; }
int RecordGetAdasMem(void) { return 0; }
void RecordAdasMemUpdate(void) {}
void RecordADASCall(void) {}
void RecordSetHoldingISP(void) {}
void RecordFileOpenErrorReport(void) {}

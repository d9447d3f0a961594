// Doubles of what the recording-file layer takes from the layers beside it
// (the mode layer's close notice and drive flag, the control layer's error
// report, overwrite stop and disk manager, the pipeline's fast-stop flag and
// thumbnail capture, the controller queue), for the tests that run the real
// file layer over the real file manager and thumbnail store. The file
// manager's set-up is wrapped too, so that a case sees the folder records
// and can make a card's set-up fail.
#pragma once

#include <string>
#include <vector>

#include "common/ipc_message.h"
#include "libjnxfileman/libjnxfileman.h"
#include "libpvxblackbox/libpvxblackbox.h"

struct VvrEventStop {
  int bit, channel;
  std::string path;
};

// One JNX_FileMan_Init call as the file layer made it.
struct VvrFileManInit {
  std::string root;
  std::vector<JNX_FILEMAN_INFO> records;
  bool extra = false;
  JNX_FILEMAN_EXTRA extraBlock{};
};

struct VvrFileBehaviour {
  int drive = 1;               // what RecordIsDrive gives
  int fastStop = 0;            // what RECORD_VVR_FastStopFlag gives
  bool failCard1 = false;      // JNX_FileMan_Init of "/mnt/mmc" gives null
  bool failCard2 = false;      // the same for "/mnt/mmc1"
  int captureResult = 0;       // what PVXBB_CaptureJpegCustom gives
};
VvrFileBehaviour& VvrFile();

std::vector<VvrEventStop> VvrEventStops();
std::vector<int> VvrFileErrorReports();
int VvrOverwriteStops();
int VvrDiskManagerRuns();  // starts, each matched by a stop
std::vector<VvrFileManInit> VvrFileManInits();
// The thumbnail requests (value, request) handed to the pipeline.
std::vector<std::pair<int, VvrJpegRequest>> VvrThumbRequests();
// The messages sent to the shared queue.
std::vector<IPC_MESSAGE> VvrSentMessages();

void VvrFileDoublesReset();

// Doubles of what the pipeline start takes from the layers beside it (the
// file layer's callbacks and handles, the card check, the stop callback, the
// control layer's error report, the HTTP and streaming start, the time-lapse
// request), for the tests that run the real pipeline layer over the real
// recorder library.
#pragma once

#include <string>
#include <vector>

#include "roadrec/record_net.h"
#include "roadrec/record_seams.h"

// The file-manager handles the doubles give (only their addresses count).
JNX_FILEMAN* VvrFakeFileMan(int card);

// How the doubles behave.
struct VvrStartBehaviour {
  bool secondCard = false;  // RECORD_VVR_FileMan_GetHandle(1) gives a handle
  int cardCheck = 0;        // what RECORD_VVR_SDStatusCheck gives
  // The name callbacks name files in the card's folders ("/mnt/mmc/Normal/
  // ..._FO_N.tmp", snapshots "/mnt/mmc/Ejpg/..._E.jpg"); the video done
  // callback renames ".tmp" to ".avi". Off: no names.
  bool nameFiles = false;
  int httpStart = 0;    // what RECORD_NET_HttpStart gives
  int streamStart = 0;  // what RECORD_NET_StreamStart gives
};
VvrStartBehaviour& VvrStart();

// What the doubles saw.
struct VvrFileNote {
  int kind = 0;
  int channel = 0;
  int bad = 0;
  std::string path;  // board path (after the rename)
  void* handle = nullptr;
  int fastStop = -1;  // the fast-stop flag when the callback ran
};
struct VvrHttpNote {
  RECORD_NET_HTTP_SETTINGS settings;
  std::string root;
};
std::vector<VvrFileNote> VvrNamed();
std::vector<VvrFileNote> VvrOpened();
std::vector<VvrFileNote> VvrDone();
std::vector<VvrFileNote> VvrSnapshots();
std::vector<int> VvrErrorReports();
std::vector<VvrHttpNote> VvrHttpStarts();
std::vector<void*> VvrStreamStarts();
int VvrCardChecks();
int VvrTimelapseRequests();

void VvrStartDoublesReset();

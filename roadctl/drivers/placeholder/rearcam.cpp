// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/rearcam.h"

#include "drivers/driver_trace.h"

namespace {
constexpr int kPeriodMs = 100;
}

CRearCam::CRearCam(int id, const char* name) : CDriver(id, name, "BB_DEBUG_REARCAM") {
  DrvTrace("CRearCam(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CRearCam::Init() { return StartThread<CRearCam>(kPeriodMs); }

void CRearCam::Pass() {}

int CRearCam::Power(bool on) {
  DrvTrace("CRearCam::Power(%s)", on ? "true" : "false");
  return 1;
}

int CRearCam::IsConnect(int) { return 0; }

int CRearCam::GetAllReady() { return 1; }

int CRearCam::GetDetectRearResolution(int) { return -1; }


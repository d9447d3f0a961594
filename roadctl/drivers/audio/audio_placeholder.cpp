// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/audio/audio.h"

#include "drivers/base/driver_trace.h"
#include "drivers/speaker/speaker.h"

namespace {
constexpr int kPeriodMs = 100;
}

CAudio::CAudio(int id, CSpeaker* speaker, const char* name) : CDriver(id, name, "BB_DEBUG_AUDIO") {
  DrvTrace("CAudio(%d, %s, %s)", id, name, DrvTraceName(speaker));
  PrintIdentity();
  Init();
}

int CAudio::Init() { return StartThread<CAudio>(kPeriodMs); }

void CAudio::Pass() {}

int CAudio::GetPlayID() { return -1; }

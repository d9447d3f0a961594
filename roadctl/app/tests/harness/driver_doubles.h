// Link-time doubles of the driver layer for the state-machine tests: every
// declared driver operation and every driver-manager function records its
// call in the call log (call_log.h) and returns its scripted result.
#pragma once

#include <string>

namespace ctltest {

// Points every named driver reference (but micomDrv and schedulerDrv, which
// this configuration never creates, and powerDrv, which the power functions
// create on first use) at a double.
void InstallDriverDoubles();
// Sets every reference to null, as before DeviceDrvInit.
void RemoveDriverDoubles();

// The text CGps::CyclopsDBVersion gives (at most 12 bytes used; "" after
// InstallDriverDoubles).
void SetCyclopsVersionText(const std::string& text);

}  // namespace ctltest

// Link-time doubles of the driver layer for the state-machine tests: every
// declared driver operation and every driver-manager function records its
// call in the call log (call_log.h) and returns its scripted result.
#pragma once

namespace ctltest {

// Points every named driver reference (but micomDrv and schedulerDrv, which
// this configuration never creates, and powerDrv, which the power functions
// create on first use) at a double.
void InstallDriverDoubles();
// Sets every reference to null, as before DeviceDrvInit.
void RemoveDriverDoubles();

}  // namespace ctltest

// Link-time doubles of the driver layer for the state-machine tests: every
// declared driver operation and every driver-manager function records its
// call in the call log (call_log.h) and returns its scripted result. Each
// driver's double is <name>/<name>_double.cpp; the manager's is here.
#pragma once

#include <ctime>
#include <string>

#include "common/records_roadrec.h"
#include "drivers/userdata/userdata.h"

namespace ctltest {

// Points every named driver reference (but micomDrv and schedulerDrv, which
// this configuration never creates, and powerDrv, which the power functions
// create on first use) at a double.
void InstallDriverDoubles();
// Sets every reference to null, as before DeviceDrvInit.
void RemoveDriverDoubles();

// What CGps::GetGPSInfoFloat gives (all 0 until set; each test runs in a
// process of its own).
struct GpsPosition {
  int state = 0;
  float latitude = 0, longitude = 0, speed = 0;
  int north = 0, east = 0;
};
void SetGpsPosition(const GpsPosition& position);
// The text CGps::CyclopsDBVersion gives (at most 12 bytes used; "" after
// InstallDriverDoubles).
void SetCyclopsVersionText(const std::string& text);
// What CSDcard::GetDiskSize copies (all 0 after InstallDriverDoubles).
void SetDiskSize(const SD_INFO& info);
// What CRtc::GetTime gives (2024-03-05 06:07:08, a Tuesday, after
// InstallDriverDoubles).
void SetRtcTime(const struct tm& time);
// The callback last given to CUserData::SetCallBack (null after
// InstallDriverDoubles).
UserDataCallback InstalledUserDataCallback();
// Forgets that callback (InstallDriverDoubles does).
void ClearUserDataCallback();

}  // namespace ctltest

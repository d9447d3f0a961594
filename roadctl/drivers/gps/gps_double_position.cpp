// The position getters of the CGps double, apart from the rest of it: a
// test that links the driver's own data side (gps_data.cpp) does not pull
// them from the doubles' archive.
#include <mutex>

#include "call_log.h"
#include "driver_doubles.h"
#include "drivers/gps/gps.h"

using ctltest::RecordCall;

namespace {

std::mutex g_lock;
ctltest::GpsPosition g_position;

}  // namespace

int CGps::GetGPSInfoFloat(float* lat, float* lon, float* speed, int* north, int* east) {
  ctltest::GpsPosition p;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    p = g_position;
  }
  if (lat) *lat = p.latitude;
  if (lon) *lon = p.longitude;
  if (speed) *speed = p.speed;
  if (north) *north = p.north;
  if (east) *east = p.east;
  return RecordCall(p.state, "CGps::GetGPSInfoFloat()");
}
int CGps::GpsSNR() const { return RecordCall(0, "CGps::GpsSNR()"); }

namespace ctltest {

void SetGpsPosition(const GpsPosition& position) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_position = position;
}

}  // namespace ctltest

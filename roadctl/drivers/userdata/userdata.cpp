// The user-data driver: every period while enabled one record from the
// battery, temperature, G-sensor, GPS and microphone drivers, handed to the
// callback on this thread.
#include "drivers/userdata/userdata.h"

#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "drivers/base/driver_trace.h"
#include "drivers/battery/battery.h"
#include "drivers/gps/gps.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/manager/device_drv.h"
#include "drivers/mic/mic.h"
#include "drivers/temp/temp.h"
#include "libqjutil/libqjutil.h"

namespace {

// The period until SetInfo gives a rate; it equals a rate of 1 per second.
constexpr int kStartPeriodMs = 1000;

// Tenths of a volt, truncated, kept inside the field (a negative or huge
// reading would not fit the cast).
uint16_t Tenths(float volts) {
  float v = volts * 10.0f;
  // Written as a negated comparison so that NaN, which compares false with everything, also gives
  // 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 65535.0f) return 65535;
  return static_cast<uint16_t>(v);
}

// A speed in km/h as its low 8 bits after truncation.
uint8_t SpeedByte(float kmh) {
  if (!(kmh > 0.0f)) return 0;
  // As a float this constant is 2 to the power 31, so every value that passes fits the int32_t
  // cast below.
  if (kmh >= 2147483647.0f) return 0xFF;
  // 300.7 km/h is truncated to 300 and stored as 44, which is 300 - 256.
  return static_cast<uint8_t>(static_cast<int32_t>(kmh) & 0xFF);
}

}  // namespace

void UserDataFill(const UserDataInputs& in, int nightVision, UserDataRecord* r) {
  // The caller reuses one record, so bytes that no line below sets must not keep old contents.
  memset(r, 0, sizeof(*r));
  r->reserved0 = 0;
  r->tag = 'R';
  uint8_t status = 0;
  r->sec = in.sec;
  r->usec = in.usec;
  // The low 8 bits are kept without limiting: -5 is stored as 0xFB and 300 as 0x2C, which reads
  // back as 44.
  r->temperature = static_cast<int8_t>(static_cast<uint8_t>(in.temperature & 0xFF));
  r->voltage = Tenths(in.voltage);
  r->lowVoltage = Tenths(in.lowLimit);
  if (in.accRaw > 0) status |= kUserDataAcc;
  if (in.dcRaw > 0) status |= kUserDataDc;
  // Only state 2 sets the bit, while the hemisphere letters below need just a state above 0. State
  // 1 therefore gives letters without the bit.
  if (in.gpsState == 2) status |= kUserDataGps;
  r->status = status;
  r->gX = in.gX;
  r->gY = in.gY;
  float z = in.gZ + 1.0f;
  // Z is shifted up by 1 g and limited at the top only: -1.0 becomes 0.0, and 1.4 becomes 2.4 and
  // then 2.0. X and Y are stored as read.
  r->gZ = z > 2.0f ? 2.0f : z;
  bool gps = in.gpsState > 0;
  r->latitude = in.latitude;
  r->longitude = in.longitude;
  r->northSouth = gps ? (in.north ? 'N' : 'S') : 0;
  r->eastWest = gps ? (in.east ? 'E' : 'W') : 0;
  r->latitudeWgs84 = in.latitudeWgs84;
  r->longitudeWgs84 = in.longitudeWgs84;
  r->satCount = in.satCount;
  r->snrMean = in.snrMean;
  r->snrMax = in.snrMax;
  UserDataSetSensitivity(r, in.sensitivity);
  r->speed = SpeedByte(in.speed);
  r->micMute = static_cast<uint8_t>(in.micMute & 0xFF);
  r->nightVision = nightVision > 0 ? 1 : 0;
}

void UserDataGather(UserDataInputs* in) {
  *in = UserDataInputs{};
  struct timeval tv {};
  Clock_GetTimeVal(&tv);
  in->sec = static_cast<uint32_t>(tv.tv_sec);
  in->usec = static_cast<uint32_t>(tv.tv_usec);
  // Driver pointers may be null here and below; the readings then keep the zeros set at the start.
  if (tempDrv) in->temperature = tempDrv->GetTemp();
  if (batteryDrv) {
    in->voltage = batteryDrv->GetVoltage();
    in->lowLimit = batteryDrv->GetLowLimitVoltage();
    in->accRaw = batteryDrv->GetAccStatusRaw();
    in->dcRaw = batteryDrv->GetDcStatusRaw();
  }
  if (gsensorDrv) gsensorDrv->GetGValueFloat(&in->gX, &in->gY, &in->gZ);
  if (gpsDrv) {
    in->gpsState = gpsDrv->GetGPSInfoFloat(&in->latitude, &in->longitude, &in->speed, &in->north, &in->east);
    gpsDrv->GetGPSInfoFloatWGS84(&in->latitudeWgs84, &in->longitudeWgs84);
    gpsDrv->GpsSNRInfo(&in->satCount, &in->snrMean, &in->snrMax);
    gpsDrv->GetGPSSensitivity(&in->sensitivity);
  }
  if (micDrv) in->micMute = micDrv->GetMute();
}

CUserData::CUserData(int id, const char* name) : CDriver(id, name, "BB_DEBUG_USERDATA") {
  DrvTrace("CUserData(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CUserData::Init() {
  memset(&record_, 0, sizeof(record_));
  periodMs_ = kStartPeriodMs;
  // The thread starts last, since its passes use the record and the period set above.
  return StartTimedThread<CUserData>(kStartPeriodMs);
}

int CUserData::Wait() {
  // The period is read once per wait, so a new rate takes effect with the next wait and not in the
  // middle of one.
  int ms = periodMs_.load();
  for (int i = 0; i < ms; ++i) {
    if (!isAlive()) return 0;
    usleep(1000);
  }
  return isAlive();
}

void CUserData::Pass() {
  UserDataInputs in;
  UserDataGather(&in);
  UserDataFill(in, nightVision_.load(), &record_);
  const UserDataRecord& r = record_;
  DrvDebug(3,
           "[UDATA] %d.%03dsec, %d volt, %03d`C, Status=%d, X:%1.3f, Y:%1.3f, Z:%1.3f, LAT:%3.5f, LON:%3.5f, SPD:%d, "
           "MIC:%d\n",
           static_cast<int>(r.sec), static_cast<int>(r.usec / 1000), r.voltage, r.temperature, r.status,
           static_cast<double>(r.gX), static_cast<double>(r.gY), static_cast<double>(r.gZ),
           static_cast<double>(r.latitude), static_cast<double>(r.longitude), r.speed, r.micMute);
  ++built_;
  // The pointer is loaded once, so a SetCallBack(nullptr) from another thread cannot clear it
  // between the test and the call.
  UserDataCallback callback = callback_.load();
  if (callback) callback(&record_, static_cast<int>(sizeof(record_)));
}

int CUserData::SetInfo(const OV_USERINFO* info) {
  if (!info) {
    DrvDebug(-1, "SetInfo - no settings\n");
    return 0;
  }
  // Also keeps the division below from dividing by zero.
  int rate = info->rate > 0 ? info->rate : 1;
  rate_ = rate;
  // Integer division shortens uneven periods: rate 3 gives 333 ms and rate 7 gives 142 ms.
  periodMs_ = 1000 / rate;
  nightVision_ = info->nightVision;
  DrvDebug(0, "SetInfo - rate:%d/%d, nightVision:%d\n", rate, periodMs_.load(), info->nightVision);
  return 1;
}

int CUserData::SetCallBack(UserDataCallback callback) {
  callback_ = callback;
  return 1;
}

int CUserData::Enable() { return CDriver::Enable(); }
int CUserData::Disable() { return CDriver::Disable(); }

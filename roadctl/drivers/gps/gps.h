// CGps: the GPS receiver and the camera alerts (id 3, "GPS Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

#include <time.h>

#include <cstdint>
#include <mutex>

#include "common/records_userdata.h"
#include "drivers/gps/gps_nmea.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/posts/post_records.h"

// Size of the camera database's version text.
constexpr int kCyclopsVersionSize = 12;

class CLog;
class CGsensor;

class CGps : public CDriver {
 public:
  CGps(int id, const char* name);
  ~CGps() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  // Receiver power: on, mode (2 drive, 3 park), option.
  int Power(int on, int mode, int option);
  int SetSpeedCamEnable(int on);
  int SetCyclopsEnable(int on);
  int SetLogDrv(CLog* log);
  int SetGSensorDrv(CGsensor* gsensor);
  // The camera database's version text into out (kCyclopsVersionSize bytes,
  // zeros when the database is not loaded). 1.
  int CyclopsDBVersion(char* out);

  // --- The data side (gps_data.cpp) ---
  // One read of the port: at most one sentence handled (RMC before GSA
  // before GSV). 1 when it held an RMC sentence, else 0.
  int GpsProcess(const char* data, int length);

  // State 0 none, 1 connected, 2 receiving.
  int GpsStatus() const { return state; }
  // 1 once an RMC sentence arrived since the last loss.
  int IsGPSValid() const { return rmcSeen; }
  // The state; the raw position (and the speed in state 2) when it is above 0.
  int GetGPSInfoFloat(float* lat, float* lon, float* speed);
  int GetGPSInfoFloat(float* lat, float* lon, float* speed, int* north, int* east);
  int GetGPSInfoFloatWGS84(float* lat, float* lon);
  int GetGPSInfoInt(int* lat, int* lon, int* speed);
  int GetGPSInfoInt(int* lat, int* lon, int* speed, int* north, int* east);
  int GetGPSIsNorth() const { return rmc.north; }
  int GetGPSIsEast() const { return rmc.east; }
  float GetGPSAngle() const { return rmc.course; }
  int GetCurrentSpeed() const { return rmc.speedKmhInt; }
  uint32_t GetMaxSpeed() const { return maxSpeed; }
  uint32_t SetMaxSpeed(uint32_t v);
  // Whole kilometres (one RMC a second: km/h x s / 3600).
  uint32_t GetRunningDistance() const { return distanceSum / 3600; }
  void SetRunningDistance(uint32_t v) { distanceSum += v; }
  void ClearRunningDistance() { distanceSum = 0; }
  // Mean SNR of the best five satellites; 0 in state 0.
  int GpsSNR() const;
  int GpsSNRInfo(int* count, int* mean, int* best) const;
  // The snapshot (zeros in state 0) with gpsStatus and ttff filled in.
  int GetGPSSensitivity(GPS_SENSITIVITY* out);
  int DisonnectTme() const { return connectTime; }
  int ReceiveTme() const { return receiveTime; }
  int ReceiveTmeGap();
  int GetGPSTime(struct tm* t);
  int ConvertRMCTime2TM(const GPS_GPRMC& record, struct tm* t);
  const GPS_GPRMC* GetGPSRMCInfo() const { return &rmc; }
  void SetGPSRMCInfo(const GPS_GPRMC& record) { rmc = record; }
  void ClearGPSInfo() { rmc = GPS_GPRMC{}; }
  int GetGPSSpeedType() const { return speedType; }
  void SetGPSSpeedType(int t) { speedType = t; }
  int SetLog(int flag);

  // The device side's state as the receiver thread keeps it.
  void SetStateForTest(int gpsState, int connect, int receive, int replay);
  // Rejected reads in the current run, and since creation.
  int RejectRun() const { return rejectRun; }
  int RejectTotal() const { return rejectTotal; }
  // What the last read gave: the sentence handled, or why it was rejected.
  enum Handled { kNone, kRmc, kGsa, kGsv };
  Handled LastHandled() const { return lastHandled; }
  NmeaReject LastReject() const { return lastReject; }

 private:
  // The receive and the work buffer, from the platform allocator.
  struct Buffers {
    Buffers()
        : rx(static_cast<char*>(bbMemAlloc(kGpsBufferSize))), work(static_cast<char*>(bbMemAlloc(kGpsBufferSize))) {}
    ~Buffers() {
      bbMemFree(rx);
      bbMemFree(work);
    }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
    char* rx;
    char* work;
  };

  // The framing and the handler of the one sentence in the work buffer,
  // under the data mutex. The sentence handled, or kNone and why not.
  Handled GPSParseData(const char* text, int length, NmeaReject* reject);
  void NmeaGPRMC(const GPS_MESG& mesg);
  void NmeaGPGSA(const GPS_MESG& mesg);
  void NmeaGPGSV(const GPS_MESG& mesg);
  void CalculateSNR();
  void ClearFixInSnapshot();
  // The speed-camera check of each RMC (a no-op until the camera alerts come).
  void SpeedCamCheck(const GPS_GPRMC& fix, int flag);
  // A read without a handled sentence: the reason when it is noise, or kNone.
  NmeaReject ClassifyOther(const char* text, int length);
  void LogReject(NmeaReject why, const char* text, int length);
  void LogAccepted();

  Buffers buffers;
  std::mutex dataLock;
  int32_t state = 0;
  int32_t rmcSeen = 0;
  int32_t receiving = 0;
  int32_t fixFlag = 0;
  int32_t fix3d = 0;
  uint32_t distanceSum = 0;
  uint32_t maxSpeed = 0;
  int32_t connectTime = 0;
  int32_t receiveTime = 0;
  int32_t simulation = 0;
  int32_t logOn = 0;
  int32_t speedType = 0;
  CLog* logDriver = nullptr;
  CGsensor* gsensorDriver = nullptr;
  GPS_GPRMC rmc{};
  GPS_SENSITIVITY sense{};
  GPS_GPGSV gsv{};
  int32_t rejectRun = 0;
  int32_t rejectTotal = 0;
  Handled lastHandled = kNone;
  NmeaReject lastReject = NmeaReject::kNone;
};

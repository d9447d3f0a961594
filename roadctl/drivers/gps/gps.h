// CGps: the GPS receiver and the camera alerts (id 3, "GPS Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"
#include "drivers/base/driver_replay.h"

#include <time.h>

#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/records_userdata.h"
#include "drivers/gps/gps_cyclops.h"
#include "drivers/gps/gps_nmea.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/posts/post_records.h"

// Size of the own camera lookup's version text.
constexpr int kSpeedCamVersionSize = 32;

class CLog;
class CGsensor;
struct BB_GPIO;

// The receiver's serial port, power line, power file and the recorded file
// that can replace it.
constexpr char kGpsPort[] = "/dev/ttyS4";
constexpr int kGpsPowerLine = 226;
constexpr char kGpsPowerFile[] = "/sys/devices/platform/qj_gpspwr/mode";
// Power modes of Power().
enum GpsPowerMode { GPS_POWER_MODE_OFF = 0, GPS_POWER_MODE_START = 1, GPS_POWER_MODE_DRIVE = 2, GPS_POWER_MODE_PARK = 3 };
// The park duty cycle: seconds on, and off (switched on again past this).
constexpr int kGpsParkOnSec = 600;
constexpr int kGpsParkOffSec = 2999;
// UBX CFG-NMEA (28 bytes) and CFG-RST (12 bytes, cold start).
extern const uint8_t kUbxCfgNmea[28];
extern const uint8_t kUbxCfgRst[12];

class CGps : public CDriver {
 public:
  CGps(int id, const char* name);
  ~CGps() override;
  int Init() override;
  // Stops the receiver and the replay thread, releases the camera engine
  // and the power line.
  int Exit() override;
  // One turn of the receiver loop, and the wait after it (the loop's own
  // timing: the waits are inside the turn).
  void Pass();
  int Wait() { return isAlive(); }

  // --- Power and commands (gps.cpp) ---
  // init > 0: the power line made anew (output, high); then the line and
  // the power file to power (1/0).
  int PowerControl(int init, int power);
  // Logical power and mode (0 off, 1 start-up, 2 drive, 3 park); the third
  // argument is ignored.
  int Power(int on, int mode, int option);
  int SetGPSAlwaysPowerOn(int flag);
  int GetGPSAlwaysPowerOn() const { return alwaysOn; }
  int GetGPSPowerOn() const { return powerOn; }
  // The park fields: mode, physical on-state in park (under the power mutex).
  int GetGPSPowerMode(int* parkOnOut);
  // Re-arms the clock post.
  void GPSTimeSyncClear();
  // Arms (a > 0) or disarms the one-shot moving event.
  void GpsActivateEnable(int a);
  // A cold start (UBX CFG-RST) on the receiver thread's next turn.
  void SetColdStart();
  // The replay of /mnt/mmc/.CONFIG/gps.log in place of the port. 1.
  int OpenGpsSimulationLog();
  int CloseGpsSimulationLog();
  int IsGpsSimulation() const { return replay.Active(); }
  // The own camera lookup, never started here: its settings stay 0. 1.
  int SetSpeedCamEnable(int on);
  int SetSpeedCamSetting(int run, int distance, int volume);
  // Zeros (kSpeedCamVersionSize bytes). 1.
  int SpeedCamDBVersion(char* out);
  // The camera engine's warnings: the enable flag (drive 1, park 0) and the
  // settings (only run and volume act). 1.
  int SetCyclopsEnable(int on);
  int SetCyclopsSetting(int run, int distance, int volume, int speed);
  int GetSpeedCamEnable() const { return speedCamEnable; }
  int GetCyclopsEnable() const { return cyclopsEnable; }
  // The prompt player of the warnings (the controller's AppPlayWavVolume).
  void SetCyclopsPlayer(CyclopsPlayFn play) { cyclops.SetPlayer(play); }
  int SetLogDrv(CLog* log);
  int SetGSensorDrv(CGsensor* gsensor);
  // The camera database's version text into out (kCyclopsVersionSize bytes,
  // zeros when the database is not loaded). 1.
  int CyclopsDBVersion(char* out);
  // Camera warnings reset since creation (losses and logical power-offs).
  int CyclopsResetCount() const { return cyclopsResets; }

  // --- Connection events (gps_events.cpp) ---
  // One read as the receiver thread and the replay hand it over: the data
  // side (GpsProcess), then the connection events and the moving event. As
  // GpsProcess.
  int GpsReadProcess(const char* data, int length);
  // One second without data: the loss after four.
  void GpsTimeoutProcess();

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
  // The camera engine's call points (gps_cyclops.cpp): set-up, release,
  // warnings reset, the check of each RMC while loaded, enabled and run.
  void CyclopsDBInit();
  void CyclopsDBRelease();
  void SetCyclopsReset();
  void SpeedCamCheck(const GPS_GPRMC& fix, int flag);
  // Connection events after a read, the moving event after every turn.
  void GpsConnectionEvents(const char* text, int length);
  void GpsActivateCheck();
  // The receiver loop's parts (gps.cpp).
  void OpenPort();
  // Waits up to ms for input: 1 input, 0 time-out, -1 a fault of the port.
  int WaitInput(int ms);
  void DrainInput(int ms);
  void LiveTurn();
  void OffTurn();
  void ParkDutyCycle();
  int SendTalporenGPSCommand(int fd);
  int SendColdStartCommand(int fd);
  int ApplyPower(int on, int mode);
  void ClearForPowerOff();
  static void SimulationMain(void* gps);
  void SimulationThread();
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
  int32_t logOn = 0;
  int32_t speedType = 0;
  CLog* logDriver = nullptr;
  CGsensor* gsensorDriver = nullptr;
  GPS_GPRMC rmc{};
  GPS_SENSITIVITY sense{};
  GPS_GPGSV gsv{};
  // The device side.
  std::mutex powerLock;
  int32_t noDataPolls = 0;
  int32_t noFixReads = 0;
  std::atomic<int32_t> timeSynced{0};
  std::atomic<int32_t> powerOn{0};
  std::atomic<int32_t> alwaysOn{0};
  int32_t parkMode = 0;
  int32_t parkOn = 0;
  int64_t parkStart = 0;
  std::atomic<int32_t> sendConfig{0};
  std::atomic<int32_t> coldStartRequest{0};
  std::atomic<int32_t> activateArmed{0};
  int32_t activatePosted = 0;
  struct timeval activateStart {};
  int32_t activateElapsed = 0;
  std::atomic<int32_t> speedCamEnable{0};
  std::atomic<int32_t> cyclopsEnable{0};
  std::atomic<int32_t> cyclopsResets{0};
  CyclopsAlerts cyclops;
  int portFd = -1;
  bool portTried = false;
  BB_GPIO* powerGpio = nullptr;
  DriverReplay replay{this};
  int32_t rejectRun = 0;
  int32_t rejectTotal = 0;
  Handled lastHandled = kNone;
  NmeaReject lastReject = NmeaReject::kNone;
};

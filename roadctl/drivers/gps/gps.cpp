// CGps, the device side: the receiver's power and park duty cycle, the
// receiver thread on its serial port, the two UBX commands and the replay
// of a recorded file in place of the port.
#include "drivers/gps/gps.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "common/log.h"
#include "drivers/base/driver_trace.h"
#include "drivers/base/event_banner.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/log/log.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

// CFG-NMEA: no filtering, NMEA 4.0, unlimited satellites, consider mode,
// extended satellite numbering, version 1.
const uint8_t kUbxCfgNmea[28] = {0xB5, 0x62, 0x06, 0x17, 0x14, 0x00, 0x00, 0x40, 0x00, 0x02,
                                 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x75, 0x50};
// CFG-RST: clear all battery-backed data, controlled software reset.
const uint8_t kUbxCfgRst[12] = {0xB5, 0x62, 0x06, 0x04, 0x04, 0x00, 0xFF, 0x87, 0x02, 0x00, 0x96, 0xF9};

namespace {

constexpr int kPollPeriodMs = 1000;
constexpr int kDrainMs = 100;
// Waits are cut into slices of this length so that a stop of the thread is noticed within about
// 100 ms, not after a full period.
constexpr int kPollSliceMs = 100;
constexpr int kReplayLine = 1024;
constexpr char kDashes[] = "----------------------------------------\n";

std::string ReplayPath() {
  std::string path = "/mnt/mmc";
  path += "/";
  path += ".CONFIG";
  path += "/";
  path += "gps.log";
  return path;
}

int64_t MonoSec() { return Clock_GetSystemElapseSEC(); }

// The own camera lookup's lines.
constexpr bb::LogModule kSpeedCamLog("[SPEEDCAM] ", "BB_DEBUG_SPEEDCAM");

}  // namespace

// Init runs from here, after the buffers are cleared and the times set, because it starts the
// thread that uses them.
CGps::CGps(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GPS") {
  DrvTrace("CGps(%d, %s)", id, name);
  PrintIdentity();
  if (buffers.rx) memset(buffers.rx, 0, kGpsBufferSize);
  if (buffers.work) memset(buffers.work, 0, kGpsBufferSize);
  // Until the first connect event the time to fix counts from start-up.
  connectTime = receiveTime = static_cast<int32_t>(Clock_GetSystemTime());
  Init();
}

CGps::~CGps() {
  Destroy();
  // A driver whose thread never started still holds its line.
  if (powerGpio) {
    bbGpioDeinit(powerGpio);
    powerGpio = nullptr;
  }
  if (portFd >= 0) {
    close(portFd);
    portFd = -1;
  }
}

int CGps::Init() {
  // The line has to be made before ApplyPower, which passes init 0 and only sets an existing line.
  // Power is applied before the thread starts, so its first turn already finds powerOn set. The
  // result is that of the thread start alone; a camera database that fails to load does not change
  // it.
  PowerControl(1, 1);
  ApplyPower(1, GPS_POWER_MODE_START);
  int ok = StartTimedThread<CGps>(kPollPeriodMs, true);
  CyclopsDBInit();
  return ok;
}

int CGps::Exit() {
  // Both threads are ended before the database, port and power line they use are released.
  CDriver::Exit();
  CloseGpsSimulationLog();
  CyclopsDBRelease();
  if (portFd >= 0) {
    close(portFd);
    portFd = -1;
  }
  if (powerGpio) {
    bbGpioDeinit(powerGpio);
    powerGpio = nullptr;
  }
  return 1;
}

// --- Power ---

int CGps::PowerControl(int init, int power) {
  if (init > 0) {
    if (powerGpio) bbGpioDeinit(powerGpio);
    powerGpio = bbGpioInit(kGpsPowerLine);
    if (powerGpio) bbGpioDirection(powerGpio, 1, 1);
  }
  if (powerGpio) bbGpioSetValue(powerGpio, power ? 1 : 0);
  // The result reports the power file alone: without a GPIO line the call can still give 1, and a
  // failed write gives 0.
  if (BoardWriteText(kGpsPowerFile, power ? "1" : "0") != 1) {
    DrvDebug(-1, "PMIC GPS Power: Could not open file(%s)\n", kGpsPowerFile);
    return 0;
  }
  return 1;
}

int CGps::Power(int on, int mode, int option) {
  DrvTrace("CGps::Power(%d, %d, %d)", on, mode, option);
  return ApplyPower(on, mode);
}

// Keeps two states apart: powerOn is the logical power that Pass follows, parkOn the physical
// supply. Power(0, GPS_POWER_MODE_PARK, 0) without the always-on flag gives powerOn 0 but parkOn
// 1, so the receiver starts park supplied while its thread already takes the off turns.
int CGps::ApplyPower(int on, int mode) {
  int want = on > 0 ? 1 : 0;
  // The always-on flag overrides a request for off. In park it also keeps Pass on LiveTurn, so the
  // duty cycle, which runs from OffTurn, does not cut the supply.
  if (alwaysOn > 0) {
    if (!powerOn) sendConfig = 1;
    want = 1;
  } else if (!powerOn && want) {
    // Only the change from off to on queues the NMEA configuration; a repeated power-on does not
    // send it again.
    sendConfig = 1;
  }
  powerOn = want;
  int supply;
  {
    // The supply is switched under the same lock as the park fields, so ParkDutyCycle on the
    // receiver thread cannot switch it in between.
    std::lock_guard<std::mutex> lock(powerLock);
    parkMode = mode;
    parkStart = MonoSec();
    parkOn = mode == GPS_POWER_MODE_PARK ? 1 : want;
    if (mode == GPS_POWER_MODE_PARK) DrvDebug(0, "GPS_POWER_MODE_PARK : %d, time:%ld\n", parkOn, static_cast<long>(parkStart));
    supply = parkOn;
    if (supply) {
      DrvDebug(0, "<<<<< GPS POWER(Enable) ON >>>>>\n");
    } else {
      DrvDebug(0, "<<<<< GPS POWER(Enable) OFF >>>>>\n");
    }
    PowerControl(0, supply);
  }
  {
    std::lock_guard<std::mutex> lock(dataLock);
    sense = GPS_SENSITIVITY{};
  }
  if (!want) {
    distanceSum = 0;
    maxSpeed = 0;
  }
  return 1;
}

int CGps::SetGPSAlwaysPowerOn(int flag) {
  // Only stored here: the supply does not change until the next Power call reads it.
  alwaysOn = flag;
  DrvDebug(0, "GPS Always Power ON(%d)\n", flag);
  return 1;
}

int CGps::GetGPSPowerMode(int* parkOnOut) {
  std::lock_guard<std::mutex> lock(powerLock);
  if (parkOnOut) *parkOnOut = parkOn;
  return parkMode;
}

void CGps::GPSTimeSyncClear() { timeSynced = 0; }

void CGps::GpsActivateEnable(int a) {
  activateArmed = a > 0 ? 1 : 0;
  activatePosted = 0;
  activateStart = {};
  activateElapsed = 0;
}

void CGps::SetColdStart() {
  DrvDebug(0, "SetColdStart\n");
  // Leaves the write to LiveTurn. A request made while the power is logically off stays pending
  // until the next live turn.
  coldStartRequest = 1;
}

// The own lookup is never started in this configuration: whatever it is
// given, its settings stay 0.
int CGps::SetSpeedCamEnable(int on) {
  DrvTrace("CGps::SetSpeedCamEnable(%d)", on);
  speedCamEnable = 0;
  kSpeedCamLog.Print(0, kDashes);
  kSpeedCamLog.Print(0, "Enable Init:%d, Set:%d\n", 0, on);
  kSpeedCamLog.Print(0, kDashes);
  return 1;
}

int CGps::SetSpeedCamSetting(int run, int distance, int volume) {
  kSpeedCamLog.Print(0, "RUN : %d, DISTANCE : %d, VOLUME : %d\n", run, distance, volume);
  return 1;
}

int CGps::SpeedCamDBVersion(char* out) {
  if (out) memset(out, 0, kSpeedCamVersionSize);
  return 1;
}

int CGps::SetCyclopsEnable(int on) {
  DrvTrace("CGps::SetCyclopsEnable(%d)", on);
  cyclops.LogEnable(on);
  cyclopsEnable = on;
  return 1;
}

int CGps::SetCyclopsSetting(int run, int distance, int volume, int speed) {
  cyclops.SetSetting(run, distance, volume, speed);
  return 1;
}

int CGps::SetLogDrv(CLog* log) {
  DrvTrace("CGps::SetLogDrv(%s)", DrvTraceName(log));
  logDriver = log;
  return 1;
}

int CGps::SetGSensorDrv(CGsensor* gsensor) {
  DrvTrace("CGps::SetGSensorDrv(%s)", DrvTraceName(gsensor));
  gsensorDriver = gsensor;
  return 1;
}

int CGps::CyclopsDBVersion(char* out) {
  cyclops.Version(out);
  return 1;
}

// --- The receiver thread ---

void CGps::OpenPort() {
  // Set before the attempt, so Pass does not retry a failed open; with portFd at -1 WaitInput then
  // sleeps its time away instead of polling.
  portTried = true;
  portFd = BoardOpen(kGpsPort, O_RDWR | O_NOCTTY);
  if (portFd < 0) {
    DrvDebug(-1, "device open failed. (%s)\n", kGpsPort);
  } else {
    // The line settings are the platform's; they are only read.
    struct termios tio;
    if (tcgetattr(portFd, &tio) != 0) DrvDebug(2, "tcgetattr(%s): %s\n", kGpsPort, strerror(errno));
  }
  std::lock_guard<std::mutex> lock(dataLock);
  rmc = GPS_GPRMC{};
  gsv = GPS_GPGSV{};
  state = 0;
  receiving = fixFlag = fix3d = rmcSeen = 0;
  memset(buffers.rx, 0, kGpsBufferSize);
  memset(buffers.work, 0, kGpsBufferSize);
}

int CGps::WaitInput(int ms) {
  // A wait of 1000 ms is ten slices. A slice cut short by a signal still counts as a whole one, so
  // the wait can end early. A stopping thread gives 0 just like a time-out, so a caller that must
  // tell them apart checks isAlive.
  for (int waited = 0; waited < ms; waited += kPollSliceMs) {
    if (!isAlive()) return 0;
    int slice = ms - waited < kPollSliceMs ? ms - waited : kPollSliceMs;
    if (portFd < 0) {
      if (!Sleep(slice)) return 0;
      continue;
    }
    struct pollfd p = {portFd, POLLIN, 0};
    int r = poll(&p, 1, slice);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) continue;
    // Input is tested before the fault flags, so data that arrives together with a hang-up is
    // still read; a fault without input gives -1.
    if (p.revents & POLLIN) return 1;
    return -1;
  }
  return 0;
}

void CGps::DrainInput(int ms) {
  if (WaitInput(ms) != 1) return;
  char drop[256];
  ssize_t n = read(portFd, drop, sizeof(drop));
  (void)n;
}

void CGps::Pass() {
  if (!portTried) OpenPort();
  // Being disabled goes before both power states: during a replay the port is only drained, and
  // neither the park duty cycle nor the power-off clearing runs.
  if (!IsEnable()) {
    DrainInput(kDrainMs);
    Sleep(kPollPeriodMs);
  } else if (powerOn) {
    LiveTurn();
  } else {
    OffTurn();
  }
}

void CGps::LiveTurn() {
  int r = WaitInput(kPollPeriodMs);
  // WaitInput also gives 0 on a stop; without this check, stopping would count as a silent second.
  if (!isAlive()) return;
  if (r > 0) {
    memset(buffers.rx, 0, kGpsBufferSize);
    ssize_t n = read(portFd, buffers.rx, kGpsReadMax);
    if (n < 0) {
      // The line went away (EIO from a hung-up terminal): wait the period
      // instead of spinning; the second counts as silent.
      DrvDebug(-1, "gps data read failed.\n");
      Sleep(kPollPeriodMs);
      GpsTimeoutProcess();
    } else if (n == 0) {
      DrvDebug(-1, "gps data read length is 0.\n");
      Sleep(kPollPeriodMs);
      GpsTimeoutProcess();
    } else {
      noDataPolls = 0;
      GpsReadProcess(buffers.rx, static_cast<int>(n));
    }
  } else if (r < 0) {
    DrvDebug(-1, "gps event error.\n");
    Sleep(kPollPeriodMs);
    GpsTimeoutProcess();
  } else {
    GpsTimeoutProcess();
  }
  // Looked at after the read, so state reflects this turn's data. Without a connected receiver the
  // request is dropped, not kept for later.
  if (coldStartRequest) {
    if (state >= 1) {
      SendColdStartCommand(portFd);
    } else {
      DrvDebug(-1, "Cold Start CMD Error. GPS is not connected\n");
    }
    coldStartRequest = 0;
  }
  // The configuration stays queued until the receiver has been heard, which is when state reaches
  // 1.
  if (state >= 1 && sendConfig) SendTalporenGPSCommand(portFd);
}

void CGps::ClearForPowerOff() {
  int was = state;
  connectTime = static_cast<int32_t>(Clock_GetSystemTime());
  {
    std::lock_guard<std::mutex> lock(dataLock);
    state = 0;
    receiving = fixFlag = fix3d = rmcSeen = 0;
    rmc = GPS_GPRMC{};
  }
  noDataPolls = noFixReads = 0;
  timeSynced = 0;
  SetCyclopsReset();
  // Only the progress of the moving event starts over; activateArmed keeps its value.
  activatePosted = 0;
  activateStart = {};
  activateElapsed = 0;
  DrvEventBanner(this, "[EVENT] GPS Disconnect(Power Off). %d %d\t\t", was, noDataPolls);
  AppUiCommand(APP_MSG_ID_UI_GPS_POWEROFF);
}

void CGps::OffTurn() {
  // ClearForPowerOff sets state to 0, so the banner and the UI message come once per power-off.
  // The drained bytes are not parsed, so state stays 0 even while park has the receiver supplied.
  if (state != 0) ClearForPowerOff();
  DrainInput(kDrainMs);
  ParkDutyCycle();
}

// Runs on each off turn and switches when a phase has lasted long enough. With whole seconds, on
// ends at a difference of 600, and off, tested with a strict comparison against 2999, ends at
// 3000: a cycle of 3600 seconds.
void CGps::ParkDutyCycle() {
  std::lock_guard<std::mutex> lock(powerLock);
  if (parkMode != GPS_POWER_MODE_PARK) return;
  int64_t now = MonoSec();
  // A clock that went backwards restarts the current phase without switching the supply.
  if (now < parkStart) {
    DrvDebug(0, parkOn ? "GPS_POWER_MODE_PARK ON time is rollover : %ld\n"
                       : "GPS_POWER_MODE_PARK OFF time is rollover : %ld\n",
             static_cast<long>(now));
    parkStart = now;
  } else if (parkOn && now - parkStart >= kGpsParkOnSec) {
    DrvDebug(0, "GPS_POWER_MODE_PARK ON to OFF : %ld\n", static_cast<long>(now));
    parkOn = 0;
    parkStart = now;
    PowerControl(0, 0);
  } else if (!parkOn && now - parkStart > kGpsParkOffSec) {
    DrvDebug(0, "GPS_POWER_MODE_PARK OFF to ON : %ld\n", static_cast<long>(now));
    parkOn = 1;
    parkStart = now;
    PowerControl(0, 1);
  }
}

int CGps::SendTalporenGPSCommand(int fd) {
  // A missing port is turned into -1, so it shares the failure path with write errors and short
  // writes.
  ssize_t n = fd >= 0 ? write(fd, kUbxCfgNmea, sizeof(kUbxCfgNmea)) : -1;
  if (n == static_cast<ssize_t>(sizeof(kUbxCfgNmea))) {
    DrvDebug(0, "KALDO GPS TALPOREN send OK:%d\n", static_cast<int>(n));
  } else {
    DrvDebug(-1, "KALDO GPS TALPOREN send fail :%d\n", static_cast<int>(n));
  }
  // Not repeated until the next power-on, whatever the write gave.
  sendConfig = 0;
  return n == static_cast<ssize_t>(sizeof(kUbxCfgNmea)) ? 1 : 0;
}

int CGps::SendColdStartCommand(int fd) {
  ssize_t n = fd >= 0 ? write(fd, kUbxCfgRst, sizeof(kUbxCfgRst)) : -1;
  if (n == static_cast<ssize_t>(sizeof(kUbxCfgRst))) {
    DrvDebug(0, "Cold Start CMD send OK:%d\n", static_cast<int>(n));
    return 1;
  }
  DrvDebug(-1, "Cold Start CMD send FAIL:%d\n", static_cast<int>(n));
  return 0;
}

// --- The replay ---

int CGps::OpenGpsSimulationLog() { return replay.Open(ReplayPath(), &CGps::SimulationMain); }

int CGps::CloseGpsSimulationLog() { return replay.Close(); }

void CGps::SimulationMain(void* gps) { static_cast<CGps*>(gps)->SimulationThread(); }

void CGps::SimulationThread() {
  if (!replay.OpenFile()) return;
  // The replay feeds alone: the live thread only drains its port.
  __atomic_store_n(&enable, 0, __ATOMIC_RELEASE);
  char line[kReplayLine];
  while (replay.Running()) {
    // No line is taken while the power is off, so the recording goes on where it stopped;
    // meanwhile each second counts as silent.
    if (!powerOn) {
      GpsTimeoutProcess();
      replay.Sleep(kPollPeriodMs);
      continue;
    }
    if (!replay.NextLine(line, sizeof(line))) break;
    int length = static_cast<int>(strlen(line));
    if (length < 3) continue;
    noDataPolls = 0;
    int rmcLine = GpsReadProcess(line, length);
    // An RMC sentence ends one second of the recording, so the long pause follows it alone. One
    // RMC and five other lines take about 1.05 seconds.
    replay.Sleep(rmcLine ? kPollPeriodMs : 10);
  }
  replay.End();
}

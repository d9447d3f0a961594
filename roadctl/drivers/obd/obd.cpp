// CObd, the device side: the commands, the adapter thread on its serial
// port (bring-up steps, retries) and the replay of a recorded file.
#include "drivers/obd/obd.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "board/board_file.h"
#include "board/board_serial.h"
#include "drivers/log/log.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/libqjutil.h"

namespace {

// Shared by several waits: the thread's period, one read's window, the idle sleep, the silence
// allowed before connecting, and the gap between replayed lines.
constexpr int kPeriodMs = 1000;
// ReadLine looks at the thread's state between slices, so a stop or a disable is noticed after
// about 100 ms instead of a full period.
constexpr int kPollSliceMs = 100;
constexpr int kStopRetries = 2;
constexpr int64_t kCommandRetryMs = 2000;
// The park-off time sent when the setting has none: 30 days.
constexpr int kNoParkOffSec = 2592000;
// SendBroadcasting joins these in table order into "OBD+SBR+BMC<SPD,RPM,...,SBK". The table needs
// kObdFieldCount names: a shorter one would leave null pointers for it to append.
const char* const kFields[kObdFieldCount] = {"SPD", "RPM", "BAT", "TDK", "ACP", "FBK",
                                             "RLL", "LLL", "SWA", "GEP", "SBK"};

std::string ReplayPath() {
  std::string path = "/mnt/mmc";
  path += "/";
  path += ".CONFIG";
  path += "/";
  path += "obd.log";
  return path;
}

int64_t NowMs() { return Clock_GetSystemElapseMSEC(); }

}  // namespace

CObd::CObd(int id, const char* name) : CDriver(id, name, "BB_DEBUG_OBD") {
  PrintIdentity();
  Init();
}

CObd::~CObd() {
  // Destroy comes before ClosePort because the adapter thread reads and writes portFd; the replay
  // is closed as well while the members it works on still exist.
  Destroy();
  CloseOBDSimulationLog();
  ClosePort();
}

int CObd::Init() { return StartTimedThread<CObd>(kPeriodMs, true); }

int CObd::Exit() {
  // Read before CDriver::Exit, so that the closing line is logged only if the thread was alive
  // when the exit began.
  bool wasAlive = isAlive();
  CDriver::Exit();
  CloseOBDSimulationLog();
  // The stop command needs the open port, so it goes out just before ClosePort.
  if (portFd >= 0) SendStop(portFd);
  ClosePort();
  if (wasAlive) DrvDebug(0, "end Thread\n");
  return 1;
}

// --- Commands ---

int CObd::SendCmd(int fd, const char* text) {
  // Null text sends a bare CR LF.
  std::string line = text ? text : "";
  // A text that already ends in CR LF gets no second one.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  line += "\r\n";
  // A negative fd skips the write and is logged as a failed send with -1.
  ssize_t n = fd >= 0 ? write(fd, line.data(), line.size()) : -1;
  std::string shown = line.substr(0, line.size() - 2);
  // A partly written line counts as failed too; the rest is not sent after it.
  if (n == static_cast<ssize_t>(line.size())) {
    DrvDebug(1, "Send OK(%d):%s\n", static_cast<int>(n), shown.c_str());
    return 1;
  }
  DrvDebug(-1, "Send Fail(%d):%s\n", static_cast<int>(n), shown.c_str());
  return 0;
}

int CObd::SendStop(int fd) { return SendCmd(fd, "OBD+SBR+BRP<0"); }
int CObd::SendVersion(int fd) { return SendCmd(fd, "OBD+INF+VER?"); }
int CObd::SendBattery(int fd) { return SendCmd(fd, "OBD+SRR+BAT?"); }
int CObd::SendStart(int fd) { return SendCmd(fd, "OBD+SBR+BRT<1000"); }

// With enable set, 11800 mV and 3600 s give "OBD+INF+PWR<ENB,11800,3600"; a time of 0 or less puts
// 2592000 in the last place. Text longer than size is cut, and a null buffer or a size of 0 or
// less writes nothing.
void CObd::PowerCommandText(int enable, int lowMv, int parkOffSec, char* out, int size) {
  if (!out || size <= 0) return;
  if (!enable) {
    snprintf(out, static_cast<size_t>(size), "OBD+INF+PWR<DIS,*,*");
    return;
  }
  snprintf(out, static_cast<size_t>(size), "OBD+INF+PWR<ENB,%d,%d", lowMv, parkOffSec > 0 ? parkOffSec : kNoParkOffSec);
}

int CObd::SendPower(int fd, int enable) {
  // Volts become whole millivolts by rounding, so a float slightly below 11800 is not cut to
  // 11799.
  int lowMv = static_cast<int>(std::lround(GetLowBatteryVoltageValue(voltageType.load()) * 1000.0f));
  // Milliseconds to whole seconds; a setting under 1000 ms becomes 0 and so takes the 30 day value
  // in PowerCommandText.
  int parkOffSec = GetParkOffTimeValue() / 1000;
  char text[64];
  PowerCommandText(enable, lowMv, parkOffSec, text, sizeof(text));
  return SendCmd(fd, text);
}

const char* CObd::GetOBDCmd(int i) { return i >= 0 && i < kObdFieldCount ? kFields[i] : ""; }

int CObd::SendBroadcasting(int fd) {
  std::string text = "OBD+SBR+BMC<";
  for (int i = 0; i < kObdFieldCount; ++i) text += std::string(i ? "," : "") + GetOBDCmd(i);
  return SendCmd(fd, text.c_str());
}

int CObd::SendStepCmd(int fd, int s) {
  switch (s) {
    case OBD_STEP_STOP: return SendStop(fd);
    case OBD_STEP_VERSION: return SendVersion(fd);
    case OBD_STEP_BATTERY: return SendBattery(fd);
    case OBD_STEP_POWER: return SendPower(fd);
    case OBD_STEP_BROADCAST: return SendBroadcasting(fd);
    case OBD_STEP_START: return SendStart(fd);
    // Measuring has no command of its own, so this 0 does not mean a failed send.
    case OBD_STEP_MEASURE: return 0;
    default: DrvDebug(-1, "OBD Step error(%d).\n", s); return 0;
  }
}

// --- State ---

int CObd::GetOBDDisplayInfo(OBD_DIS_INFO* out) {
  // Until ready is positive the caller gets a zeroed record and 0, so old values are not shown as
  // live ones.
  if (!out) return 0;
  std::lock_guard<std::mutex> lock(dataLock);
  *out = ready.load() > 0 ? info : OBD_DIS_INFO{};
  return ready.load() > 0 ? 1 : 0;
}

void CObd::SetVoltageType(int type) {
  // Takes effect when SendPower next builds its command; nothing is sent from here.
  voltageType.store(type);
  DrvDebug(0, "Set OBD System Voltage Type:%d\n", type);
}

void CObd::DataClear() {
  std::lock_guard<std::mutex> lock(dataLock);
  info = OBD_DIS_INFO{};
}

int CObd::SetLog(int flag) {
  logOn.store(flag);
  return 1;
}

int CObd::SetLogDrv(CLog* log) {
  // Only the pointer is kept, so the caller's log object has to stay valid while it is set.
  logDriver = log;
  return 1;
}

void CObd::SetDriveInfoSpeed(int speed) {
  std::lock_guard<std::mutex> lock(dataLock);
  if (speed < minSpeed || !driveSeen) minSpeed = speed;
  if (speed > maxSpeed || !driveSeen) maxSpeed = speed;
  driveSeen = true;
}

void CObd::SetDriveInfoRpm(int rpm) {
  std::lock_guard<std::mutex> lock(dataLock);
  if (rpm < minRpm || !driveSeen) minRpm = rpm;
  if (rpm > maxRpm || !driveSeen) maxRpm = rpm;
  driveSeen = true;
}

void CObd::SetDriveInfoDistance(int km) {
  std::lock_guard<std::mutex> lock(dataLock);
  driveDistance = km;
}

void CObd::GetDriveInfo(int* minS, int* maxS, int* minR, int* maxR, int* distance) {
  // One lock covers all five values, so they belong to the same moment; a null pointer skips its
  // value.
  std::lock_guard<std::mutex> lock(dataLock);
  if (minS) *minS = minSpeed;
  if (maxS) *maxS = maxSpeed;
  if (minR) *minR = minRpm;
  if (maxR) *maxR = maxRpm;
  if (distance) *distance = driveDistance;
}

// --- The adapter thread ---

void CObd::OpenPort() {
  // Set before the open, so a failed open is not tried again by Pass.
  portTried = true;
  portFd = BoardOpen(kObdPort, O_RDWR | O_NOCTTY);
  if (portFd < 0) {
    DrvDebug(-1, "device open failed. (%s)\n", kObdPort);
    portFailed = true;
    return;
  }
  struct termios tio {};
  // The struct starts zeroed, so what is not named here is off, echo included; with echo on, the
  // adapter would get its own lines back.
  tio.c_cflag = B115200 | CS8 | CLOCAL | CREAD;
  tio.c_iflag = IGNPAR;
  tio.c_oflag = 0;
  // ReadLine depends on canonical mode, in which a read returns at most one line.
  tio.c_lflag = ICANON;
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  if (BoardSerialSetAttr(portFd, kObdPort, tio) != 1) DrvDebug(-1, "%s settings refused (%s)\n", kObdPort, strerror(errno));
  // Drops input from before this open, so that an old line is not taken for the answer to the stop
  // command below.
  tcflush(portFd, TCIFLUSH);
  DrvDebug(0, "start Thread\n");
  SendStop(portFd);
  // Starts the silence clock that CheckSilence measures from.
  replyMs = NowMs();
}

void CObd::ClosePort() {
  if (portFd >= 0) close(portFd);
  portFd = -1;
}

// Returns 1 with a line in rx, 0 when none came or the thread is stopped or disabled, and -1 on a
// port error. For 1000 ms it makes up to ten polls of 100 ms; an interrupted poll uses up its
// slice.
int CObd::ReadLine(int ms) {
  for (int waited = 0; waited < ms; waited += kPollSliceMs) {
    if (!isAlive() || !IsEnable()) return 0;
    struct pollfd p = {portFd, POLLIN, 0};
    int r = poll(&p, 1, kPollSliceMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) continue;
    // A hang-up or error reported without data counts as a failure, not as silence.
    if (!(p.revents & POLLIN)) return -1;
    // Canonical mode: one line a read, CR LF included; a longer one is cut.
    ssize_t n = read(portFd, rx, sizeof(rx) - 1);
    if (n <= 0) return -1;
    rx[n] = '\0';
    return 1;
  }
  return 0;
}

void CObd::Pass() {
  if (!portTried) {
    OpenPort();
    // Without its port the thread ends (Wait).
    if (portFd < 0) return;
  }
  // A running replay clears enable, which parks the live thread here.
  if (portFd < 0 || !IsEnable()) {
    Sleep(kPeriodMs);
    return;
  }
  int r = ReadLine(kPeriodMs);
  if (r > 0) {
    replyMs = NowMs();
    HandleLine();
  } else if (r < 0) {
    DrvDebug(-1, "gps data read failed.\n");
    Sleep(kPeriodMs);
  }
  // Asked again because ReadLine also returns 0 on a stop or a disable, which must not count as
  // the adapter's silence.
  if (isAlive() && IsEnable()) CheckSilence();
}

// A line whose parse result equals the current step confirms that step. Any other line leaves the
// step alone, and the step's command is sent again, except in the measure step, which sends
// nothing.
void CObd::HandleLine() {
  int result = ParseOBDPacket(rx);
  int s = step.load();
  if (result == s) {
    // This also works after "NO OBD": CheckSilence leaves step as it is, so an adapter that
    // answers the stop command late still connects.
    if (s == OBD_STEP_STOP) {
      connect.store(1);
      retries = 0;
      DrvDebug(0, "OBD Connect\n");
      step.store(OBD_STEP_VERSION);
    } else if (s >= OBD_STEP_VERSION && s <= OBD_STEP_START) {
      step.store(s + 2);
    } else if (s == OBD_STEP_MEASURE && ready.load() != 1) {
      ready.store(1);
      DrvDebug(0, "OBD Ready\n");
    }
  }
  SendStepCmd(portFd, step.load());
}

// Before a connection, each silent second spends one retry. The first stop command goes out at 0
// s, the retries at about 1 s and 2 s, and at about 3 s both states become -1. From then on
// neither branch applies, and nothing is sent until a line arrives.
void CObd::CheckSilence() {
  int64_t quiet = NowMs() - replyMs;
  if (connect.load() == 0) {
    if (quiet < kPeriodMs) return;
    if (retries < kStopRetries) {
      ++retries;
      DrvDebug(0, "----->>>>> OBD Not response. retry(%d)\n", retries);
      SendStop(portFd);
      replyMs = NowMs();
      return;
    }
    DataClear();
    connect.store(-1);
    ready.store(-1);
    DrvDebug(0, "NO OBD\n");
    return;
  }
  // These retries have no limit: the current command is repeated about every 2 s until a line
  // comes. In the measure step silence triggers nothing.
  if (connect.load() == 1 && step.load() < OBD_STEP_MEASURE && quiet >= kCommandRetryMs) {
    DrvDebug(0, "----->>>>> OBD Not command response. retry\n");
    SendStepCmd(portFd, step.load());
    replyMs = NowMs();
  }
}

// --- The replay ---

int CObd::OpenOBDSimulationLog() { return replay.Open(ReplayPath(), &CObd::SimulationMain); }

int CObd::CloseOBDSimulationLog() { return replay.Close(); }

void CObd::SimulationMain(void* obd) { static_cast<CObd*>(obd)->SimulationThread(); }

void CObd::SimulationThread() {
  // Without a file the function leaves before enable is cleared, so the live thread carries on.
  if (!replay.OpenFile()) return;
  // The replay feeds alone: the live thread only sleeps.
  __atomic_store_n(&enable, 0, __ATOMIC_RELEASE);
  // No adapter answers during a replay, so the states are set by hand; GetOBDDisplayInfo hands out
  // data only while ready is positive.
  connect.store(1);
  ready.store(1);
  char line[kObdLineSize];
  while (replay.Running()) {
    // One byte is held back because the line feed change below makes a line longer: "SPD\n" has 4
    // characters, "SPD\r\n" has 5.
    if (!replay.NextLine(line, sizeof(line) - 1)) break;
    size_t length = strlen(line);
    // Skips blank lines without the one second wait, and keeps the length - 2 index below valid.
    if (length < 3) continue;
    // A file written with plain line feeds reads as the adapter's lines.
    if (line[length - 1] == '\n' && line[length - 2] != '\r') {
      line[length - 1] = '\r';
      line[length] = '\n';
      line[length + 1] = '\0';
    }
    // The parse happens inside this log call's arguments, so removing the log line would also stop
    // the replay from feeding data.
    DrvDebug(0, "OBD Simulation step:%d\n", ParseOBDPacket(line));
    replay.Sleep(kPeriodMs);
  }
  replay.End();
}

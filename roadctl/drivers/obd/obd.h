// CObd: the external OBD adapter on "/dev/ttyAMA1" (never created in this
// configuration). A line protocol: each command "HEAD<ARGS" or "HEAD?" ends
// in CR LF and is answered "HEAD=VALUE\r\n"; once broadcasting runs, one
// measurement line "OBD+SBR+MES=v1,...,v11\r\n" a second.
#pragma once

#include "drivers/base/driver.h"
#include "drivers/base/driver_replay.h"

#include <stdint.h>

#include <atomic>
#include <mutex>

class CLog;

constexpr char kObdPort[] = "/dev/ttyAMA1";
// The line buffer: a longer line is cut.
constexpr int kObdLineSize = 1024;
// Fields of the broadcast list, in the order of a measurement line.
constexpr int kObdFieldCount = 11;

// The bring-up steps (a reply's result equal to the step moves it on) and
// the parse results.
enum ObdStep {
  OBD_STEP_STOP = 0,
  OBD_STEP_STOP_FAIL = 1,
  OBD_STEP_VERSION = 2,
  OBD_STEP_BATTERY = 4,
  OBD_STEP_BATTERY_FAIL = 5,
  OBD_STEP_POWER = 6,
  OBD_STEP_POWER_FAIL = 7,
  OBD_STEP_BROADCAST = 8,
  OBD_STEP_BROADCAST_FAIL = 9,
  OBD_STEP_START = 10,
  OBD_STEP_START_FAIL = 11,
  OBD_STEP_MEASURE = 12,
  OBD_STEP_MEASURE_FAIL = 13,
  OBD_STEP_UNKNOWN = 16,
};

// RPM "E" (engine off) as parsed.
constexpr int kObdEngineOffRpm = 69;

// The display record (all zero while not ready).
struct OBD_DIS_INFO {
  char version[4];
  char version5;
  uint8_t valid;
  uint8_t speed;      // km/h
  uint16_t rpm;
  int32_t distance;   // km
  uint16_t battery;   // mV
  uint8_t acp;        // accelerator pedal
  uint8_t footBrake;  // 1 on
  uint8_t lamp;       // bit 0 right, bit 1 left
  int32_t steering;   // steering wheel angle
  char gear;          // D, S, R, N or P
  uint8_t sideBrake;  // 1 on
  uint8_t eco;        // 0-2
};

class CObd : public CDriver {
 public:
  CObd(int id, const char* name);
  ~CObd() override;
  int Init() override;
  // The adapter thread and the replay stopped; the stop command sent and the
  // port closed.
  int Exit() override;
  // One turn of the adapter thread (its waits inside).
  void Pass();
  // 0 ends the thread (also when the port cannot be opened).
  int Wait() { return isAlive() && !portFailed; }

  // --- Commands (obd.cpp) ---
  // Writes text and one CR LF. 1, or 0 (logged).
  int SendCmd(int fd, const char* text);
  int SendStop(int fd);
  int SendVersion(int fd);
  int SendBattery(int fd);
  // enable 1: low-battery limit (mV) and park-off time (s) from the settings.
  int SendPower(int fd, int enable = 1);
  int SendBroadcasting(int fd);
  int SendStart(int fd);
  // The command of a step (12 sends nothing). 1 sent, 0 otherwise.
  int SendStepCmd(int fd, int step);
  // The i-th field name of the broadcast list ("SPD" ... "SBK"), "" past it.
  static const char* GetOBDCmd(int i);
  // The power command's text as SendPower sends it (without CR LF).
  static void PowerCommandText(int enable, int lowMv, int parkOffSec, char* out, int size);

  // --- Replies (obd_parse.cpp) ---
  // One line as read (CR LF included): the step code of the reply.
  int ParseOBDPacket(const char* line);
  // 0-2 by speed band and RPM.
  static int CalcurateEco(int rpm, int speed);
  // 1 for the engine-off marker or RPM >= 350.
  static int CheckACCStatus(int rpm);
  // type 0: decimal digits with an optional leading "-"; else capitals only.
  int ValidationCheck(int type, const char* text);

  // --- State ---
  int GetOBDDisplayInfo(OBD_DIS_INFO* out);
  void SetVoltageType(int type);
  int GetVoltageType() const { return voltageType.load(); }
  void SetReady(int r) { ready.store(r); }
  int IsReady() const { return ready.load(); }
  void SetConnect(int c) { connect.store(c); }
  int IsConnect() const { return connect.load(); }
  void SetACC(int a) { acc.store(a); }
  int GetACC() const { return acc.load(); }
  void SetBattery(int mv) { battery.store(mv); }
  int GetBattery() const { return battery.load(); }
  int GetStep() const { return step.load(); }
  void DataClear();
  int SetLog(int flag);
  int SetLogDrv(CLog* log);
  void SetDriveInfoSpeed(int speed);
  void SetDriveInfoRpm(int rpm);
  void SetDriveInfoDistance(int km);
  // Minimum and maximum of the drive.
  void GetDriveInfo(int* minSpeed, int* maxSpeed, int* minRpm, int* maxRpm, int* distance);
  // The drive log: nothing in this configuration.
  int MakeDriveLogCount() { return 0; }
  int GetDriveLogCount() { return 0; }
  int CreatDriveLog() { return 0; }
  int SaveDriveLog() { return 0; }
  int PrepareDriveInfo() { return 0; }
  int StartDriveInfo() { return 0; }
  int EndDriveInfo() { return 0; }

  // --- Replay (obd.cpp) ---
  // Replays /mnt/mmc/.CONFIG/obd.log in place of the port when it exists. 1.
  int OpenOBDSimulationLog();
  int CloseOBDSimulationLog();
  int IsOBDSimulation() const { return replay.Active(); }

 private:
  // The parsed values of a measurement line: valid[i] for field i.
  struct Measure {
    bool valid[kObdFieldCount] = {};
    bool engineOff = false;
    int speed = 0, rpm = 0, battery = 0, distance = 0, acp = 0, fbk = 0, rll = 0, lll = 0, swa = 0, sbk = 0;
    char gear = 0;
  };
  int ParseReply(const char* head, const char* value);
  int ParseMeasure(const char* value);
  bool ParseField(int index, const char* text, Measure* m);
  void ApplyMeasure(const Measure& m);

  void OpenPort();
  void ClosePort();
  // Reads one line when it comes within ms: 1 read (into rx), 0 none, -1 error.
  int ReadLine(int ms);
  void HandleLine();
  void CheckSilence();
  static void SimulationMain(void* obd);
  void SimulationThread();

  std::atomic<int> connect{0};
  std::atomic<int> ready{0};
  std::atomic<int> voltageType{12};
  std::atomic<int> battery{0};
  std::atomic<int> acc{0};
  std::atomic<int> step{OBD_STEP_STOP};
  std::atomic<int> logOn{0};
  CLog* logDriver = nullptr;

  std::mutex dataLock;  // the block, the version and the drive figures
  OBD_DIS_INFO info{};
  int minSpeed = 0, maxSpeed = 0, minRpm = 0, maxRpm = 0, driveDistance = 0;
  bool driveSeen = false;

  int portFd = -1;
  bool portTried = false;
  bool portFailed = false;
  int64_t replyMs = 0;  // the last reply, or the stop command before the first
  int retries = 0;
  char rx[kObdLineSize] = {};

  DriverReplay replay{this};
};

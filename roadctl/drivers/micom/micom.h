// CMicom: the microcontroller link (id 6) on "/dev/ttyAMA2": 8-byte frames
// at 9600 8N1, a 20-entry command queue, the continuous input-status poll
// (supply, ignition, key, temperature) and the firmware download to the
// microcontroller's boot loader at 9600 8E1. This configuration never
// creates it; StartCommandThread is the entry that starts its command thread.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <vector>

#include "drivers/base/driver.h"

// One queued command.
struct MICOM_CMD {
  unsigned char cmd;
  unsigned char reg;
  unsigned char data;
};

enum : unsigned char {
  MICOM_CMD_VERSION = 1,
  MICOM_CMD_REG_READ = 2,
  MICOM_CMD_REG_WRITE = 3,
  MICOM_CMD_DCOUT_POWER_OFF = 4,
  MICOM_CMD_KEY_POWER_OFF = 5,
  MICOM_CMD_ACC_POWER_OFF = 6,
  MICOM_CMD_RESET = 7,
  MICOM_CMD_VOLTAGE_CUT_OFF = 8,
  MICOM_CMD_PARK_TIME_OUT = 9,
  MICOM_CMD_HITH_TEMP_OFF = 10,
  MICOM_CMD_UPGRADE_RESET = 11,
  MICOM_CMD_DEBUG = 12,
  MICOM_CMD_COUNT = 13,  // codes from here on are refused
};

constexpr int kMicomQueueSize = 20;
constexpr int kMicomFrameSize = 8;
constexpr int kMicomPathSize = 128;
constexpr unsigned kMicomLoadAddress = 0x8900;
constexpr int kMicomBlockSize = 64;
constexpr int kMicomInputStatusReg = 3;

// Checksum of a frame: the bitwise NOT of the 8-bit sum of bytes 0-6.
unsigned char MicomChecksum(const unsigned char* frame);

class CMicom : public CDriver {
 public:
  CMicom(int id, const char* name);
  ~CMicom() override;
  // ACC 1, DC 1, ready 1.
  int Init() override;
  // Stops and joins the command thread and the upgrade thread.
  int Exit() override;
  int Enable() override;
  int Disable() override;

  // cmd < 13: queues {cmd, 0, 0} / {cmd, reg, data}; 1, or 0 (logged).
  int SendCommand(unsigned char cmd);
  int SendCommand(unsigned char cmd, unsigned char reg, unsigned char data);
  // The queue, under its mutex: a full queue drops its oldest entry.
  void QueuePush(MICOM_CMD cmd);
  // Copies the oldest entry without removing it: 1, or 0 when empty.
  int QueuePop(MICOM_CMD* cmd);
  void QueueDelete();
  // The number of queued commands.
  int QueueEmpty();
  int MicomCommandSendDone() { return QueueEmpty(); }

  int GetMicomReady();
  int GetMicomKey();
  int GetMicomACC();
  int GetMicomDC();
  int GetMicomTemperature();
  void SetMicomReady(int v);
  void SetMicomKey(int v);
  void SetMicomACC(int v);
  void SetMicomDC(int v);
  void SetMicomTemperature(int v);
  // Copies the version text ("0.00" until read) into at least 12 bytes.
  void GetVersion(char* out);

  // Keeps the firmware file's path for the upgrade thread that command 11
  // starts; a path of 128 bytes or more is refused. 1 or 0.
  int MicomUpgrade(const char* path);
  // The upgrade-mode line is never opened: both only log.
  void SetUpgradeMode();
  void ClearUpgradeMode();

  // Builds the request frame of cmd with the next unique id.
  void MakeCommand2Serial(MICOM_CMD cmd);
  // The last response against the request: its cmd, 12 for debug text, or 0.
  int CheckResponseValidate();
  void CommandDebug(const unsigned char* frame);

  // Starts the command thread (nothing else does): 1, or 0.
  int StartCommandThread();
  int IsCommandAlive() const { return cmdAlive_.load(); }
  int IsUpgradeAlive() const { return upAlive_.load(); }

  // The threads' steps, for tests that step them themselves.
  // Command thread: opens and sets up the port and queues the start-up
  // requests (1), or 0 when the port cannot be opened.
  int CommandOpen();
  // One pass of the command loop (send, time-out, read and act).
  void CommandPass();
  // Closes the port.
  void CommandClose();
  // Upgrade thread: port and firmware file; 0 after an early failure (the
  // driver is Init'ed then).
  int UpgradeOpen();
  // One step of the download; 0 once it has succeeded.
  int UpgradeStep();
  // The end: the file deleted after a success, Init, the post.
  void UpgradeEnd(bool success);
  int UpgradeStepNumber() const { return upStep_; }

  const unsigned char* RequestFrame() const { return request_; }
  unsigned char* ResponseFrame() { return response_; }

 private:
  static void* CommandThreadMain(void* self);
  static void* UpgradeThreadMain(void* self);
  void CommandThread();
  void UpgradeThread();
  int OpenPort(bool evenParity);
  // Acts on a checked answer to the outstanding request.
  void Answered(int cmd);
  void DebugText();
  void StartUpgradeThread();
  // Upgrade helpers.
  bool WriteAll(const unsigned char* bytes, int len);
  // Reads what is there (up to 1 s): 1 when the answer of want bytes (or
  // a negative byte) is complete, 0 while it is not, -1 on its time-out.
  int ReadAnswer(int want);
  void Restart();
  void Flush();
  bool Pause(int ms, const std::atomic<int>& alive);

  pthread_mutex_t queueMutex_;
  MICOM_CMD queue_[kMicomQueueSize] = {};
  int count_ = 0;
  unsigned char request_[kMicomFrameSize] = {};
  unsigned char response_[kMicomFrameSize] = {};
  unsigned char uniqueId_ = 1;
  char version_[12] = "0.00";
  char upgradePath_[kMicomPathSize] = {};
  std::atomic<int> key_{0}, acc_{1}, dc_{1}, temperature_{0}, ready_{1};
  void* upgradeGpio_ = nullptr;  // never opened

  int fd_ = -1;
  bool outstanding_ = false;
  int64_t sentAt_ = 0;

  std::atomic<int> cmdAlive_{0}, upAlive_{0};
  pthread_t cmdThread_{}, upThread_{};
  bool cmdStarted_ = false;
  std::atomic<bool> upStarted_{false};
  int cmdPeriod_ = 100;
  int upPeriod_ = 5;

  // The download.
  std::vector<unsigned char> image_;
  int upStep_ = 0;
  int offset_ = 0;
  unsigned address_ = kMicomLoadAddress;
  int64_t askedAt_ = 0;
  std::vector<unsigned char> answer_;
};

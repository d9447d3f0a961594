// CRtc: the real-time clock (id 10, "RTC Driver"), the battery-backed
// S-35390A on "/dev/i2c-2". At construction it checks the chip, resets it to
// 2020-01-01 00:00:00 when its time is lost or implausible, and sets the
// board clock from it; afterwards the time sources set the board clock and
// the chip together. No thread; every chip transfer holds the driver's lock
// with a CI2C of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "drivers/base/driver.h"

class CI2C;

class CRtc : public CDriver {
 public:
  // chipCode values.
  static constexpr int kNoChip = 0;
  static constexpr int kS35390A = 4;

  CRtc(int id, const char* name);
  ~CRtc() override;
  // Checks the chip again (as at construction).
  int Init() override;
  int Exit() override { return 1; }
  // The flag alone ("enable" / "disable"); it changes nothing else.
  int Enable() override;
  int Disable() override;

  // The chip found: kNoChip or kS35390A.
  int ExtRTCIsExist();
  // 1 while the clock chip had to be reset at start and no time source has
  // set the clock since.
  int CheckRTCReset();
  // Forgets that reset and restarts the daily count. 1.
  int ClearRTCReset();
  // The chip's time: 1, or 0 (no chip, or no time read; *time unchanged).
  int GetRTCTime(struct tm* time);
  // The clock chip's time as local time, or the board's local time when the
  // chip cannot be read. 1 (0 without output).
  int GetTime(struct tm* time);
  // Sets the board clock to the local time *time and, when writeChip > 0,
  // the clock chip. 1 (also when the board refused to set its clock); 0 for
  // no time or one that is no calendar time.
  int SetSystemRtcTime(struct tm* time, int writeChip);
  int SetTime(struct tm* time, int writeChip);
  // The periodic drift adjustment: every sixth call moves the board clock
  // (and the chip) one second forward. 1.
  int SystemTimeUpdate();

  // The chip's steps.
  int S35390AIsMount();
  int S35390ACheck();
  int S35390AInit();
  // The time registers into *time: 0, or -1 when the transfer failed or the
  // registers hold no valid time (*time unchanged).
  int S35390ARead(struct tm* time);
  int S35390AWrite(struct tm* time);

  // BCD with the tens in the high nibble (bcd2bin reads three bits of tens)
  // and the 8-bit reversal of the chip's time bytes.
  static unsigned char bin2bcd(unsigned char value);
  static unsigned char bcd2bin(unsigned char value);
  static unsigned char bitswap(unsigned char value);
  // The seven time registers (after the reversal) as a local time; false
  // when a digit is no BCD digit or a field is out of range.
  static bool S35390ADecode(const unsigned char regs[7], struct tm* time);
  // A time as the seven registers (before the reversal).
  static void S35390AEncode(const struct tm* time, unsigned char regs[7]);

 private:
  void ExtRTCInit();
  // One chip transfer (a read or a write of the whole register) at the
  // register's address, under the lock with its own CI2C: 0 or -1.
  int ChipTransfer(unsigned address, bool write, unsigned char* data, unsigned length);
  // Board clock to *time plus usec; the chip too when writeChip > 0.
  int SetClock(struct tm* time, long usec, int writeChip);

  std::atomic<int32_t> chipCode{kNoChip};
  std::atomic<int32_t> rtcReset{0};
  std::atomic<int32_t> adjustCount{0};
  std::mutex lock;
  CI2C* i2c = nullptr;
};

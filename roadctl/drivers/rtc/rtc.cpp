// The real-time clock driver: the S-35390A on I2C bus 2, whose slave address
// selects the register (0x30 status 1, 0x31 status 2, 0x32 the seven time
// bytes, each sent least significant bit first), and the board clock.
#include "drivers/rtc/rtc.h"

#include <errno.h>
#include <string.h>
#include <sys/time.h>

#include "board/board_clock.h"
#include "drivers/base/driver_trace.h"
#include "drivers/i2c/i2c.h"
#include "libqjutil/libqjutil.h"

namespace {

constexpr char kBus[] = "/dev/i2c-2";
constexpr unsigned kStatus1 = 0x30, kStatus2 = 0x31, kTimeData = 0x32;
// Status bytes are used as they arrive, without the bitswap that the time bytes need, so these
// masks apply to the raw byte.
constexpr unsigned char kPowerOn = 0x01, k24Hour = 0x40;
constexpr int kTimeBytes = 7;
// The plausible years, as tm_year.
constexpr int kYearMin = 120, kYearMax = 134;
// ANSI terminal codes: kRed starts bold red and kNormal ends it, so a log line that opens with one
// has to close with the other.
constexpr char kRed[] = "\033[1;31m";
constexpr char kNormal[] = "\033[0m";
constexpr char kHashLine[] = "##########################################################################";

// A BCD field under mask within [lo, hi]; -1 when a digit is no BCD digit or
// the value is out of range.
int Field(unsigned char b, unsigned char mask, int lo, int hi) {
  // Masking first drops flag bits that share the byte. An hour of 0x63 under 0x3f becomes 0x23 and
  // gives 23, while a second of 0x5a fails on its low digit.
  b &= mask;
  if ((b >> 4) > 9 || (b & 0x0f) > 9) return -1;
  int v = (b >> 4) * 10 + (b & 0x0f);
  return v < lo || v > hi ? -1 : v;
}

// month must be 1 to 12, since it indexes the table directly. S35390ADecode calls this only after
// the month has passed its own range check.
int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// 2020-01-01 00:00:00, a Wednesday: what a chip that lost its time gets.
struct tm ResetTime() {
  struct tm t {};
  t.tm_year = 120;
  t.tm_mon = 0;
  t.tm_mday = 1;
  // Set by hand because S35390AEncode copies the weekday to the chip without deriving it from the
  // date.
  t.tm_wday = 3;
  t.tm_isdst = -1;
  return t;
}

}  // namespace

// The whole start-up runs here on the calling thread, so constructing the driver can reset the
// chip and move the board clock. A missing chip is no error: the object exists with chipCode at
// kNoChip.
CRtc::CRtc(int id, const char* name) : CDriver(id, name, "BB_DEBUG_RTC") {
  flagOnly = true;
  DrvTrace("CRtc(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

CRtc::~CRtc() {
  Destroy();
  {
    // Waits for a transfer in progress. Between transfers i2c is null, and deleting null does
    // nothing.
    std::lock_guard<std::mutex> g(lock);
    delete i2c;
    i2c = nullptr;
  }
  chipCode.store(kNoChip);
}

// Gives 1 even when no chip was found; ExtRTCIsExist tells the result.
int CRtc::Init() {
  ExtRTCInit();
  return 1;
}

int CRtc::Enable() {
  DrvTrace("Enable(%s)", name);
  __atomic_store_n(&enable, 1, __ATOMIC_RELEASE);
  DrvDebug(0, "enable\n");
  return 1;
}

int CRtc::Disable() {
  DrvTrace("Disable(%s)", name);
  __atomic_store_n(&enable, 0, __ATOMIC_RELEASE);
  DrvDebug(0, "disable\n");
  return 1;
}

// ---- conversions

unsigned char CRtc::bin2bcd(unsigned char value) {
  // Meant for 0 to 99: 59 becomes 5 << 4 | 9 = 0x59.
  return static_cast<unsigned char>((value / 10) << 4 | (value % 10));
}

// With three bits of tens the largest result for valid digits is 79. That covers months to seconds
// but not years: 0x95 would give 15.
unsigned char CRtc::bcd2bin(unsigned char value) {
  return static_cast<unsigned char>(((value >> 4) & 0x07) * 10 + (value & 0x0f));
}

// Bit i moves to bit 7 - i, so 0x12 becomes 0x48. The reversal is its own inverse, which is why
// reading and writing the time registers share it.
unsigned char CRtc::bitswap(unsigned char value) {
  unsigned char r = 0;
  for (int i = 0; i < 8; ++i)
    if (value & (1 << i)) r = static_cast<unsigned char>(r | (0x80 >> i));
  return r;
}

bool CRtc::S35390ADecode(const unsigned char regs[7], struct tm* time) {
  int year = Field(regs[0], 0xff, 0, 99);
  int month = Field(regs[1], 0x1f, 1, 12);
  // The last day depends on month and year, so it is checked only when both are valid: 29 is the
  // limit for 0x24 0x02, 28 for 0x31 0x02. A bad year or month makes day -1, so the test below
  // needs to look only at day.
  int day = year < 0 || month < 0 ? -1 : Field(regs[2], 0x3f, 1, DaysIn(2000 + year, month));
  int hour = Field(regs[4], 0x3f, 0, 23);  // the PM flag (0x40) dropped
  int minute = Field(regs[5], 0x7f, 0, 59);
  int second = Field(regs[6], 0x7f, 0, 59);
  if (day < 0 || hour < 0 || minute < 0 || second < 0) return false;
  struct tm t {};
  t.tm_year = year + 100;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  // The register counts from 1 and tm_wday from 0. This field has no range check; SetClock's
  // mktime derives the weekday again from the date.
  t.tm_wday = (regs[3] & 7) - 1;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Leaves it to mktime to decide whether daylight saving time applies.
  t.tm_isdst = -1;
  *time = t;
  return true;
}

// Checks nothing: the casts would wrap a field that is out of range, so S35390AWrite tests the
// ranges first. tm_year 131 becomes 31 and then 0x31; the weekday is a single digit and needs no
// BCD step.
void CRtc::S35390AEncode(const struct tm* time, unsigned char regs[7]) {
  regs[0] = bin2bcd(static_cast<unsigned char>(time->tm_year - 100));
  regs[1] = bin2bcd(static_cast<unsigned char>(time->tm_mon + 1));
  regs[2] = bin2bcd(static_cast<unsigned char>(time->tm_mday));
  regs[3] = static_cast<unsigned char>(time->tm_wday + 1);
  regs[4] = bin2bcd(static_cast<unsigned char>(time->tm_hour));
  regs[5] = bin2bcd(static_cast<unsigned char>(time->tm_min));
  regs[6] = bin2bcd(static_cast<unsigned char>(time->tm_sec));
}

// ---- the chip

int CRtc::ChipTransfer(unsigned address, bool write, unsigned char* data, unsigned length) {
  // Held from opening to deletion because i2c is a shared member; without it two threads would
  // overwrite each other's pointer. The mutex is not recursive, so callers must not hold it.
  std::lock_guard<std::mutex> g(lock);
  // A new object for each transfer, since the address given here is what selects the register.
  i2c = new CI2C(kBus, address);
  int r = write ? i2c->Write2(data, length) : i2c->Read2(data, length);
  delete i2c;
  i2c = nullptr;
  return r;
}

void CRtc::ExtRTCInit() {
  if (!S35390AIsMount()) {
    DrvDebug(-1, "[Error] S35390A is not mounted. use internal rtc.\n");
    chipCode.store(kNoChip);
    return;
  }
  DrvDebug(0, "S35390A is detected(Auto).\n");
  // Must come before the clock is set: it stores kS35390A in chipCode, which GetTime, called from
  // SetClock, needs to read the chip.
  S35390AInit();
  struct tm t {};
  if (S35390ARead(&t) == 0) {
    // writeChip is 0 because this time has just come from the chip.
    SetSystemRtcTime(&t, 0);
  } else {
    DrvDebug(-1, "[Error] S35390A read fail.\n");
    // Takes back the kS35390A that S35390AInit stored. rtcReset is left alone, so a chip whose
    // time registers fail can end with no chip code and the reset flag at 1.
    chipCode.store(kNoChip);
  }
}

// Any answer to a one-byte read counts as present; the value is ignored. Note the turn of meaning:
// ChipTransfer's 0 for success becomes 1 here.
int CRtc::S35390AIsMount() {
  unsigned char status = 0;
  return ChipTransfer(kStatus1, false, &status, 1) == 0 ? 1 : 0;
}

int CRtc::S35390ACheck() {
  unsigned char status1 = 0, status2 = 0, zero = 0;
  ChipTransfer(kStatus1, false, &status1, 1);
  // Done before the time is read, so that the hours come in 24-hour form. The other bits are kept:
  // 0x01 becomes 0x41, and the power-on bit still counts in the test below.
  if (!(status1 & k24Hour)) {
    status1 |= k24Hour;
    ChipTransfer(kStatus1, true, &status1, 1);
    DrvDebug(0, "S35390A 24 hour mode set:%x\n", status1);
  }
  ChipTransfer(kStatus2, false, &status2, 1);
  // The old value was read for the log line only; the register is then zeroed.
  ChipTransfer(kStatus2, true, &zero, 1);
  struct tm t {};
  int read = S35390ARead(&t);
  DrvDebug(0, "S35390A status1:%x, status2:%x, year:%d\n", status1, status2, t.tm_year + 1900);
  // The time is kept only if it decodes, the power-on bit is clear and the year is 2020 to 2034. A
  // chip at 2035 has tm_year 135 and is reset.
  if (read == 0 && !(status1 & kPowerOn) && t.tm_year >= kYearMin && t.tm_year <= kYearMax) return 1;
  struct tm reset = ResetTime();
  // The first of two writes on a reset; S35390AInit writes the same time again after its log
  // lines, and the start-up test counts both.
  S35390AWrite(&reset);
  return 0;
}

int CRtc::S35390AInit() {
  if (!S35390ACheck()) {
    struct tm reset = ResetTime();
    DrvDebug(-1, "%s\n", kHashLine);
    DrvDebug(-1, " S35390A Reset. Init %04d/%02d/%02d - %02d:%02d:%02d\n", 2020, 1, 1, 0, 0, 0);
    DrvDebug(-1, "%s\n", kHashLine);
    S35390AWrite(&reset);
    // Stays set until ClearRTCReset; running Init again on a good chip does not clear it.
    rtcReset.store(1);
  }
  chipCode.store(kS35390A);
  return 1;
}

int CRtc::S35390ARead(struct tm* time) {
  unsigned char regs[kTimeBytes] = {};
  int r = ChipTransfer(kTimeData, false, regs, kTimeBytes);
  for (unsigned char& b : regs) b = bitswap(b);
  // Logged before the result is tested, so failed transfers show too. The year is worked out in
  // place because bcd2bin would cut its tens to three bits.
  DrvDebug(0, "S35390A Read(%d) Time:%04d/%02d/%02d - %02d:%02d:%02d\n", r,
           (regs[0] >> 4) * 10 + (regs[0] & 0x0f) + 2000, bcd2bin(regs[1] & 0x1f), bcd2bin(regs[2] & 0x3f),
           bcd2bin(regs[4] & 0x3f), bcd2bin(regs[5] & 0x7f), bcd2bin(regs[6] & 0x7f));
  if (r != 0) return -1;
  struct tm t {};
  if (!S35390ADecode(regs, &t)) {
    // mktime would make a plausible looking date of month 14 or hour 35.
    DrvDebug(-1, "S35390ARead: the time registers hold no time: %02x %02x %02x %02x %02x %02x %02x\n", regs[0],
             regs[1], regs[2], regs[3], regs[4], regs[5], regs[6]);
    return -1;
  }
  if (time) *time = t;
  return 0;
}

int CRtc::S35390AWrite(struct tm* time) {
  // tm_year 100 to 199 is what two year digits can hold. The day is tested against 31 only, not
  // against its month.
  if (!time || time->tm_year < 100 || time->tm_year > 199 || time->tm_mon < 0 || time->tm_mon > 11 ||
      time->tm_mday < 1 || time->tm_mday > 31 || time->tm_hour < 0 || time->tm_hour > 23 || time->tm_min < 0 ||
      time->tm_min > 59 || time->tm_sec < 0 || time->tm_sec > 59 || time->tm_wday < 0 || time->tm_wday > 6) {
    DrvDebug(-1, "S35390AWrite: the chip holds only times of 2000-2099; not written\n");
    return -1;
  }
  unsigned char regs[kTimeBytes];
  S35390AEncode(time, regs);
  unsigned char sent[kTimeBytes];
  // regs stays unreversed for the log line, where %x prints BCD digits as they read: 2020-01-01
  // shows as 20/1/1.
  for (int i = 0; i < kTimeBytes; ++i) sent[i] = bitswap(regs[i]);
  int r = ChipTransfer(kTimeData, true, sent, kTimeBytes);
  DrvDebug(0, "S35390A Write(%d) Time:%x/%x/%x - %x:%x:%x\n", r, regs[0], regs[1], regs[2], regs[4], regs[5],
           regs[6]);
  return r;
}

// ---- the driver's operations

int CRtc::ExtRTCIsExist() { return chipCode.load(); }

int CRtc::CheckRTCReset() { return rtcReset.load(); }

int CRtc::ClearRTCReset() {
  rtcReset.store(0);
  adjustCount.store(0);
  return 1;
}

int CRtc::GetRTCTime(struct tm* time) {
  if (chipCode.load() != kS35390A) {
    DrvDebug(-1, "GetRTCTime - ERR >> EXTERNAL RTC READ FAILED!!!\n");
    return 0;
  }
  struct tm t {};
  if (S35390ARead(&t) != 0) {
    DrvDebug(-1, "GetRTCTime - S35390A RTC read fail\n");
    return 0;
  }
  DrvDebug(0, "%sGetRTCTime - %04d/%02d/%02d - %02d:%02d:%02d%s\n", kRed, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec, kNormal);
  if (time) *time = t;
  return 1;
}

int CRtc::GetTime(struct tm* time) {
  if (!time) {
    DrvDebug(-1, "GetTime: no output\n");
    return 0;
  }
  // The fallback also returns 1, so a caller cannot tell from the result which clock answered.
  if (GetRTCTime(time)) return 1;
  time_t now = Clock_GetSystemTime();
  localtime_r(&now, time);
  DrvDebug(0, "Update System Time(%d) - %04d/%02d/%02d - %02d:%02d:%02d\n", adjustCount.load(), time->tm_year + 1900,
           time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec);
  return 1;
}

int CRtc::SetClock(struct tm* time, long usec, int writeChip) {
  if (!time) {
    DrvDebug(-1, "SetSystemRtcTime: no time\n");
    return 0;
  }
  // mktime works on a copy, leaving the caller's struct as it was. It also carries over excess
  // fields (30 February 2031 becomes 2 March) and fills in the weekday that the chip write needs.
  struct tm t = *time;
  time_t seconds = mktime(&t);
  if (seconds == static_cast<time_t>(-1)) {
    DrvDebug(-1, "SetSystemRtcTime: %04d/%02d/%02d - %02d:%02d:%02d is no calendar time; the clock stays\n",
             time->tm_year + 1900, time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec);
    return 0;
  }
  struct timeval tv = {seconds, usec};
  // A refusal is only logged; the chip is still written when asked for, and the result stays 1.
  if (BoardSetClock("SetSystemRtcTime", &tv) <= 0)
    DrvDebug(-1, "SetSystemRtcTime: the board clock was not set: %s\n", strerror(errno));
  DrvDebug(0, "%sSetSystemRtcTime(%d, %d) - %04d/%02d/%02d - %02d:%02d:%02d%s\n", kRed, chipCode.load(), writeChip,
           t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, kNormal);
  struct tm now;
  GetTime(&now);
  // Writes the normalised copy. A year outside 2000 to 2099 is refused by S35390AWrite without
  // changing the result here.
  if (writeChip > 0 && chipCode.load() == kS35390A) S35390AWrite(&t);
  return 1;
}

int CRtc::SetSystemRtcTime(struct tm* time, int writeChip) { return SetClock(time, 0, writeChip); }

int CRtc::SetTime(struct tm* time, int writeChip) { return SetClock(time, 0, writeChip); }

int CRtc::SystemTimeUpdate() {
  struct timeval tv {};
  Clock_GetTimeVal(&tv);
  time_t now = tv.tv_sec;
  struct tm t;
  localtime_r(&now, &t);
  DrvDebug(-1, "Now System Time(%d) - %04d/%02d/%02d - %02d:%02d:%02d\n", adjustCount.load(), t.tm_year + 1900,
           t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  // fetch_add gives the old count, so from 0 the first five calls yield 1 to 5 and return. The
  // sixth yields 6 and goes on.
  if (adjustCount.fetch_add(1) + 1 <= 5) return 1;
  DrvDebug(-1, "Add 1Day Adjust. %ld -> %ld\n", static_cast<long>(now), static_cast<long>(now) + 1);
  adjustCount.store(0);
  // One second on the clock as read, its fraction kept: whole seconds alone
  // would lose up to a second of the adjustment.
  time_t next = now + 1;
  localtime_r(&next, &t);
  // SetClock takes local time, hence the localtime_r before it. The comparison passes 1 or 0 as
  // writeChip, so the chip follows whenever there is one.
  SetClock(&t, tv.tv_usec, chipCode.load() != kNoChip);
  Clock_GetSystemTimeTM(&t);
  DrvDebug(-1, "Update System Time(%d) - %04d/%02d/%02d - %02d:%02d:%02d\n", adjustCount.load(), t.tm_year + 1900,
           t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return 1;
}

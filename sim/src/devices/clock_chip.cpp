// The battery-backed clock chip on I2C bus 2 (an S-35390A): the address
// selects the register, 0x30 status 1, 0x31 status 2, 0x32 the seven time
// bytes (year, month, day, weekday, hour, minute, second) in BCD, each sent
// least significant bit first. Status 1: 0x01 power-on detected (read only;
// it stays set until the time bytes are written), 0x40 24-hour mode. The
// hour byte carries the PM flag 0x40: in 12-hour mode the hours run 1-12, in
// 24-hour mode 0-23 with the flag set from 12:00 on (23:00 reads 0x63).
//
// The chip's clock is the host clock plus an offset of its own, so it runs on
// while the board is off; it starts at the board clock's time. Time bytes
// that hold no time (a digit above 9, month 13, ...) are kept as written and
// do not count. A write to 0x30 within a combined transfer (a register
// pointer before a read) overwrites status 1, as on the chip: event
// {"src":"i2c","what":"rtc status1 overwritten"}; each time write is an event
// {"src":"i2c","what":"rtc time","time":...}.
//   rtc                          its state as JSON, also the "rtc" member of the status
//   rtc set 2031-05-06T07:08:09  a good chip at that local time
//   rtc lost                     power-on flag, 12-hour mode, 2019-01-01 00:00:00
//   rtc absent|present           the chip does not answer / answers again
//   rtc raw B0 B1 B2 B3 B4 B5 B6 the time registers as the chip holds them (hex)
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board_clock.h"
#include "device.h"
#include "i2c.h"

namespace sim {

namespace {

constexpr int kBus = 2;
constexpr int kStatus1 = 0x30, kStatus2 = 0x31, kTime = 0x32;
constexpr uint8_t kPowerOn = 0x01, k24Hour = 0x40, kPm = 0x40;
constexpr int kTimeBytes = 7;
constexpr int64_t kNsPerSec = 1000000000LL;

uint8_t Reverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
  return r;
}

uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// A BCD field under mask within [lo, hi]; -1 when it is none.
int FromBcd(uint8_t b, uint8_t mask, int lo, int hi) {
  b &= mask;
  int tens = b >> 4, ones = b & 0x0f;
  if (tens > 9 || ones > 9) return -1;
  int v = tens * 10 + ones;
  return v < lo || v > hi ? -1 : v;
}

int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

int64_t HostNs() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

std::string Iso(time_t s) {
  struct tm t;
  gmtime_r(&s, &t);
  char buf[32];
  strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%S", &t);
  return buf;
}

// "2031-05-06T07:08:09", a date of 2000-2099: its seconds as the chip counts
// them (the fields taken as they are, no zone).
bool ParseTime(const std::string& text, time_t* out) {
  int y, mo, d, h, mi, s;
  char end;
  if (sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &end) != 6 ||
      text.size() != 19)
    return false;
  if (y < 2000 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h > 23 || mi > 59 || s > 59 ||
      h < 0 || mi < 0 || s < 0)
    return false;
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  *out = timegm(&t);
  return true;
}

class ClockChip : public Device, public I2cChip {
 public:
  using Device::Device;

  void Start() override {
    for (int a : {kStatus1, kStatus2, kTime}) board_.AttachI2c(kBus, a, this);
    offset_ns_ = BoardClockReadOffset(board_.root);
    SetWeekdayFrom(Seconds());
  }

  int I2cWrite(int, int addr, const uint8_t* data, size_t len, bool more) override {
    if (!present_) return ENXIO;
    if (len == 0) return 0;
    if (addr == kStatus1) {
      status1_ = data[0] & ~kPowerOn;
      ++status_writes_;
      if (more) {
        Json f;
        f.Set("bus", kBus).Set("what", "rtc status1 overwritten").Set("value", HexByte(data[0]));
        board_.Emit("i2c", std::move(f));
      }
    } else if (addr == kStatus2) {
      status2_ = data[0];
      ++status_writes_;
    } else {
      uint8_t r[kTimeBytes];
      Registers(r);
      for (size_t i = 0; i < len && i < kTimeBytes; ++i) r[i] = Reverse(data[i]);
      ++time_writes_;
      power_on_ = false;
      Hold(r);
      Json f;
      f.Set("bus", kBus).Set("what", "rtc time");
      if (frozen_)
        f.SetNull("time").Set("raw", HexBytes(raw_, kTimeBytes));
      else
        f.Set("time", Iso(Seconds()));
      board_.Emit("i2c", std::move(f));
    }
    return 0;
  }

  int I2cRead(int, int addr, uint8_t* data, size_t len) override {
    if (!present_) return ENXIO;
    memset(data, 0xff, len);
    ++reads_;
    if (addr == kStatus1 && len > 0) {
      data[0] = Status1();
    } else if (addr == kStatus2 && len > 0) {
      data[0] = status2_;
    } else if (addr == kTime) {
      uint8_t r[kTimeBytes];
      Registers(r);
      for (size_t i = 0; i < len && i < kTimeBytes; ++i) data[i] = Reverse(r[i]);
    }
    return 0;
  }

  Reply Command(const Words& w) override {
    size_t n = w.size();
    const char kUsage[] = "usage: rtc [set YYYY-MM-DDTHH:MM:SS | lost | absent | present | raw B0 ... B6]";
    if (n == 1) {
      SIM_COMMAND_LOCK(board_);
      return Reply::Data("rtc", StateJson().Text());
    }
    if (n == 3 && w[1] == "set") {
      time_t t;
      if (!ParseTime(w[2], &t)) return Reply::Fail("rtc set: a local time YYYY-MM-DDTHH:MM:SS of 2000-2099");
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("rtc set " + w[2]);
      power_on_ = false;
      SetSeconds(t);
      return Reply();
    }
    if (n == 2 && (w[1] == "lost" || w[1] == "absent" || w[1] == "present")) {
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("rtc " + w[1]);
      if (w[1] == "lost") {
        power_on_ = true;
        status1_ &= static_cast<uint8_t>(~k24Hour);
        status2_ = 0;
        time_t t;
        ParseTime("2019-01-01T00:00:00", &t);
        SetSeconds(t);
      } else {
        present_ = w[1] == "present";
      }
      return Reply();
    }
    if (n == 2 + kTimeBytes && w[1] == "raw") {
      uint8_t r[kTimeBytes];
      for (int i = 0; i < kTimeBytes; ++i) {
        const std::string& b = w[2 + i];
        char* end = nullptr;
        long v = strtol(b.c_str(), &end, 16);
        if (b.empty() || b.size() > 2 || *end || v < 0) return Reply::Fail("rtc raw: seven bytes in hexadecimal");
        r[i] = static_cast<uint8_t>(v);
      }
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("rtc raw " + HexBytes(r, kTimeBytes));
      Hold(r);
      return Reply();
    }
    return Reply::Fail(kUsage);
  }

  void Status(Json* status) const override { status->Set("rtc", StateJson()); }

 private:
  bool TwentyFour() const { return status1_ & k24Hour; }
  uint8_t Status1() const { return static_cast<uint8_t>(status1_ | (power_on_ ? kPowerOn : 0)); }

  time_t Seconds() const { return static_cast<time_t>(FloorDiv(HostNs() + offset_ns_, kNsPerSec)); }

  // The chip counts from t on, its seconds divider restarted now.
  void SetSeconds(time_t t) {
    frozen_ = false;
    offset_ns_ = static_cast<int64_t>(t) * kNsPerSec - HostNs();
    SetWeekdayFrom(t);
  }

  void SetWeekdayFrom(time_t t) {
    struct tm tm;
    gmtime_r(&t, &tm);
    Weekday(tm.tm_wday + 1, t);
  }

  // The weekday register holds w (1-7) on the day of t and counts on daily.
  void Weekday(int w, time_t t) {
    weekday_ = w == 0 ? 7 : w;
    weekday_day_ = FloorDiv(t, 86400);
  }

  // The time registers (BCD, not reversed).
  void Registers(uint8_t r[kTimeBytes]) const {
    if (frozen_) {
      memcpy(r, raw_, kTimeBytes);
      return;
    }
    time_t s = Seconds();
    struct tm t;
    gmtime_r(&s, &t);
    int h = t.tm_hour;
    int shown = TwentyFour() ? h : (h % 12 == 0 ? 12 : h % 12);
    int64_t days = FloorDiv(s, 86400) - weekday_day_;
    r[0] = Bcd(((t.tm_year + 1900 - 2000) % 100 + 100) % 100);
    r[1] = Bcd(t.tm_mon + 1);
    r[2] = Bcd(t.tm_mday);
    r[3] = static_cast<uint8_t>(((weekday_ - 1 + days) % 7 + 7) % 7 + 1);
    r[4] = static_cast<uint8_t>(Bcd(shown) | (h >= 12 ? kPm : 0));
    r[5] = Bcd(t.tm_min);
    r[6] = Bcd(t.tm_sec);
  }

  // Registers as written: a time runs on from now, anything else is held.
  void Hold(const uint8_t r[kTimeBytes]) {
    int y = FromBcd(r[0], 0xff, 0, 99), mo = FromBcd(r[1], 0x1f, 1, 12);
    int d = y < 0 || mo < 0 ? -1 : FromBcd(r[2], 0x3f, 1, DaysIn(2000 + y, mo));
    int h = TwentyFour() ? FromBcd(r[4], 0x3f, 0, 23) : FromBcd(r[4], 0x3f, 1, 12);
    if (h >= 0 && !TwentyFour()) h = h % 12 + (r[4] & kPm ? 12 : 0);
    int mi = FromBcd(r[5], 0x7f, 0, 59), s = FromBcd(r[6], 0x7f, 0, 59);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0) {
      frozen_ = true;
      memcpy(raw_, r, kTimeBytes);
      return;
    }
    struct tm t {};
    t.tm_year = 100 + y;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    time_t secs = timegm(&t);
    SetSeconds(secs);
    Weekday(r[3] & 7, secs);
  }

  Json StateJson() const {
    Json j;
    j.Set("present", present_);
    if (frozen_)
      j.SetNull("time").Set("raw", HexBytes(raw_, kTimeBytes));
    else
      j.Set("time", Iso(Seconds()));
    j.Set("power_on", power_on_).Set("hour_mode", TwentyFour() ? 24 : 12);
    j.Set("status1", HexByte(Status1())).Set("status2", HexByte(status2_));
    j.Set("reads", reads_).Set("time_writes", time_writes_).Set("status_writes", status_writes_);
    return j;
  }

  bool present_ = true;
  bool power_on_ = false;
  uint8_t status1_ = k24Hour;  // the written bits; the power-on flag apart
  uint8_t status2_ = 0;
  int64_t offset_ns_ = 0;      // chip time - host time
  int weekday_ = 1;
  int64_t weekday_day_ = 0;
  bool frozen_ = false;        // raw_ holds no time
  uint8_t raw_[kTimeBytes] = {};
  long reads_ = 0, time_writes_ = 0, status_writes_ = 0;
};

const RegisterDevice kClockChip({"clock chip", 65, nullptr, {"rtc"}, &MakeDevice<ClockChip>, {}});

}  // namespace

}  // namespace sim

// The log driver: the text logs under logLock, the boot log's image and
// file, and the thread's voltage and temperature lines every 10 s.
#include "drivers/log/log.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "board/board_file.h"
#include "drivers/base/driver_trace.h"
#include "drivers/battery/battery.h"
#include "drivers/manager/device_drv.h"
#include "drivers/temp/temp.h"
#include "libcomponent/libcomponent.h"
#include "libqjutil/libqjutil.h"

namespace {

// Keeps five text logs and one boot-event log on the card. A text log goes live in Open; each push
// tests its flag without the lock and again under logLock_ before WriteLocked uses the descriptor,
// and CloseLocked ends it. The boot log is an image in memory guarded by bootLock_: BootEnable
// must create or load it before BootLogPush accepts a row, and each save rewrites the complete
// file from that image. A protect level above 0 turns opens, pushes and closes away early, though
// the destructor still closes the descriptors.
constexpr char kFolder[] = "/mnt/mmc/.CONFIG";
// Only its presence counts: BootEnable stats this file and does not read it.
constexpr char kBootMarker[] = "bootlog.txt";
constexpr char kBootFile[] = "boot.log";
// O_APPEND keeps the lines of earlier sessions. With O_SYNC a write returns only once the data has
// been passed to the card, and logLock_ is held for that long.
constexpr int kTextOpenFlags = O_WRONLY | O_CREAT | O_APPEND | O_SYNC;
constexpr mode_t kMode = 0666;

std::string InFolder(const char* file) { return std::string(kFolder) + "/" + file; }

// Any result of BoardStat that is not positive counts as absent, so a failed stat leads the
// callers to CreateBootFile.
bool Exists(const std::string& path) {
  struct stat st;
  return BoardStat(path, &st) > 0;
}

// The event text padded with spaces, or cut, to its 26 characters.
void Pad(char* text, int size) {
  // The buffer needs size + 1 bytes. A 20-character text such as "BOOT 12.6V 025`C 2CH" gets six
  // blanks; a full 26-character one gets none, just the NUL at index 26.
  int n = static_cast<int>(strnlen(text, size));
  memset(text + n, ' ', size - n);
  text[size] = '\0';
}

}  // namespace

CLog::CLog(int id, const char* name, CBattery* battery, CTemp* temp)
    : CDriver(id, name, "BB_DEBUG_LOG"), battery_(battery), temp_(temp) {
  DrvTrace("CLog(%d, %s, %s, %s)", id, name, DrvTraceName(battery), DrvTraceName(temp));
  // The three tables are indexed by Kind, so their order must match the enum: GPS, voltage,
  // temperature, G-sensor, OBD.
  static const char* const kLabels[kKinds] = {"GPS", "Voltage", "Temperature", "GSensor", "OBD"};
  static const char* const kFiles[kKinds] = {"gpslog.txt", "voltagelog.txt", "templog.txt", "gsensorlog.txt",
                                             "obdlog.txt"};
  static const char* const kCalls[kKinds] = {"GpsEnable", "VoltageEnable", "TemperatureEnable", "GSensorEnable",
                                             "OBDEnable"};
  for (int k = 0; k < kKinds; ++k) {
    logs_[k].label = kLabels[k];
    logs_[k].file = kFiles[k];
    logs_[k].call = kCalls[k];
  }
  // The constructor goes on if this gives null. BootEnable then returns 0 with bootReady_ still 0,
  // so BootLogPush stops before it can touch the image.
  bootImage_ = static_cast<unsigned char*>(bbMemAlloc(kBootSize));
  if (bootImage_) memset(bootImage_, 0, kBootSize);
  // Kmsg: this driver keeps no kernel-message level; 0.
  DrvDebug(0, "%s, ID:%d, Dbg:%d, Kmsg:%d, LogSize:%d, LogMax:%d\n", this->name, this->id, debugLevel, 0, kBootSize,
           kBootMax);
  // Comes last because it starts the thread, which uses the table and pointers set above.
  Init();
}

CLog::~CLog() {
  Destroy();
  // Whatever protect says: the descriptors go with the driver.
  std::lock_guard<std::mutex> lock(logLock_);
  for (TextLog& l : logs_) {
    if (l.fd >= 0) close(l.fd);
    l.fd = -1;
    l.on = 0;
  }
  bbMemFree(bootImage_);
  bootImage_ = nullptr;
}

int CLog::Init() { return StartTimedThread<CLog>(kPeriodMs); }

int CLog::Wait() {
  // An Enable during the wait sets ms back to 0, so the full period is counted again. Sleeping 1
  // ms at a time lets the loop notice within about a millisecond that alive has cleared; usleep
  // may oversleep, so the period is 10 s at the least.
  for (int ms = 0; ms < kPeriodMs; ++ms) {
    if (!isAlive()) return 0;
    if (restartWait_.exchange(0)) ms = 0;
    usleep(1000);
  }
  return isAlive();
}

int CLog::Enable() {
  // Raised before the base class acts, so a wait that is already running drops the time it has
  // counted. Wait takes the flag with exchange, which makes one Enable restart the count once.
  restartWait_ = 1;
  return CDriver::Enable();
}

int CLog::Exit() {
  // The base result is what the caller gets; the result of LogClose is dropped. When protected,
  // LogClose refuses and the descriptors stay open until the destructor.
  int r = CDriver::Exit();
  LogClose();
  return r;
}

// --- Text logs ---

int CLog::Dated(char* out, size_t size, const char* rest) {
  struct tm t {};
  Clock_GetSystemTimeTM(&t);
  int n = snprintf(out, size, "[%04d/%02d/%02d-%02d:%02d:%02d]%s", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                   t.tm_hour, t.tm_min, t.tm_sec, rest);
  // snprintf returns the length it wanted, not what fitted. Clipping to size - 1 gives callers a
  // count they can pass to write without running past the buffer.
  if (n < 0) return 0;
  return n < static_cast<int>(size) ? n : static_cast<int>(size) - 1;
}

void CLog::WriteLocked(Kind k, const char* data, size_t length) {
  TextLog& l = logs_[k];
  ssize_t w = write(l.fd, data, length);
  if (w == static_cast<ssize_t>(length)) {
    if (l.failing) DrvDebug(0, "%s Log write ok again\n", l.label);
    l.failing = false;
    return;
  }
  // A short write sets no errno, so it is reported as EIO. It counts as a failure like any other,
  // and the rest of the line is not retried.
  int err = w < 0 ? errno : EIO;
  // A pulled card fails every write: the run is logged once.
  if (!l.failing) DrvDebug(-1, "%s Log write error. error:%d(%s)\n", l.label, err, strerror(err));
  l.failing = true;
}

int CLog::Open(Kind k) {
  TextLog& l = logs_[k];
  std::string path = InFolder(l.file);
  if (protect_.load() > 0) {
    l.on = 0;
    DrvDebug(0, "[BOOT LOG] %s protect\n", l.call);
    return 0;
  }
  std::lock_guard<std::mutex> lock(logLock_);
  // Opening an open log succeeds without a second Start line or a second descriptor.
  if (l.on.load()) {
    DrvDebug(0, "%s Log %s open. Enable(%d)\n", l.label, path.c_str(), 1);
    return 1;
  }
  int fd = BoardOpen(path, kTextOpenFlags, kMode);
  if (fd < 0) {
    // Saved at once, since later calls may change errno before it is printed.
    int err = errno;
    l.on = 0;
    DrvDebug(-1, "%s Log %s open. Disable(%d). error:%d(%s)\n", l.label, path.c_str(), 0, err, strerror(err));
    return 0;
  }
  // The descriptor now belongs to this slot. The flag is set after it and under logLock_, so a
  // push that finds the flag on while holding the lock has a valid descriptor.
  l.fd = fd;
  l.failing = false;
  l.on = 1;
  DrvDebug(0, "%s Log %s open. Enable(%d)\n", l.label, path.c_str(), 1);
  char line[64];
  int n = Dated(line, sizeof line, " Start\r\n");
  DrvDebug(3, "%s Log start - %s", l.label, line);
  WriteLocked(k, line, static_cast<size_t>(n));
  return 1;
}

int CLog::GpsEnable() { return Open(kGps); }
int CLog::GSensorEnable() { return Open(kGSensor); }
int CLog::OBDEnable() { return Open(kObd); }

int CLog::VoltageEnable() {
  int r = Open(kVoltage);
  // Runs even when Open returned 0; Pass writes nothing while both of its logs are off. The caller
  // still gets the result of Open.
  Enable();
  return r;
}

int CLog::TemperatureEnable() {
  int r = Open(kTemperature);
  Enable();
  return r;
}

int CLog::GpsLogPush(const char* text, int length) {
  // A negative length or null text ends as an empty copy, and a long one is cut to 255. The copy
  // is made before the enable test because the refusal message prints it, so it must be
  // terminated.
  int max = length < kGpsPushMax ? length : kGpsPushMax;
  char copy[kGpsPushMax + 1];
  size_t n = (text && max > 0) ? strnlen(text, static_cast<size_t>(max)) : 0;
  if (n) memcpy(copy, text, n);
  copy[n] = '\0';
  if (!logs_[kGps].on.load() || protect_.load() > 0) {
    DrvDebug(2, "GPS Log is not enable. push data:%s\n", copy);
    return 0;
  }
  std::lock_guard<std::mutex> lock(logLock_);
  // LogClose may have closed the log between the first test and the lock; without this second test
  // the write would use descriptor -1. The 1 returned below means the log was open, not that the
  // write succeeded.
  if (!logs_[kGps].on.load()) return 0;
  if (n) WriteLocked(kGps, copy, n);
  return 1;
}

int CLog::GSensorLogPush(float x, float y, float z) {
  if (!logs_[kGSensor].on.load() || protect_.load() > 0) {
    DrvDebug(2, "GSensor Log is not enable\n");
    return 0;
  }
  char rest[96];
  snprintf(rest, sizeof rest, ",X:%1.3f,Y:%1.3f,Z:%1.3f\r\n", static_cast<double>(x), static_cast<double>(y),
           static_cast<double>(z));
  char line[128];
  int n = Dated(line, sizeof line, rest);
  std::lock_guard<std::mutex> lock(logLock_);
  if (!logs_[kGSensor].on.load()) return 0;
  WriteLocked(kGSensor, line, static_cast<size_t>(n));
  return 1;
}

int CLog::OBDLogPush(const char* text) {
  if (!logs_[kObd].on.load() || protect_.load() > 0) {
    DrvDebug(2, "OBD Log is not enable\n");
    return 0;
  }
  // Room for the date: 21 characters plus the comma make 22, and resize drops the other 10 bytes.
  // The text is then appended uncut, and no line ending is added, so the caller's text must bring
  // its own.
  std::string line(32, '\0');
  line.resize(static_cast<size_t>(Dated(&line[0], line.size(), ",")));
  if (text) line += text;
  std::lock_guard<std::mutex> lock(logLock_);
  if (!logs_[kObd].on.load()) return 0;
  WriteLocked(kObd, line.data(), line.size());
  return 1;
}

void CLog::CloseLocked(Kind k) {
  TextLog& l = logs_[k];
  if (!l.on.load()) return;
  // Cleared first, so pushes that test without the lock turn away at once. The End line must go
  // out before close, while the descriptor is still valid.
  l.on = 0;
  char line[64];
  int n = Dated(line, sizeof line, " End\r\n");
  WriteLocked(k, line, static_cast<size_t>(n));
  close(l.fd);
  l.fd = -1;
}

int CLog::LogClose() {
  if (protect_.load() > 0) {
    DrvDebug(0, "[BOOT LOG] LogClose protect\n");
    return 0;
  }
  DrvDebug(0, "LogClose. GPS:%d, Voltage:%d, Temp:%d, Boot:%d, Gsensor:%d, OBD:%d\n", IsGpsEnable(),
           IsVoltageEnable(), IsTemperatureEnable(), IsBootEnable(), IsGSensorEnable(), IsOBDEnable());
  {
    // The inner block frees logLock_ before sync, which flushes the whole system and could
    // otherwise hold up every push.
    std::lock_guard<std::mutex> lock(logLock_);
    for (int k = 0; k < kKinds; ++k) CloseLocked(static_cast<Kind>(k));
  }
  sync();
  return 1;
}

int CLog::GSensorDisable() {
  if (protect_.load() > 0) {
    DrvDebug(0, "[BOOT LOG] GSensorDisable protect\n");
    return 0;
  }
  std::lock_guard<std::mutex> lock(logLock_);
  CloseLocked(kGSensor);
  return 1;
}

int CLog::IsLogEnable() {
  // Looks at the text logs alone; the boot log has its own IsBootEnable.
  for (const TextLog& l : logs_) {
    if (l.on.load()) return 1;
  }
  return 0;
}

int CLog::LogProtect(int on) {
  DrvTrace("CLog::LogProtect(%d)", on);
  // Only the level is stored. Logs that are open keep their flag and descriptor, so their pushes
  // resume when the level returns to 0.
  protect_ = on;
  DrvDebug(0, "\n\n LogProtect(%d)\n\n", on);
  return 1;
}

void CLog::Pass() {
  if (protect_.load() > 0 || (!IsVoltageEnable() && !IsTemperatureEnable())) return;
  // The getters below run with logLock_ held. The mutex is not recursive, so a getter that pushed
  // into a text log would deadlock. The flags are tested again because LogClose may have come in
  // between.
  std::lock_guard<std::mutex> lock(logLock_);
  if (battery_ && IsVoltageEnable()) {
    char rest[96];
    snprintf(rest, sizeof rest, ",%02.1f V, ADC:%s\r\n", static_cast<double>(battery_->GetVoltage()),
             battery_->GetV3ADCStr().c_str());
    char line[128];
    int n = Dated(line, sizeof line, rest);
    WriteLocked(kVoltage, line, static_cast<size_t>(n));
  }
  if (temp_ && IsTemperatureEnable()) {
    char rest[96];
    snprintf(rest, sizeof rest, ",TEMP:%03d'C, CPU:%03d'C, ISP:%03d'C\r\n", temp_->GetTemp(), temp_->GetV5_CPUTemp(),
             temp_->GetV5_ISPTemp());
    char line[128];
    int n = Dated(line, sizeof line, rest);
    WriteLocked(kTemperature, line, static_cast<size_t>(n));
  }
}

// --- The boot log ---

bool CLog::BootEventText(int type, int a, float v, int t, int cameras, char text[kTextSize + 1]) {
  // Indexed by type. The null entries are types 0, 3, 4, 10 to 14, 16 and 17; earlier branches
  // catch each of them, so the last branch does not print a null. A new type needs an entry here
  // and a higher limit in the range test.
  static const char* const kPlain[] = {
      nullptr,         "DRIVE ON",       "PARK ON",     nullptr,        nullptr,        "REAR IN",
      "REAR OUT",      "OFF-DC OUT",     "OFF-KEY",     "OFF-ACC OUT",  nullptr,        nullptr,
      nullptr,         nullptr,          nullptr,       "RESET",        nullptr,        nullptr,
      "START-ERROR",   "STOP-ERROR",     "ENC-ERROR",   "SIG-ERROR",    "ENC-DEAD",     "BB-ERROR",
      "GUI-ERROR",     "FORMAT",         "PARK GSENSOR EVT", "WIFI IN", "WIFI OUT",     "WIFI DETECT",
      "NO WIFI"};
  static const char* const kWithPower[] = {nullptr,         nullptr,        nullptr,        "DRIVE TO PARK",
                                           "PARK TO DRIVE", nullptr,        nullptr,        nullptr,
                                           nullptr,         nullptr,        "OFF-LOW VOLT", "OFF-TIME OUT",
                                           "OFF-HIGH TEMP", "RESET-PARK",   "RESET-DRIVE"};
  double volts = static_cast<double>(v);
  char buf[64] = {};
  if (type < 0 || type > 30 || type == 16 || type == 17) {
    snprintf(text, kTextSize + 1, "%s", "UNKNOWN");
    Pad(text, kTextSize);
    return false;
  }
  if (type == 0) {
    snprintf(buf, sizeof buf, "BOOT %02.1fV %03d`C %dCH", volts, t, cameras);
  } else if (type <= 14 && kWithPower[type]) {
    snprintf(buf, sizeof buf, "%s %02.1fV %03d`C", kWithPower[type], volts, t);
  } else if (type == 18 && a > 0) {
    // Four hex digits at least: a = 26 gives "START-ERROR:001a". With a = 0 type 18 falls through
    // to the plain text, whereas types 20, 21, 23 and 24 print a zero as "(0000)".
    snprintf(buf, sizeof buf, "START-ERROR:%04x", static_cast<unsigned>(a));
  } else if ((type == 20 || type == 21 || type == 23 || type == 24) && a >= 0) {
    snprintf(buf, sizeof buf, "%s(%04x)", kPlain[type], static_cast<unsigned>(a));
  } else {
    snprintf(buf, sizeof buf, "%s", kPlain[type]);
  }
  // buf starts zeroed, so a short text brings its NUL along and Pad can find the end; a longer
  // text is cut at 26.
  memcpy(text, buf, kTextSize);
  text[kTextSize] = '\0';
  Pad(text, kTextSize);
  return true;
}

void CLog::SetHeader() {
  char header[kRowSize + 1];
  // Row 0 of the image: 4 digits, 44 blanks and CR LF make exactly 50 bytes, so event row n starts
  // at n * 50. The NUL is not copied.
  snprintf(header, sizeof header, "%04d%44s\r\n", bootCount_, "");
  memcpy(bootImage_, header, kRowSize);
}

int CLog::CreateBootFile() {
  std::string path = InFolder(kBootFile);
  int fd = BoardOpen(path, O_WRONLY | O_CREAT | O_APPEND, kMode);
  if (fd < 0) {
    DrvDebug(-1, "[BOOT LOG] %s create failed errno(%d)\n", path.c_str(), errno);
    return 0;
  }
  DrvDebug(0, "[BOOT LOG] %s create\n", path.c_str());
  // Extends the file with zeros to the full size, and a zero first byte reads back as count 0.
  int r = ftruncate(fd, kBootSize);
  int err = errno;
  close(fd);
  if (r != 0) {
    DrvDebug(-1, "[BOOT LOG] %s truncate error (%d)\n", path.c_str(), err);
    return 0;
  }
  return 1;
}

int CLog::WriteBootImage() {
  std::string path = InFolder(kBootFile);
  // No O_APPEND here: on Linux it would make pwrite add at the end in spite of offset 0. No
  // O_CREAT either, so the file must already exist.
  int fd = BoardOpen(path, O_RDWR | O_SYNC);
  if (fd < 0) {
    DrvDebug(-1, "[BOOT LOG] %s open error (%d)\n", path.c_str(), errno);
    return 0;
  }
  ssize_t w = pwrite(fd, bootImage_, kBootSize, 0);
  int err = errno;
  close(fd);
  if (w != kBootSize) {
    DrvDebug(-1, "[BOOT LOG] %s write error (%d)\n", path.c_str(), w < 0 ? err : EIO);
    return 0;
  }
  return 1;
}

void CLog::LoadBootImage(int countRows, int* bootCountOut, int* offCountOut) {
  std::string path = InFolder(kBootFile);
  DrvDebug(0, "[BOOT LOG] %s exist\n", path.c_str());
  // The fixed image and never more: a longer file is read to its size, a
  // shorter one leaves the rest zero.
  int fd = BoardOpen(path, O_RDONLY);
  if (fd >= 0) {
    size_t got = 0;
    // A read may return fewer bytes than asked, so it goes on until the image is full; end of file
    // or an error stops it. The caller holds bootLock_ and has zeroed the image.
    while (got < static_cast<size_t>(kBootSize)) {
      ssize_t r = pread(fd, bootImage_ + got, kBootSize - got, static_cast<off_t>(got));
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    close(fd);
  } else {
    DrvDebug(-1, "[BOOT LOG] %s read error (%d)\n", path.c_str(), errno);
  }
  // The count: four decimal digits, at most 800; anything else counts 0.
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = bootImage_[i];
    if (c < '0' || c > '9') {
      count = 0;
      break;
    }
    count = count * 10 + (c - '0');
  }
  bootCount_ = count > kBootMax ? kBootMax : count;
  int boots = 0, offs = 0;
  if (countRows > 0) {
    for (int n = 1; n <= bootCount_; ++n) {
      // The event text follows 21 date characters and one blank, hence 22. "BOOT" matches type 0,
      // and "OFF-" matches types 7 to 12.
      const unsigned char* text = bootImage_ + n * kRowSize + 22;
      if (memcmp(text, "BOOT", 4) == 0) ++boots;
      if (memcmp(text, "OFF-", 4) == 0) ++offs;
    }
    if (bootCountOut) *bootCountOut = boots;
    if (offCountOut) *offCountOut = offs;
  }
  DrvDebug(0, "[BOOT LOG] total count:%d, bootCount:%d, offCount:%d\n", bootCount_, boots, offs);
}

int CLog::BootEnable(int countRows, int, int* bootCountOut, int* offCountOut) {
  if (protect_.load() > 0) {
    bootOn_ = 0;
    DrvDebug(0, "[BOOT LOG] BootEnable protect\n");
    return 0;
  }
  std::string marker = InFolder(kBootMarker);
  struct stat st;
  if (BoardStat(marker, &st) <= 0) {
    int err = errno;
    bootOn_ = 0;
    DrvDebug(0, "Boot Log %s open. Disable(%d). error:%d(%s)\n", marker.c_str(), 0, err, strerror(err));
    return 0;
  }
  bootOn_ = 1;
  DrvDebug(0, "Boot Log %s open. Enable(%d)\n", marker.c_str(), 1);
  {
    std::lock_guard<std::mutex> lock(bootLock_);
    // Cleared before the image is wiped, so new pushes are refused until the load is complete.
    bootReady_ = 0;
    if (!bootImage_) return 0;
    memset(bootImage_, 0, kBootSize);
    if (protect_.load() > 0) {
      DrvDebug(0, "[BOOT LOG] CreatBootLog protect\n");
      return 0;
    }
    if (!Exists(InFolder(kBootFile))) {
      if (!CreateBootFile()) {
        DrvDebug(-1, "[BOOT LOG] create failed\n");
        return 0;
      }
      bootCount_ = 0;
      SetHeader();
      if (!WriteBootImage()) {
        DrvDebug(-1, "[BOOT LOG] create failed\n");
        return 0;
      }
      DrvDebug(0, "[BOOT LOG] total count:%d, bootCount:%d, offCount:%d\n", 0, 0, 0);
      if (countRows > 0) {
        if (bootCountOut) *bootCountOut = 0;
        if (offCountOut) *offCountOut = 0;
      }
    } else {
      LoadBootImage(countRows, bootCountOut, offCountOut);
    }
    // Lifts the stop left by an earlier push with last = 1; otherwise the BOOT row below would not
    // be saved.
    lastRowWritten_ = 0;
    bootReady_ = 1;
  }
  // Outside the block because BootLogPush takes bootLock_ itself. Its result is ignored:
  // BootEnable returns 1 even if this row was not saved.
  BootLogPush(0, 0, 0);
  return 1;
}

int CLog::BootLogReady() { return bootReady_.load(); }

int CLog::BootCount() {
  std::lock_guard<std::mutex> lock(bootLock_);
  return bootCount_;
}

void CLog::SaveRow(const char* row) {
  if (bootCount_ < kBootMax) {
    ++bootCount_;
  } else {
    // Full ring: rows 2 to 800 move down to 1 to 799, which drops the oldest, and the new row
    // takes slot 800. The ranges overlap, so memcpy would not do.
    memmove(bootImage_ + kRowSize, bootImage_ + 2 * kRowSize, static_cast<size_t>(kBootMax - 1) * kRowSize);
  }
  SetHeader();
  memcpy(bootImage_ + bootCount_ * kRowSize, row, kRowSize);
  // The file may have gone since it was loaded. Creating it anew loses nothing, because the image
  // holds every row and is written whole.
  if (!Exists(InFolder(kBootFile)) && !CreateBootFile()) {
    DrvDebug(-1, "[BOOT LOG] save failed\n");
    return;
  }
  if (WriteBootImage()) DrvDebug(0, "[BOOT LOG] save:%s", row);
}

int CLog::BootLogPush(int last, int type, int a) {
  if (!bootReady_.load()) {
    DrvDebug(-1, "BootLogPush Error. Boot Log is not ready\n");
    return 0;
  }
  float v = battery_ ? battery_->GetVoltage() : 0.0f;
  int t = temp_ ? temp_->GetTemp() : 0;
  // Only type 0 prints the camera count, so the rear cameras are asked for just then; the 1 added
  // is for the camera that is not a rear one.
  int cameras = type == 0 ? DeviceDrvRearsConnect() + 1 : 1;
  char text[kTextSize + 1];
  if (!BootEventText(type, a, v, t, cameras, text)) {
    DrvDebug(-1, "Boot Log Type is invalid(%d):%s\n", type, text);
    return 0;
  }
  char line[kRowSize + 16];
  std::string rest = std::string(" ") + text + "\r\n";
  Dated(line, sizeof line, rest.c_str());
  char row[kRowSize + 1];
  // With a four-digit year the line is exactly one row: 21 date characters, a blank, 26 of text
  // and CR LF make 50.
  memcpy(row, line, kRowSize);
  row[kRowSize] = '\0';
  DrvDebug(0, "\n\n[BOOT LOG(%d)] %s\n", protect_.load(), row);
  // Tested after the trace, so an event that is refused here still shows in the debug output.
  if (protect_.load() > 0 || !bootOn_.load()) return 0;
  int saved = 0;
  std::lock_guard<std::mutex> lock(bootLock_);
  // Read under bootLock_, so of two threads pushing at once, the second sees a stop set by the
  // first.
  if (!lastRowWritten_.load()) {
    SaveRow(row);
    saved = 1;
  }
  if (last == 1) lastRowWritten_ = 1;
  return saved;
}

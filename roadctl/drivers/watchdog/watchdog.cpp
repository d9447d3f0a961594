// The external watchdog driver: interval, refresh, enable and force files
// written whole (no newline, synchronous); a missing file is skipped.
#include "drivers/watchdog/watchdog.h"

#include <fcntl.h>
#include <sys/time.h>

#include <string>

#include "board/board_file.h"
#include "drivers/base/driver_trace.h"
#include "libqjutil/libqjutil.h"

namespace {

constexpr int kPeriodMs = 2000;
constexpr int kStartInterval = 20;
constexpr char kDir[] = "/sys/devices/platform/ext-watchdog/";
constexpr char kRed[] = "\033[1;31m";
constexpr char kPlain[] = "\033[0m";

// The text written, or "" when the file did not open.
std::string WriteValue(const char* file, int value) {
  std::string text = std::to_string(value);
  // The flags carry no O_CREAT, so a missing file is not created. A result of 0 counts as a
  // failure just like a negative one.
  if (BoardWriteText(std::string(kDir) + file, text, O_WRONLY | O_SYNC, 0644) <= 0) return "";
  return text;
}

}  // namespace

CWatchdog::CWatchdog(int id, const char* name) : CDriver(id, name, "BB_DEBUG_WATCHDOG", true) {
  DrvTrace("CWatchdog(%d, %s)", id, name);
  DrvDebug(0, "%s, ID:%d, Dbg:%d, stop:%d\n", this->name, this->id, debugLevel, stop_.load());
  // Comes last, since the new thread may run a pass before the constructor returns.
  Init();
}

int CWatchdog::Init() {
  // Both are set before the thread exists, so its first pass arms the watchdog and refreshes it.
  stop_ = 0;
  armed_ = false;
  // Refreshing does not depend on the enable flag.
  return StartThread<CWatchdog>(kPeriodMs, true);
}

// The first pass writes interval, then refresh twice: once with the arming and once in the normal
// course. With an interval of 20 s and a pass every 2 s, about ten refreshes fall within one
// interval.
void CWatchdog::Pass() {
  if (!armed_) {
    armed_ = true;
    std::string text = WriteValue("interval", kStartInterval);
    DrvDebug(-1, "%s[EXTERNAL WATCHDOG REFRESH START(%s)]%s\n", kRed, text.c_str(), kPlain);
    WriteValue("refresh", 1);
  }
  // Checked after the arming, so a stop set before the first pass still lets that pass write
  // interval and one refresh.
  if (stop_ > 0) {
    DrvDebug(0, "Watchdog Stopped\n");
    return;
  }
  WriteValue("refresh", 1);
  if (debugLevel > 2) {
    struct timeval tv {};
    Clock_GetTimeVal(&tv);
    // Microseconds are cut to milliseconds: 7 s and 45,600 us print as 7.045.
    DrvDebug(3, "Watchdog run time:%ld.%03ldsec\n", static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec / 1000));
  }
}

int CWatchdog::WatchdogStart() {
  DrvTrace("CWatchdog::WatchdogStart()");
  DrvDebug(-1, "%s[EXTERNAL WATCHDOG REFRESH START]%s\n", kRed, kPlain);
  stop_ = 0;
  return 1;
}

int CWatchdog::WatchdogStop() {
  DrvTrace("CWatchdog::WatchdogStop()");
  DrvDebug(-1, "%s[EXTERNAL WATCHDOG REFRESH STOP]%s\n", kRed, kPlain);
  stop_ = 1;
  return 1;
}

// Works while stopped too, and leaves stop_ as it is. Once armed_ is set, later passes keep this
// value, as they no longer write 20.
int CWatchdog::SetWatchdogRefreshTime(int value) {
  DrvTrace("CWatchdog::SetWatchdogRefreshTime(%d)", value);
  std::string text = WriteValue("interval", value);
  DrvDebug(-1, "%s[EXTERNAL WATCHDOG REFRESH START(%s)]%s\n", kRed, text.c_str(), kPlain);
  WriteValue("refresh", 1);
  return 1;
}

int CWatchdog::WatchdogReset() {
  DrvTrace("CWatchdog::WatchdogReset()");
  DrvDebug(-1, "%s[EXTERNAL WATCHDOG RESET]%s\n", kRed, kPlain);
  WriteValue("enable", 0);
  return 1;
}

int CWatchdog::WatchdogRunExtWDG() {
  DrvTrace("CWatchdog::WatchdogRunExtWDG()");
  DrvDebug(-1, "%s[EXTERNAL WATCHDOG RUN EXT-WDG]%s\n", kRed, kPlain);
  WriteValue("force", 2000);
  return 1;
}

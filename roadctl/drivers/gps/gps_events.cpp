// CGps, the connection events: after every read the state (none, connected,
// receiving) and its posts, the clock post; after every second of silence
// the loss; after every turn the one-shot moving event.
#include <string.h>

#include <string>

#include "drivers/base/event_banner.h"
#include "drivers/gps/gps.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

namespace {

// Turns reads and time-outs into the state field (0 none, 1 connected, 2 receiving) and posts its
// changes to the app. GpsReadProcess runs GpsProcess first, so that the connection events judge
// the read just handled. GpsTimeoutProcess counts silent polls and clears the fix on a loss. Both
// finish with GpsActivateCheck, which needs the state already settled for this turn.
constexpr int kSilentPolls = 3;   // time-outs before the fourth counts
constexpr int kNoFixReads = 3;    // reads without a fix before the fourth counts
constexpr int kActivateKmh = 30;
constexpr int kActivateSec = 10;

int32_t Now() { return static_cast<int32_t>(Clock_GetSystemTime()); }

}  // namespace

int CGps::GpsReadProcess(const char* data, int length) {
  int rmcRead = GpsProcess(data, length);
  GpsConnectionEvents(data, length);
  GpsActivateCheck();
  return rmcRead;
}

void CGps::GpsConnectionEvents(const char* text, int length) {
  if (receiving && fixFlag) {
    noFixReads = 0;
    if (state != 2) {
      receiveTime = Now();
      state = 2;
      DrvEventBanner(this, "[EVENT] GPS Receive OK.\t\t");
      AppUiCommand(APP_MSG_ID_UI_GPS_RECEIVE_OK);
    }
    // Kept apart from the state change above, because a fix may begin as 2D and turn 3D only some
    // reads later.
    if (!timeSynced && fix3d) {
      // An empty date field decodes to zeros; timeSynced then stays 0 and a later 3D read tries
      // again.
      if (rmc.day && rmc.month && rmc.year) {
        timeSynced = 1;
        DrvEventBanner(this, "[EVENT] Time Sync.\t\t");
        std::string sentence(text ? text : "", text && length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0);
        while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r')) sentence.pop_back();
        DrvDebug(0, "GPS Time Sync. NMEA:%s\n", sentence.c_str());
        GPS_GPRMC fix = rmc;
        AppUiGpsRMCCommand(APP_MSG_ID_UI_GPS_TIME_SYNC, fix);
      } else {
        DrvDebug(0, "GPS Time is invalid. Time Sync is cancel.\n");
      }
    }
    return;
  }
  // After a fix, three reads without one keep state 2 and the fourth drops it to 1.
  if (noFixReads < kNoFixReads) {
    ++noFixReads;
    return;
  }
  if (state != 1) {
    connectTime = Now();
    state = 1;
    DrvEventBanner(this, "[EVENT] GPS Connect.\t\t");
    AppUiCommand(APP_MSG_ID_UI_GPS_CONNECT);
  }
}

void CGps::GpsTimeoutProcess() {
  // Once the loss has set state to 0, further silence posts nothing more.
  if (noDataPolls < kSilentPolls) {
    ++noDataPolls;
  } else if (state != 0) {
    int was = state;
    connectTime = Now();
    state = 0;
    receiving = fixFlag = fix3d = rmcSeen = 0;
    {
      // The lock covers the record alone and is released before the reset and the posts below.
      std::lock_guard<std::mutex> lock(dataLock);
      rmc = GPS_GPRMC{};
    }
    SetCyclopsReset();
    DrvEventBanner(this, "[EVENT] GPS Disconnect. %d %d\t\t", was, noDataPolls);
    AppUiCommand(APP_MSG_ID_UI_GPS_DISCONNECT);
  }
  GpsActivateCheck();
}

void CGps::GpsActivateCheck() {
  if (!activateArmed || activatePosted) return;
  // One turn below the speed or outside state 2 discards the time gathered so far, so the ten
  // seconds must be unbroken.
  if (state != 2 || static_cast<int>(rmc.speedKmh) < kActivateKmh) {
    activateStart = {};
    activateElapsed = 0;
    return;
  }
  struct timeval now {};
  Clock_GetTimeVal(&now);
  // A zero start means no run is being timed; the first fast turn only sets it.
  if (activateStart.tv_sec == 0 && activateStart.tv_usec == 0) {
    activateStart = now;
    return;
  }
  struct timeval gap {};
  Clock_GetElapseTimeVal(&activateStart, &now, &gap);
  if (gap.tv_sec < 0) {
    // The clock was set back: the count starts again.
    activateStart = now;
    activateElapsed = 0;
    return;
  }
  // Whole seconds count: a gap of 9.9 s gives 9, still short of kActivateSec.
  activateElapsed = static_cast<int32_t>(gap.tv_sec);
  if (activateElapsed < kActivateSec) return;
  activatePosted = 1;
  DrvEventBanner(this, "[EVENT] GPS Activate\t\t");
  AppUiCommand(APP_MSG_ID_UI_GPS_ACTIVATE);
}

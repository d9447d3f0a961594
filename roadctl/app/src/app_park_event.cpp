// The park session and its file "/mnt/mmc/.CONFIG/parkevent.txt", which
// keeps a session's event counts over a power cycle: 128 bytes, written whole
// at offset 0, four text lines (start time, G-sensor count, motion count,
// save time) and zeros.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "board/board_file.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/app.h"
#include "roadctl/app_service_trace.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_services.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"
#include "app_card_files.h"

namespace {

constexpr char kParkEventFile[] = "/mnt/mmc/.CONFIG/parkevent.txt";
constexpr int kShortParkSec = 600;
constexpr size_t kRecordSize = 128;
// The start line with its newline and NUL.
constexpr size_t kStartLineSize = 32;

ROADCTL_INFO& Info() { return *GetBlackBoxAppInfo(); }
AppPrivateState& State() { return AppGetPrivateState(); }

BB_TM Now() {
  struct tm t {};
  Clock_GetSystemTimeTM(&t);
  BB_TM b{};
  // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. ToSeconds
  // takes the same offsets off again.
  b.year = t.tm_year + 1900;
  b.month = static_cast<uint8_t>(t.tm_mon + 1);
  b.day = static_cast<uint8_t>(t.tm_mday);
  b.hour = static_cast<uint8_t>(t.tm_hour);
  b.minute = static_cast<uint8_t>(t.tm_min);
  b.second = static_cast<uint8_t>(t.tm_sec);
  return b;
}

// The time in the file's form, with its newline.
std::string TimeLine(const BB_TM& t) {
  char text[64];
  snprintf(text, sizeof(text), "%04d/%02d/%02d %02d:%02d:%02d\n", static_cast<int>(t.year), t.month, t.day, t.hour,
           t.minute, t.second);
  return text;
}

bool ParseTime(const char* line, BB_TM* out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // All six numbers must be found, otherwise the caller's value is left as it was.
  if (sscanf(line, "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return false;
  BB_TM t{};
  t.year = y;
  t.month = static_cast<uint8_t>(mo);
  t.day = static_cast<uint8_t>(d);
  t.hour = static_cast<uint8_t>(h);
  t.minute = static_cast<uint8_t>(mi);
  t.second = static_cast<uint8_t>(s);
  *out = t;
  return true;
}

// The file's first line when the file was read whole and it is a start line
// that fits its buffer (with newline and NUL); a damaged one is not used.
bool StoredStartLine(const char* record, size_t length, char* line) {
  // A short read, or a record that starts with a zero byte as Clear leaves it, is refused without
  // a log line. On every refusal the caller's line keeps its earlier content.
  if (length < kRecordSize || record[0] == 0) return false;
  // Looks at 31 bytes only, so that line and newline still leave room for the NUL in the 32-byte
  // buffer.
  const void* newline = memchr(record, '\n', kStartLineSize - 1);
  if (!newline) {
    AppDebug(-1, "Park Event File start line is damaged. keep:%s", line);
    return false;
  }
  // Counts the newline: found at offset 19, it gives n = 20, and the NUL goes to line[20].
  size_t n = static_cast<size_t>(static_cast<const char*>(newline) - record) + 1;
  memcpy(line, record, n);
  line[n] = 0;
  return true;
}

time_t ToSeconds(const BB_TM& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // Both ends of a session are converted with summer time taken as off.
  tm.tm_isdst = 0;
  return mktime(&tm);
}

void LogTimes(const char* head, const BB_TM& on, const BB_TM& off) {
  AppDebug(0, "%s%04d/%02d/%02d %02d:%02d:%02d ~ OFF:%04d/%02d/%02d %02d:%02d:%02d\n", head,
           static_cast<int>(on.year), on.month, on.day, on.hour, on.minute, on.second, static_cast<int>(off.year),
           off.month, off.day, off.hour, off.minute, off.second);
}

// 128 zero bytes over an existing file.
void Clear() {
  int e = AppCardFileWrite(kParkEventFile, nullptr, kRecordSize);
  if (e != 0)
    AppDebug(-1, "Park Event Clear Open Error. error:%d(%s)\n", e, strerror(e));
  else
    AppDebug(0, "Park Event Clear\n");
}

void SaveParked() {
  const ROADCTL_INFO& info = Info();
  const AppPrivateState& state = State();
  char start[kStartLineSize];
  // This session's own start is the default. A valid start line in the file replaces it below, so
  // a session that goes on after a power cycle keeps its first start time.
  snprintf(start, sizeof(start), "%s", TimeLine(info.parkStartTime).c_str());
  // With no events nothing is written, and a file that exists already keeps its content.
  if (state.parkEventGsensor == 0 && state.parkEventMotion == 0) {
    AppDebug(3, "Park Event is none. skip save.\n");
    return;
  }
  if (BoardAccess(kParkEventFile, F_OK) <= 0) {
    AppDebug(0, "Park Event File is not exist.\n");
    // The file is created at its full size first, because the write further down goes over an
    // existing file.
    AppCreateParkEvent(kParkEventFile);
  } else {
    char record[kRecordSize];
    int e = 0;
    // A failed read is only logged; the save then goes on with this session's start time.
    ssize_t n = AppCardFileRead(kParkEventFile, record, sizeof(record), &e);
    if (n < 0)
      AppDebug(-1, "Park Event File Open Error:%d(%s)\n", e, strerror(e));
    else if (StoredStartLine(record, static_cast<size_t>(n), start))
      AppDebug(0, "Park Event File is exist. power on:%s\n", start);
  }
  std::string saved = TimeLine(Now());
  // Zeroed so that the bytes after the text are written as zeros. With counts 3 and 5 the text
  // takes 20 + 2 + 2 + 20 = 44 bytes, leaving 84 zeros.
  char record[kRecordSize] = {};
  snprintf(record, sizeof(record), "%s%d\n%d\n%s", start, static_cast<int>(state.parkEventGsensor),
           static_cast<int>(state.parkEventMotion), saved.c_str());
  int e = AppCardFileWrite(kParkEventFile, record, sizeof(record));
  if (e != 0) {
    AppDebug(-1, "Park Event Create Error. error:%d(%s)\n", e, strerror(e));
    return;
  }
  // Drops the newline, which the log format adds itself.
  saved.pop_back();
  AppDebug(0, "Park Event Save. G:%d, M:%d, %s\n", static_cast<int>(state.parkEventGsensor),
           static_cast<int>(state.parkEventMotion), saved.c_str());
}

}  // namespace

int AppCreateParkEvent(const char* path) { return AppCardFileCreate(path, kRecordSize, "[Park Event]"); }

void AppParkEventSave() {
  AppServiceTrace("AppParkEventSave()");
  if (Info().recordMode == 0) {
    // In drive mode there is no park session to keep, so stored counts are wiped and a missing
    // file is not created.
    if (BoardAccess(kParkEventFile, F_OK) > 0) Clear();
    return;
  }
  SaveParked();
}

int AppParkEventLoad(int keep) {
  AppServiceTrace("AppParkEventLoad(%d)", keep);
  ROADCTL_INFO& info = Info();
  AppPrivateState& state = State();
  // Everything is reset to a new session starting now before the file is touched, so each early
  // return of 0 leaves usable values behind.
  info.parkStartTime = Now();
  info.parkEndTime = BB_TM{};
  info.parkEventGsensor = 0;
  info.parkEventMotion = 0;
  state.parkEventGsensor = 0;
  state.parkEventMotion = 0;
  if (BoardAccess(kParkEventFile, F_OK) <= 0) {
    AppDebug(3, "Park Event File is not exist.\n");
    return 0;
  }
  FILE* file = BoardFopen(kParkEventFile, "r");
  if (!file) {
    int e = errno;
    AppDebug(-1, "Park Event File Open(%s) Error:%d(%s)\n", kParkEventFile, e, strerror(e));
    return 0;
  }
  static const char* const kReadErrors[] = {
      "Park Event File On Time Read Error:%d(%s)\n", "Park Event File Gsensor Num Read Error:%d(%s)\n",
      "Park Event File Motion Num Read Error:%d(%s)\n", "Park Event File Off Time Read Error:%d(%s)\n"};
  char lines[4][kRecordSize];
  for (int i = 0; i < 4; ++i) {
    // fgets does not set errno at end of file; clearing it keeps an older error out of the log.
    errno = 0;
    // A zeroed file ends here too: without newlines the first read takes 127 bytes, the second the
    // last byte, and the third finds the end, so the load returns 0.
    if (!fgets(lines[i], sizeof(lines[i]), file)) {
      int e = errno;
      fclose(file);
      AppDebug(-1, kReadErrors[i], e, strerror(e));
      return 0;
    }
  }
  fclose(file);
  BB_TM on{}, off{};
  // A time that does not parse stays all zero, and a count that does not parse stays 0; neither
  // stops the load.
  ParseTime(lines[0], &on);
  ParseTime(lines[3], &off);
  int g = 0, m = 0;
  sscanf(lines[1], "%d", &g);
  sscanf(lines[2], "%d", &m);
  info.parkStartTime = on;
  info.parkEndTime = off;
  info.parkEventGsensor = g;
  info.parkEventMotion = m;
  char head[64];
  snprintf(head, sizeof(head), "Park Event Load. G:%d, M:%d, ", g, m);
  AppDebug(0, "%s%04d/%02d/%02d %02d:%02d:%02d ~ %04d/%02d/%02d %02d:%02d:%02d\n", head, static_cast<int>(on.year),
           on.month, on.day, on.hour, on.minute, on.second, static_cast<int>(off.year), off.month, off.day, off.hour,
           off.minute, off.second);
  // Either count is enough for 1, and the result is the same whether or not the session is kept.
  const int result = (g > 0 || m > 0) ? 1 : 0;
  // Keeping the session makes new events count on from the stored numbers and leaves the file as
  // it is, so the next save can take over its start line. Otherwise the file is zeroed, so that
  // the same events are not loaded again.
  if (keep) {
    state.parkEventGsensor = g;
    state.parkEventMotion = m;
    AppDebug(0, "Park Event Start Number G:%d, M:%d\n", g, m);
    return result;
  }
  Clear();
  return result;
}

void AppParkEventUpdate() {
  AppServiceTrace("AppParkEventUpdate()");
  ROADCTL_INFO& info = Info();
  AppPrivateState& state = State();
  info.parkEndTime = Now();
  // Hands the running counts over to the shared info, where AppParkEventNotiWithoutGUI reads them,
  // before the running ones restart at 0.
  info.parkEventGsensor = state.parkEventGsensor;
  info.parkEventMotion = state.parkEventMotion;
  state.parkEventGsensor = 0;
  state.parkEventMotion = 0;
  char head[64];
  snprintf(head, sizeof(head), "Park Event:%d, Motion:%d, ON:", static_cast<int>(info.parkEventGsensor),
           static_cast<int>(info.parkEventMotion));
  LogTimes(head, info.parkStartTime, info.parkEndTime);
  if (BoardAccess(kParkEventFile, F_OK) <= 0) return;
  if (BoardUnlink(kParkEventFile) > 0) {
    AppDebug(0, "Park Event File Delete Success. - %s\n", kParkEventFile);
  } else {
    // Taken before AppDebug and strerror run, since later calls may change errno.
    int e = errno;
    AppDebug(-1, "Park Event File Delete(%s) Error:%d(%s)\n", kParkEventFile, e, strerror(e));
  }
  // Pushes the removal out to the card, so that a power cut soon after does not bring the old
  // counts back. It also runs when the delete failed.
  sync();
}

int AppParkEventNotiWithoutGUI() {
  AppServiceTrace("AppParkEventNotiWithoutGUI()");
  ROADCTL_INFO& info = Info();
  AppPrivateState& state = State();
  // Copied first because the fields are zeroed further down.
  const int g = info.parkEventGsensor, m = info.parkEventMotion;
  AppDebug(0, "AppParkEventNotiWithoutGUI gsensor:%d, motion:%d\n", g, m);
  int posted = 0;
  // Only the G-sensor count decides: g = 0 with m = 5 posts nothing and returns 0, while g = 1
  // posts both numbers.
  if (GetParkEventNotiTypeValue() > 0 && g > 0) {
    AppUi2ParamCommand(APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION, g, m);
    posted = 1;
  }
  // Cleared whether or not a notification went out, so one session is announced at most once. The
  // times go as well, so AppGetParkDuration has to be called before this to get the real length.
  info.parkStartTime = BB_TM{};
  info.parkEndTime = BB_TM{};
  info.parkEventGsensor = 0;
  info.parkEventMotion = 0;
  state.parkEventGsensor = 0;
  state.parkEventMotion = 0;
  return posted;
}

int AppGetParkDuration() {
  AppServiceTrace("AppGetParkDuration()");
  const ROADCTL_INFO& info = Info();
  const time_t on = ToSeconds(info.parkStartTime), off = ToSeconds(info.parkEndTime);
  LogTimes("Park Duration ON:", info.parkStartTime, info.parkEndTime);
  // Equal or reversed times, such as two cleared ones, give no duration; 0 is returned and logged
  // as an error.
  if (on < off) {
    const int seconds = static_cast<int>(off - on);
    AppDebug(0, "Park Duration : %d\n", seconds);
    return seconds;
  }
  AppDebug(-1, "AppGetParkDuration Error\n");
  return 0;
}

void AppParkToDriveGPSMute() {
  // A duration of 0 from unusable times counts as short too, so the announcement is skipped then
  // as well. Exactly 600 seconds is no longer short.
  if (AppGetParkDuration() < kShortParkSec) AppGpsAnnounceSkip();
}

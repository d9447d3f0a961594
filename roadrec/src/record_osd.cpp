// The overlay line of every recorded frame, the GPS report of the GPS test
// overlay, and the debug and custom texts. Runs once per frame and channel on
// the recorder's threads: stack buffers only, no allocation.
#include <time.h>

#include <cstdio>
#include <cstring>

#include "board/board_clock.h"
#include "libjnxfont.h"
#include "roadrec/record_info.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr_callback.h"

namespace {

// Formats status text from copies of the record info, the user data and the local time, and draws
// it into a YUV frame through the font library. RECORD_OSD_DrawDateTime makes the choice: with the
// GPS test on, channel 0 gets a seven-line satellite report, and otherwise the frame gets one
// status line. RECORD_OSD_MakeString builds that line and returns its length, from which
// RECORD_OSD_CenterX works out the left edge. The debug and custom texts skip this path and go
// straight to the double-size draw call.
constexpr int kLine = 128;
constexpr int kSpeedText = 64;
constexpr int32_t kWhite = 0xffff;
constexpr int kReportX = 50;
constexpr int kReportY = 50;
constexpr int kReportStep = 80;
constexpr int kReportRatio = 2;
constexpr int kOffReasonHighTemperature = 5;

struct tm LocalNow() {
  struct timespec ts = {};
  // When the board clock cannot be read, the system's real-time clock stands in, so the line still
  // gets a time.
  if (BoardClockNow(&ts) < 0) clock_gettime(CLOCK_REALTIME, &ts);
  time_t t = ts.tv_sec;
  struct tm local;
  // Zeroed first, so a failed conversion leaves defined fields to print.
  memset(&local, 0, sizeof local);
  localtime_r(&t, &local);
  return local;
}

void SpeedText(const UserDataRecord& u, int speedUnit, char out[kSpeedText]) {
  const bool mph = speedUnit != 0;
  // Without the GPS bit the speed field is not used. The dashes take three characters like the
  // digits, so the rest of the line does not shift when the fix comes or goes.
  if (!(u.status & kUserDataGps)) {
    snprintf(out, kSpeedText, "%s", mph ? "---mi/h" : "---km/h");
    return;
  }
  const uint8_t kmh = u.speed;
  // The conversion cuts off the fraction: 100 km/h gives 62.1 and prints "062mi/h". The highest
  // input, 255, gives 158, so three digits are enough.
  if (mph)
    snprintf(out, kSpeedText, "%03dmi/h", int(uint8_t(int(float(kmh) * 0.621371f))));
  else
    snprintf(out, kSpeedText, "%03dkm/h", int(kmh));
}

int CameraCount(const ROADREC_INFO& info) {
  // Starts at 1 for the camera that has no rear slot, so two connected rear cameras give 3.
  int count = 1;
  for (uint8_t connected : info.rearConnect)
    if (connected) ++count;
  return count;
}

AppFontPosition Position(int x, int y, int32_t flags, int width, int height) {
  AppFontPosition p;
  p.x = x;
  p.y = y;
  p.colour = kWhite;
  p.flags = flags;
  p.width = width;
  p.height = height;
  return p;
}

// Levels to "%02d, " each, from index first up to (not including) last.
void LevelList(const int32_t* snr, int first, int last, char out[kLine]) {
  int used = 0;
  out[0] = 0;
  // snprintf returns the length it wanted, which can exceed the room left. This test then ends the
  // loop before the remaining size could turn negative.
  for (int k = first; k < last && used < kLine - 1; ++k) {
    int n = snprintf(out + used, size_t(kLine - used), "%02d, ", snr[k]);
    if (n < 0) break;
    used += n;
  }
}

void DrawReport(unsigned char* frame, int width, int height, const UserDataRecord& u) {
  const GPS_SENSITIVITY s = UserDataGetSensitivity(u);
  // satCount comes from another process: it indexes 30-entry arrays.
  int count = s.satCount;
  if (count < 0) count = 0;
  if (count > kGpsSatellites) count = kGpsSatellites;
  int32_t snr[kGpsSatellites], prn[kGpsSatellites];
  memcpy(snr, s.snr, sizeof snr);
  memcpy(prn, s.prn, sizeof prn);
  // Sorts the first count entries by falling level and swaps prn along with snr, so each number
  // stays with its level. Entries past count keep their places.
  if (count > 1)
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j)
        if (snr[j] > snr[i]) {
          int32_t t = snr[i];
          snr[i] = snr[j];
          snr[j] = t;
          t = prn[i];
          prn[i] = prn[j];
          prn[j] = t;
        }

  char lines[7][kLine];
  const struct tm now = LocalNow();
  snprintf(lines[0], kLine, "%04d/%02d/%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
           now.tm_hour, now.tm_min, now.tm_sec);
  const char* fix = s.fixType == 2 ? "2D" : s.fixType == 3 ? "3D" : "NO";
  snprintf(lines[1], kLine, "Speed : %d[%s], HDOP : %2.2f", s.speed, fix, double(s.hdop));
  // 125 seconds prints as "2 MIN 05 SEC". With the low status byte at zero, the stored time is
  // ignored and zeros are shown.
  if (s.gpsStatus & 0xff)
    snprintf(lines[2], kLine, "TTFF : %d MIN %02d SEC", s.ttff / 60, s.ttff % 60);
  else
    snprintf(lines[2], kLine, "TTFF : 0 MIN 00 SEC");
  snprintf(lines[3], kLine, "Satellite : %d, MAX : %d[%d]", count, snr[0], prn[0]);
  // The divisor is five however many satellites there are: levels 40, 30, 20, 0 and 0 give 18.
  const int mean = (snr[0] + snr[1] + snr[2] + snr[3] + snr[4]) / 5;
  snprintf(lines[4], kLine, "AVG : %d[%d %d %d %d %d]", mean, snr[0], snr[1], snr[2], snr[3], snr[4]);
  LevelList(snr, 0, count < 8 ? count : 8, lines[5]);
  // The two rows show entries 0 to 7 and 8 to 14, so at most 15 levels appear. With eight
  // satellites or fewer this row is an empty string.
  LevelList(snr, 8, count < 15 ? count : 15, lines[6]);
  for (int k = 0; k < 7; ++k) {
    // The rows start at y 50, 130 and so on down to 530.
    const AppFontPosition p = Position(kReportX, kReportY + k * kReportStep, 0, width, height);
    AppFontDraw_YUV_Ratio(frame, lines[k], &p, kReportRatio);
  }
}

}  // namespace

int RECORD_OSD_MakeString(char* buffer, int size, int, int, int tempFlag, int offReason) {
  const ROADREC_INFO info = RecordInfoNow();
  UserDataRecord u;
  RecordCopyUserData(&u);
  char speed[kSpeedText];
  SpeedText(u, info.speedUnit, speed);
  const struct tm now = LocalNow();
  // The stored voltage is in tenths, so 124 prints as "12.40V".
  const double volts = double(float(u.voltage) / 10.0f);
  // The blank after "ON" keeps both words three characters wide, so the channel count stays in
  // place.
  const char* mic = u.micMute == 0 ? "ON " : "OFF";
  const int year = now.tm_year + 1900, month = now.tm_mon + 1;
  char line[kLine];
  int length;
  if (tempFlag <= 0)
    length = snprintf(line, sizeof line,
                      "Kestro %s V%01d.%01d%01d.%01d%01d%01d %04d%02d%02d-%02dh%02dm%02ds %s %02.2fV MIC %s %01dCH",
                      "TZ84", 1, 0, 0, 0, 0, 3, year, month, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, speed,
                      volts, mic, CameraCount(info));
  else
    length =
        snprintf(line, sizeof line,
                 "Kestro %s V%01d.%01d%01d.%01d%01d%01d %04d%02d%02d-%02dh%02dm%02ds %s %02.2fV %d'C MIC %s %01dCH",
                 "TZ84", 1, 0, 0, 0, 0, 3, year, month, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, speed,
                 volts, int(u.temperature), mic, CameraCount(info));
  if (length < 0) length = 0;
  if (length < kLine - 1) {
    // High temperature takes precedence over night vision, and the suffix is added only while the
    // line has room.
    const char* suffix = offReason == kOffReasonHighTemperature ? " HTS" : u.nightVision ? " ANV" : " STD";
    const int n = snprintf(line + length, size_t(kLine - length), "%s", suffix);
    if (n > 0) length += n;
  }
  // snprintf reports the untruncated length, so it is brought back to the 127 characters the line
  // can hold.
  if (length > kLine - 1) length = kLine - 1;
  if (buffer && size > 0) {
    // Two bytes are held back and one of them takes the terminator: a size of 20 copies at most 18
    // characters. The returned length is that of the built line, not of this copy.
    int copy = size >= 2 ? size - 2 : 0;
    if (copy > length) copy = length;
    memcpy(buffer, line, size_t(copy));
    buffer[copy] = 0;
  }
  return length;
}

uint32_t RECORD_OSD_CenterX(int width, int length) {
  // 64-bit arithmetic keeps the product from overflowing. Text as wide as the frame or wider
  // starts at 0, and text 800 wide in a frame of 1920 starts at 560.
  const int64_t text = int64_t(length) * kAppFontCell;
  if (width <= 0 || text >= width) return 0;
  return uint32_t((width - text) / 2);
}

int RECORD_OSD_DrawDateTime(unsigned char* frame, int value, int channel, int, int width, int height, int tempFlag,
                            int offReason) {
  const ROADREC_INFO info = RecordInfoNow();
  if (info.gpsTest && channel == 0) {
    UserDataRecord u;
    RecordCopyUserData(&u);
    DrawReport(frame, width, height, u);
    return 0;
  }
  char line[kLine];
  const int length = RECORD_OSD_MakeString(line, sizeof line, channel, value, tempFlag, offReason);
  const AppFontPosition p = Position(int(RECORD_OSD_CenterX(width, length)), 4, 0, width, height);
  AppFontDraw_YUV(frame, line, &p);
  return 0;
}

int RECORD_OSD_DrawISPDebug(unsigned char* frame, const char* text, int width, int height, int tempFlag) {
  char line[kLine];
  // Passing a null pointer to %s is undefined, so null becomes an empty text.
  if (!text) text = "";
  if (tempFlag > 0) {
    UserDataRecord u;
    RecordCopyUserData(&u);
    snprintf(line, sizeof line, "%s %d'C", text, int(u.temperature));
  } else {
    snprintf(line, sizeof line, "%s", text);
  }
  // The text starts 40 rows above the bottom edge, at y 1040 in a frame 1080 high.
  const AppFontPosition p = Position(10, height - 40, 0, width, height);
  AppFontDraw_YUV_Double(frame, line, &p);
  return 0;
}

int RECORD_OSD_DrawCustom(unsigned char* frame, const char* text, int x, int y, int width, int height) {
  const AppFontPosition p = Position(x, y, kAppFontBox, width, height);
  AppFontDraw_YUV_Double(frame, text ? text : "", &p);
  return 0;
}

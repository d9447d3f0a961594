// CGps, the data side: each read of the port to at most one handled
// sentence, the stored fix, the fix type and HDOP, the satellite snapshot,
// and the getters.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>

#include "drivers/gps/gps.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/log/log.h"

namespace {

// The framing state is one for all calls, as the receiver keeps it.
NmeaFramer g_framer;

// The tags in the order they are searched, one group after the other.
const char* const kRmcTags[] = {"$GPRMC", "$GNRMC", "$GLRMC"};
// A tag in these lists needs its counterpart without the dollar sign in GPSParseData; otherwise
// the sentence is found and framed there but ends as kNone.
const char* const kGsaTags[] = {"$GPGSA", "$GNGSA", "$GLGSA"};
const char* const kGsvTags[] = {"$GPGSV", "$GNGSV"};

// The third name is optional, for groups with two tags.
bool Is(const char* type, const char* a, const char* b, const char* c = nullptr) {
  return strcmp(type, a) == 0 || strcmp(type, b) == 0 || (c && strcmp(type, c) == 0);
}

}  // namespace

// GpsProcess compares with 1 exactly, so any other value turns the raw log off.
int CGps::SetLog(int flag) {
  logOn = flag;
  return 1;
}

// Handles one sentence a read, chosen by group and not by position: with a GSA ahead of an RMC in
// the same read, the RMC is taken and the GSA dropped. Returns 1 for a handled RMC alone; for GSA
// and GSV it returns 0 and lastHandled tells them from a failure.
int CGps::GpsProcess(const char* data, int length) {
  lastHandled = kNone;
  lastReject = NmeaReject::kNone;
  if (!data || length <= 0 || !buffers.rx || !buffers.work) return 0;
  if (length > kGpsReadMax) {
    DrvDebug(2, "GpsProcess - read of %d bytes cut to %d\n", length, kGpsReadMax);
    length = kGpsReadMax;
  }
  if (logOn == 1 && logDriver && length >= 2) logDriver->GpsLogPush(data, length);
  // Every search below ends inside the NUL-terminated receive buffer.
  if (data != buffers.rx) memmove(buffers.rx, data, static_cast<size_t>(length));
  // Needs one byte beyond kGpsReadMax in the receive buffer. The memmove above allows data to
  // overlap that buffer.
  buffers.rx[length] = '\0';
  const char* rx = buffers.rx;

  GPS_STR_INFO info{};
  NmeaReject why = NmeaReject::kNone;
  // Stops at the first tag that yields a sentence and keeps the first reject reason, so later tags
  // cannot hide why an earlier one failed.
  auto search = [&](const char* const* tags, int n) {
    for (int i = 0; i < n && !info.text; ++i) {
      NmeaReject r;
      if (!FindString(rx, length, tags[i], &info, &r) && why == NmeaReject::kNone) why = r;
    }
  };
  search(kRmcTags, 3);
  if (!info.text) search(kGsaTags, 3);
  if (!info.text) search(kGsvTags, 2);
  if (!info.text) {
    if (why == NmeaReject::kNone) why = ClassifyOther(rx, length);
    if (why != NmeaReject::kNone) LogReject(why, rx, length);
    return 0;
  }

  memset(buffers.work, 0, kGpsBufferSize);
  memcpy(buffers.work, info.text, static_cast<size_t>(info.length));
  Handled handled;
  {
    // Keeps GetGPSSensitivity from copying a half-updated snapshot. The lock ends with this block,
    // before the camera check and the g-sensor call.
    std::lock_guard<std::mutex> lock(dataLock);
    handled = GPSParseData(buffers.work, info.length, &why);
  }
  if (handled == kNone) {
    if (why != NmeaReject::kNone) LogReject(why, rx, length);
    return 0;
  }
  lastHandled = handled;
  LogAccepted();
  if (handled != kRmc) return 0;
  // Both must hold: the RMC was taken as valid and the fix flag is set.
  int flag = receiving && fixFlag ? 1 : 0;
  // Runs without a fix too. The stored rmc is then still the last good one, so the flag must go
  // with it; the g-sensor gets speed 0 instead of the old speed.
  SpeedCamCheck(rmc, flag);
  if (gsensorDriver) gsensorDriver->SetSetupHelpGPSSpeed(flag ? rmc.speedKmhInt : 0);
  return 1;
}

// Call with dataLock held. The framer keeps its state between calls, so a sentence may begin in
// one call and finish in another. Stops at the first accepted sentence, which also cancels a
// reject reported before it.
CGps::Handled CGps::GPSParseData(const char* text, int length, NmeaReject* reject) {
  GPS_MESG mesg;
  NmeaSplitCuts cuts;
  *reject = NmeaReject::kNone;
  bool accepted = false;
  for (int i = 0; i < length && !accepted; ++i) {
    NmeaReject r = NmeaReject::kNone;
    NmeaFramer::Result res = g_framer.Feed(text[i], &mesg, &r, &cuts);
    if (res == NmeaFramer::kAccepted) accepted = true;
    if (res == NmeaFramer::kRejected && *reject == NmeaReject::kNone) *reject = r;
  }
  if (!accepted) return kNone;
  *reject = NmeaReject::kNone;
  const char* type = mesg.field[0];
  // Cut or dropped fields are logged, but the sentence is still handled with what is left.
  if (cuts.cutFields || cuts.droppedFields)
    DrvDebug(2, "NMEA %s: %d fields cut to %d characters, %d fields past %d dropped\n", type, cuts.cutFields,
             kNmeaFieldSize - 1, cuts.droppedFields, kNmeaFields);
  if (Is(type, "GPRMC", "GNRMC", "GLRMC")) {
    NmeaGPRMC(mesg);
    return kRmc;
  }
  if (Is(type, "GPGSA", "GNGSA", "GLGSA")) {
    NmeaGPGSA(mesg);
    return kGsa;
  }
  if (Is(type, "GPGSV", "GNGSV")) {
    NmeaGPGSV(mesg);
    return kGsv;
  }
  return kNone;
}

// Clears position and speed alone; satellites, fix type and HDOP keep their values from the other
// sentences.
void CGps::ClearFixInSnapshot() {
  sense.latitude = 0;
  sense.longitude = 0;
  sense.speed = 0;
}

void CGps::NmeaGPRMC(const GPS_MESG& mesg) {
  rmcSeen = 1;
  GPS_GPRMC r;
  int valid = NmeaDecodeRMC(mesg, &r);
  // During a replay the RMC's own validity decides, without a GSA having to confirm the fix.
  if (replay.Active()) fixFlag = 1;
  // Leaves rmc untouched, so the last good fix stays available to the getters.
  if (!valid || !fixFlag) {
    receiving = 0;
    ClearFixInSnapshot();
    return;
  }
  receiving = 1;
  sense.latitude = r.latDeg;
  sense.longitude = r.lonDeg;
  sense.speed = r.speedKmhInt;
  rmc = r;
  uint32_t kmh = static_cast<uint32_t>(r.speedKmhInt);
  // A sum of speeds, one per valid RMC: 60, 60 and 30 km/h add 150.
  distanceSum += kmh;
  if (kmh > maxSpeed) maxSpeed = kmh;
}

// Type 2 is a 2D fix and 3 a 3D fix. Missing fields count as 0, thus no fix.
void CGps::NmeaGPGSA(const GPS_MESG& mesg) {
  int type = mesg.count > 2 ? NmeaInt(mesg.field[2]) : 0;
  sense.fixType = static_cast<uint8_t>(type);
  fix3d = type >= 3;
  fixFlag = type >= 2;
  sense.hdop = mesg.count > 16 ? NmeaFloat(mesg.field[16]) : 0.0f;
  // Losing the fix takes effect at once; regaining it waits for the next valid RMC, which sets
  // receiving again.
  if (!fixFlag) receiving = 0;
}

void CGps::NmeaGPGSV(const GPS_MESG& mesg) {
  int total = mesg.count > 1 ? NmeaInt(mesg.field[1]) : 0;
  int number = mesg.count > 2 ? NmeaInt(mesg.field[2]) : 0;
  // The first message of a cycle restarts the collection, discarding an unfinished cycle.
  if (number == 1) gsv.collected = 0;
  for (int g = 0; g < 4; ++g) {
    // Each satellite takes four fields from index 4, number first and SNR last: for g = 1 that is
    // 8 to 11. The last message may carry fewer than four satellites.
    int at = 4 + g * 4;
    if (mesg.count < at + 4 || mesg.field[at][0] == '\0') continue;
    if (gsv.collected >= kGsvMax) break;
    int snr = std::min(std::max(NmeaInt(mesg.field[at + 3]), 0), 255);
    gsv.numbers[gsv.collected] = NmeaInt(mesg.field[at]);
    gsv.snr[gsv.collected] = static_cast<uint8_t>(snr);
    ++gsv.collected;
  }
  // Publishes on the closing message, such as 3 of 3; until then the snapshot shows the previous
  // cycle.
  if (total < 1 || number != total) return;
  int n = std::min(gsv.collected, kGpsSatellites);
  sense.satCount = n;
  // Unused slots are zeroed so satellites of an earlier cycle disappear.
  for (int i = 0; i < kGpsSatellites; ++i) {
    sense.snr[i] = i < n ? gsv.snr[i] : 0;
    sense.prn[i] = i < n ? gsv.numbers[i] : 0;
  }
  CalculateSNR();
}

void CGps::CalculateSNR() {
  uint8_t sorted[kGsvMax];
  int n = gsv.collected;
  memcpy(sorted, gsv.snr, static_cast<size_t>(n));
  std::sort(sorted, sorted + n, std::greater<uint8_t>());
  int top[5] = {};
  int sum = 0;
  for (int i = 0; i < 5 && i < n; ++i) sum += top[i] = sorted[i];
  gsv.count = n;
  // Divides by 5 whatever the count, so missing satellites weigh as 0: three at 40 give 120 / 5 =
  // 24.
  gsv.mean = sum / 5;
  gsv.best = n > 0 ? sorted[0] : 0;
  gsv.collected = 0;
  DrvDebug(3, "Total=%d, SNR=%d+%d+%d+%d+%d=%d=%d db, Max=%d db\n", gsv.count, top[0], top[1], top[2], top[3], top[4],
           sum, gsv.mean, gsv.best);
}

NmeaReject CGps::ClassifyOther(const char* text, int length) {
  // A framer of its own, so that this second pass over the text leaves g_framer's state alone.
  NmeaFramer framer;
  GPS_MESG mesg;
  NmeaSplitCuts cuts;
  NmeaReject first = NmeaReject::kNone;
  for (int i = 0; i < length; ++i) {
    NmeaReject r = NmeaReject::kNone;
    NmeaFramer::Result res = framer.Feed(text[i], &mesg, &r, &cuts);
    if (res == NmeaFramer::kAccepted) {
      // Well-formed sentences of other types are no fault.
      DrvDebug(4, "GpsProcess - %s not handled\n", mesg.field[0]);
      LogAccepted();
      return NmeaReject::kNone;
    }
    if (res == NmeaFramer::kRejected && first == NmeaReject::kNone) first = r;
  }
  // The text ended inside a sentence: within the checksum it was truncated, before it the checksum
  // is missing.
  if (first == NmeaReject::kNone && framer.InSentence())
    first = framer.InChecksum() ? NmeaReject::kTruncated : NmeaReject::kNoChecksum;
  return first;
}

void CGps::LogReject(NmeaReject why, const char* text, int length) {
  char shown[200];
  NmeaEscape(text, length, 40, shown, sizeof(shown));
  // The first of a run always prints; a noisy line must not flood the console.
  int level = rejectRun == 0 ? -1 : 2;
  ++rejectRun;
  ++rejectTotal;
  lastReject = why;
  DrvDebug(level, "NMEA rejected (%s): \"%s\"\n", NmeaRejectName(why), shown);
}

// Ends a run of rejects with one line giving its length; the next reject then prints at the
// first-of-run level again.
void CGps::LogAccepted() {
  if (rejectRun == 0) return;
  DrvDebug(0, "NMEA accepted again after %d rejected reads\n", rejectRun);
  rejectRun = 0;
}

// --- Getters ---

int CGps::GetGPSInfoFloat(float* lat, float* lon, float* speed) {
  // Read once, so the values and the returned state agree. Any state above 0 gives the stored
  // position, state 2 alone the speed.
  int s = state;
  if (lat) *lat = s > 0 ? rmc.latRaw : 0.0f;
  if (lon) *lon = s > 0 ? rmc.lonRaw : 0.0f;
  if (speed) *speed = s == 2 ? rmc.speedKmh : 0.0f;
  return s;
}

int CGps::GetGPSInfoFloat(float* lat, float* lon, float* speed, int* north, int* east) {
  int s = GetGPSInfoFloat(lat, lon, speed);
  // Hemisphere flags come from the stored record whatever the state.
  if (north) *north = rmc.north;
  if (east) *east = rmc.east;
  return s;
}

int CGps::GetGPSInfoFloatWGS84(float* lat, float* lon) {
  int s = state;
  if (lat) *lat = s > 0 ? rmc.latDeg : 0.0f;
  if (lon) *lon = s > 0 ? rmc.lonDeg : 0.0f;
  return s;
}

int CGps::GetGPSInfoInt(int* lat, int* lon, int* speed) {
  int s = state;
  if (lat) *lat = s > 0 ? rmc.latDigits : 0;
  if (lon) *lon = s > 0 ? rmc.lonDigits : 0;
  if (speed) *speed = s == 2 ? rmc.speedKmhInt : 0;
  return s;
}

int CGps::GetGPSInfoInt(int* lat, int* lon, int* speed, int* north, int* east) {
  int s = GetGPSInfoInt(lat, lon, speed);
  if (north) *north = rmc.north;
  if (east) *east = rmc.east;
  return s;
}

// Raises the maximum but cannot lower it; passing 0 just reads it.
uint32_t CGps::SetMaxSpeed(uint32_t v) {
  if (v > maxSpeed) maxSpeed = v;
  return maxSpeed;
}

int CGps::GpsSNR() const { return state == 0 ? 0 : gsv.mean; }

int CGps::GpsSNRInfo(int* count, int* mean, int* best) const {
  bool on = state != 0;
  if (count) *count = on ? gsv.count : 0;
  if (mean) *mean = on ? gsv.mean : 0;
  if (best) *best = on ? gsv.best : 0;
  return 1;
}

int CGps::GetGPSSensitivity(GPS_SENSITIVITY* out) {
  if (!out) return 0;
  std::lock_guard<std::mutex> lock(dataLock);
  if (state > 0) {
    *out = sense;
  } else {
    *out = GPS_SENSITIVITY{};
  }
  // Set after the copy, so status and ttff are filled in even when the rest is zero.
  out->gpsStatus = state;
  int gap = receiveTime - connectTime;
  // Received at 130 after connecting at 100 gives 30; a receive time older than the connection
  // gives 0.
  out->ttff = gap > 0 ? gap : 0;
  return 1;
}

int CGps::ReceiveTmeGap() {
  DrvDebug(2, "ReceiveTime:%d, DisconnectTime:%d\n", receiveTime, connectTime);
  int gap = receiveTime - connectTime;
  return gap > 0 ? gap : 0;
}

int CGps::GetGPSTime(struct tm* t) { return ConvertRMCTime2TM(rmc, t); }

// struct tm counts months from 0 and years from 1900, so month 3 of year 24 becomes 2 and 124. The
// weekday, day of year and daylight fields are left as the caller had them.
int CGps::ConvertRMCTime2TM(const GPS_GPRMC& record, struct tm* t) {
  if (!t) return 0;
  t->tm_sec = record.second;
  t->tm_min = record.minute;
  t->tm_hour = record.hour;
  t->tm_mday = record.day;
  t->tm_mon = record.month - 1;
  t->tm_year = record.year + 100;
  DrvDebug(2, "ConvertRMCTime2TM - %04d/%02d/%02d-%02d:%02d:%02d\n", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
           t->tm_hour, t->tm_min, t->tm_sec);
  return 1;
}

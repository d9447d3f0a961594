// The NMEA sentence builder and the drive files of tracks.
#include "sim/nmea.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <sstream>


namespace sim {

namespace {

// The attribute has the compiler check the arguments against the format string. The result is cut
// to 255 characters, so the callers format short pieces and join them as strings.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  return buf;
}

// ddmm.mmmmm (digits 2) or dddmm.mmmmm (digits 3) of |deg|.
std::string Angle(double deg, int digits) {
  // The sign is dropped here; NmeaRmc turns it into the N/S or E/W letter. 47.5 with two digits
  // gives "4730.00000".
  double a = fabs(deg);
  int whole = static_cast<int>(a);
  double minutes = (a - whole) * 60.0;
  // From 59.999995 on, "%08.5f" would round the minutes up to 60.00000, which is no valid value,
  // so they carry into the next whole degree.
  if (minutes >= 59.999995) {
    ++whole;
    minutes = 0;
  }
  return Format(digits == 2 ? "%02d%08.5f" : "%03d%08.5f", whole, minutes);
}

}  // namespace

// The checksum is the XOR of the bytes between "$" and "*", both left out, so body must come
// without either.
std::string NmeaFrame(const std::string& body) {
  unsigned x = 0;
  for (unsigned char c : body) x ^= c;
  return "$" + body + Format("*%02X\r\n", x & 0xff);
}

std::string NmeaRmc(const std::string& talker, time_t utc, const NmeaTrackPoint& p) {
  struct tm t;
  gmtime_r(&utc, &t);
  std::string hms = Format("%02d%02d%02d.00", t.tm_hour, t.tm_min, t.tm_sec);
  std::string date = Format("%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
  // Without a fix the time and date are still sent, while the six fields from latitude to course
  // stay empty so that the date keeps its place.
  if (!p.fix) return NmeaFrame(talker + "RMC," + hms + ",V,,,,,,," + date + ",,,N");
  // RMC gives speed in knots, and one knot is 1.852 km/h: 50 km/h is written as 27.00.
  return NmeaFrame(talker + "RMC," + hms + ",A," + Angle(p.lat, 2) + (p.lat < 0 ? ",S," : ",N,") + Angle(p.lon, 3) +
                   (p.lon < 0 ? ",W," : ",E,") + Format("%.2f,%.1f,", p.kmh / 1.852, p.course) + date + ",,,A");
}

std::string NmeaGsa(const std::string& talker, const NmeaTrackPoint& p, const std::vector<NmeaSatellite>& sats) {
  std::string body = talker + "GSA,A," + (p.fix ? "3" : "1");
  // GSA has twelve satellite slots whatever the sky holds. Unused ones stay empty, so the eight of
  // NmeaSky leave four bare commas, and without a fix all twelve are bare.
  for (size_t i = 0; i < 12; ++i) body += p.fix && i < sats.size() ? Format(",%02d", sats[i].prn) : ",";
  body += p.fix ? ",2.1,1.2,1.7" : ",99.99,99.99,99.99";
  return NmeaFrame(body);
}

std::vector<std::string> NmeaGsv(const std::string& talker, const std::vector<NmeaSatellite>& sats) {
  std::vector<std::string> out;
  // Rounds up to four satellites a sentence: 8 give two sentences, 9 would give three, and none
  // give an empty list.
  size_t total = (sats.size() + 3) / 4;
  for (size_t n = 0; n < total; ++n) {
    std::string body = talker + Format("GSV,%zu,%zu,%02zu", total, n + 1, sats.size());
    for (size_t i = n * 4; i < n * 4 + 4 && i < sats.size(); ++i)
      body += Format(",%02d,%02d,%03d,%02d", sats[i].prn, sats[i].elevation, sats[i].azimuth, sats[i].snr);
    out.push_back(NmeaFrame(body));
  }
  return out;
}

// The sky depends on seconds alone, so the same track always yields the same drive text.
std::vector<NmeaSatellite> NmeaSky(int seconds) {
  static const int kPrn[8] = {2, 5, 7, 12, 15, 19, 24, 29};
  std::vector<NmeaSatellite> sats;
  for (int i = 0; i < 8; ++i) {
    // A slow swing per satellite, inside 20-45 dB.
    int snr = 20 + (i * 7 + seconds / 4 + (i % 3) * seconds / 9) % 26;
    sats.push_back({kPrn[i], 15 + i * 9, (i * 47 + seconds / 30) % 360, snr});
  }
  return sats;
}

// Points are appended as they are read, so after a failure *points still holds those of the lines
// before the bad one. *start is set first, to 2024-03-01 09:05:00 UTC, and stays so unless a "#
// start" line replaces it.
bool NmeaParseTrack(const std::string& text, std::vector<NmeaTrackPoint>* points, time_t* start, std::string* error) {
  struct tm t = {};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 9;
  t.tm_min = 5;
  *start = timegm(&t);
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '#') {
      int y, mo, d, h, mi, s;
      // A "#" line that does not yield all six numbers is an ordinary comment and is skipped.
      if (sscanf(line.c_str(), "# start %d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6) {
        struct tm st = {};
        st.tm_year = y - 1900;
        st.tm_mon = mo - 1;
        st.tm_mday = d;
        st.tm_hour = h;
        st.tm_min = mi;
        st.tm_sec = s;
        *start = timegm(&st);
      }
      continue;
    }
    if (line.rfind("seconds,", 0) == 0) continue;  // the header
    NmeaTrackPoint p;
    int fix = 0;
    char tail = 0;
    // The extra %c catches text after the last field: a clean line converts exactly six items, and
    // "0,47,8,0,0,1x" converts seven and is refused.
    if (sscanf(line.c_str(), "%d,%lf,%lf,%lf,%lf,%d%c", &p.seconds, &p.lat, &p.lon, &p.kmh, &p.course, &fix, &tail) !=
            6 ||
        p.seconds < 0 || fabs(p.lat) > 90 || fabs(p.lon) > 180 || p.kmh < 0 || (fix != 0 && fix != 1)) {
      *error = "line " + std::to_string(number) + ": not \"seconds,lat,lon,kmh,course,fix\": " + line;
      return false;
    }
    p.fix = fix == 1;
    points->push_back(p);
  }
  return true;
}

// Each point becomes one burst of RMC, GSA and GSV. With eight satellites that is four sentences,
// and GSV is sent even without a fix.
std::string NmeaDrive(const std::vector<NmeaTrackPoint>& points, time_t start, const std::string& talker) {
  std::string out;
  for (const NmeaTrackPoint& p : points) {
    std::vector<NmeaSatellite> sky = NmeaSky(p.seconds);
    out += NmeaRmc(talker, start + p.seconds, p);
    out += NmeaGsa(talker, p, sky);
    for (const std::string& s : NmeaGsv(talker, sky)) out += s;
  }
  return out;
}

}  // namespace sim

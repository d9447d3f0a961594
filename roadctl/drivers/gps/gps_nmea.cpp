// NMEA framing, the comma split, the sentence search and the RMC decoder.
#include "drivers/gps/gps_nmea.h"

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Turns raw GPS bytes into split sentences and decoded values. NmeaFramer collects what lies
// between "$" and "*", compares its XOR with the two hex digits after it and hands a good body to
// NmeaSplit. FindString instead locates a whole sentence inside a read and points into the
// caller's text, so its result lasts no longer than that buffer. NmeaDecodeRMC builds the
// position, speed and date record from the split fields through the number helpers, which bound
// bad input.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is no NMEA checksum
}

bool Printable(unsigned char c) { return c >= 0x20 && c <= 0x7e; }

// A double beyond the range of float has no defined conversion, so it is held at the limit first.
// NaN fails both comparisons and needs its own test.
float ToFloat(double v) {
  if (isnan(v)) return 0.0f;
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

int32_t ToInt(double v) {
  if (isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The first n characters of field as a number (n <= 3).
int32_t HeadInt(const char* field, int n) {
  // Four zeroed bytes leave a terminator after at most three copied characters.
  char head[4] = {};
  memcpy(head, field, strnlen(field, static_cast<size_t>(n)));
  return NmeaInt(head);
}

// Degrees from "ddmm.mmmm" or "dddmm.mmmm": n degree characters, minutes after.
double Degrees(const char* field, int n) {
  // "4807.038" with n = 2 gives 48 + 7.038 / 60, about 48.1173. The length test keeps field + n
  // from passing the terminator of a short field.
  size_t len = strlen(field);
  double minutes = len > static_cast<size_t>(n) ? NmeaDouble(field + n) : 0.0;
  return HeadInt(field, n) + minutes / 60.0;
}

// Two degree characters when index 4 is the point ("4807.038", "9831.000"),
// else three ("01131.000").
double DegreesByPoint(const char* field) { return Degrees(field, field[4] == '.' ? 2 : 3); }

}  // namespace

// Without a default label, a compiler with switch warnings can point out a reason added to the
// enum but not named here.
const char* NmeaRejectName(NmeaReject r) {
  switch (r) {
    case NmeaReject::kBadChecksum: return "bad checksum";
    case NmeaReject::kNoChecksum: return "no checksum";
    case NmeaReject::kTruncated: return "truncated";
    case NmeaReject::kTooLong: return "too long";
    case NmeaReject::kNonAscii: return "non-ASCII";
    case NmeaReject::kNoComma: return "no comma";
    case NmeaReject::kNone: break;
  }
  return "none";
}

void NmeaFramer::Reset() {
  state_ = kIdle;
  length_ = 0;
  sumCount_ = 0;
  noise_ = false;
}

// Call it for each character in order. A "$" inside a body does not restart the sentence; it is
// stored and counts in the checksum.
NmeaFramer::Result NmeaFramer::Feed(char c, GPS_MESG* mesg, NmeaReject* reject, NmeaSplitCuts* cuts) {
  switch (state_) {
    case kIdle:
      if (c == '$') {
        state_ = kBody;
        length_ = 0;
        noise_ = false;
      }
      return kNotComplete;
    case kBody:
      if (c == '*') {
        state_ = kChecksum;
        sumCount_ = 0;
        return kNotComplete;
      }
      // The longest body kept is 254 characters, which also keeps the uint8_t length_ from
      // wrapping. After the reset the rest of the sentence is skipped until the next "$".
      if (length_ + 1 >= kNmeaBodySize) {
        Reset();
        *reject = NmeaReject::kTooLong;
        return kRejected;
      }
      // The byte is only noted here, so the framing stays in step up to the checksum and the
      // refusal comes there.
      if (!Printable(static_cast<unsigned char>(c))) noise_ = true;
      body_[length_++] = c;
      return kNotComplete;
    case kChecksum: {
      sum_[sumCount_++] = c;
      if (sumCount_ < 2) return kNotComplete;
      // Set before the verdict, so the next "$" starts a new sentence whether this one is accepted
      // or refused.
      state_ = kIdle;
      // HexValue gives -1 for a bad digit, and each needs its own test: hi = 1 with lo = -1 would
      // add up to 15 and could match a real XOR.
      int hi = HexValue(sum_[0]), lo = HexValue(sum_[1]);
      uint8_t x = 0;
      for (int i = 0; i < length_; ++i) x ^= static_cast<uint8_t>(body_[i]);
      // Noise is tested first, since a body with such a byte can still carry a matching checksum.
      if (noise_) {
        *reject = NmeaReject::kNonAscii;
      } else if (hi < 0 || lo < 0 || x != hi * 16 + lo) {
        *reject = NmeaReject::kBadChecksum;
      } else if (!memchr(body_, ',', length_)) {
        *reject = NmeaReject::kNoComma;  // the empty body too
      } else {
        NmeaSplit(body_, length_, mesg, cuts);
        return kAccepted;
      }
      return kRejected;
    }
  }
  return kNotComplete;
}

void NmeaSplit(const char* body, int length, GPS_MESG* mesg, NmeaSplitCuts* cuts) {
  // The zero fill terminates every field and leaves the unused ones empty.
  memset(mesg, 0, sizeof(*mesg));
  int f = 0, at = 0;
  bool cut = false;
  // The loop runs one step past the last byte to close the final field, without reading
  // body[length]. "A,,B" gives three fields, an empty body one.
  for (int i = 0; i <= length; ++i) {
    if (i == length || body[i] == ',') {
      if (f < kNmeaFields) {
        ++f;
        if (cut && cuts) ++cuts->cutFields;
      } else if (cuts) {
        ++cuts->droppedFields;
      }
      at = 0;
      cut = false;
      continue;
    }
    // f may now be 50, which is no valid index; the surplus field is counted when it closes.
    if (f >= kNmeaFields) continue;
    if (at < kNmeaFieldSize - 1) {
      mesg->field[f][at++] = body[i];
    } else {
      cut = true;
    }
  }
  mesg->count = static_cast<uint8_t>(f);
}

int ParseGPSMsg(const char* text, GPS_MESG* mesg) {
  NmeaSplit(text, static_cast<int>(strnlen(text, kGpsReadMax)), mesg, nullptr);
  return mesg->count;
}

int CheckSum(const char* text, int value) {
  uint8_t x = 0;
  for (const char* p = text; *p; ++p) x ^= static_cast<uint8_t>(*p);
  return x == value ? 0 : -1;
}

int FindString(const char* text, int length, const char* tag, GPS_STR_INFO* info, NmeaReject* reject) {
  *reject = NmeaReject::kNone;
  size_t n = strlen(tag);
  if (length <= 0 || n == 0) return 0;
  const char* end = text + length;
  // The search is bound by length, so the read needs no terminator and may contain NUL bytes.
  const char* start = static_cast<const char*>(memmem(text, static_cast<size_t>(length), tag, n));
  if (!start) return 0;
  const char* p = start + n;
  while (p < end && *p != '*' && *p != '\r' && *p != '\n') ++p;
  if (p == end || *p != '*') {
    *reject = NmeaReject::kNoChecksum;
    return 0;
  }
  // end - p includes the star, so "*4" at the end of the read fails on length, while "*4\r\n" is
  // long enough and fails on the line end.
  if (end - p < 3 || p[1] == '\r' || p[1] == '\n' || p[2] == '\r' || p[2] == '\n') {
    *reject = NmeaReject::kTruncated;
    return 0;
  }
  info->text = start;
  // For "$GPRMC,A*47" the star is at index 8 and the length is 11.
  info->length = static_cast<int>(p + 3 - start);
  return 1;
}

int32_t ConvertFloatToInt(const char* text) {
  // "4807.038" gives 4807038, as the point is skipped. 64 bits hold the one step beyond INT32_MAX
  // before the return.
  int64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') continue;
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

int32_t NmeaInt(const char* field) {
  long v = strtol(field, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double NmeaDouble(const char* field) {
  double v = strtod(field, nullptr);
  // strtod accepts "nan" and "inf" as text; NaN becomes 0 here, while infinity passes on to be
  // held by ToFloat or ToInt.
  return isnan(v) ? 0.0 : v;
}

float NmeaFloat(const char* field) { return ToFloat(NmeaDouble(field)); }

int NmeaDecodeRMC(const GPS_MESG& m, GPS_GPRMC* out) {
  static const char kEmpty[kNmeaFieldSize] = {};
  GPS_GPRMC r{};
  const char* f[10];
  // A short sentence has fewer than ten fields; the missing ones read as empty and decode to 0.
  for (int i = 0; i < 10; ++i) f[i] = i < m.count ? m.field[i] : kEmpty;

  int32_t hms = NmeaInt(f[1]);
  // 123519 splits into 12, 35 and 19.
  r.hour = static_cast<uint8_t>(hms / 10000);
  r.minute = static_cast<uint8_t>(hms / 100 % 100);
  r.second = static_cast<uint8_t>(hms % 100);
  r.valid = strcmp(f[2], "A") == 0;

  r.latRaw = NmeaFloat(f[3]);
  r.latDigits = ConvertFloatToInt(f[3]);
  r.north = strcmp(f[4], "N") == 0;
  double lat = Degrees(f[3], 2);
  // Anything but "N", an empty field included, gives the negative sign; latDeg carries no sign.
  r.latSigned = r.north ? lat : -lat;
  r.latDeg = ToFloat(DegreesByPoint(f[3]));

  r.lonRaw = NmeaFloat(f[5]);
  r.lonDigits = ConvertFloatToInt(f[5]);
  r.east = strcmp(f[6], "E") == 0;
  double lon = Degrees(f[5], 3);
  r.lonSigned = r.east ? lon : -lon;
  r.lonDeg = ToFloat(DegreesByPoint(f[5]));

  // A negative speed is no speed: it would shrink the distance and wrap the
  // unsigned maximum.
  double knots = NmeaDouble(f[7]);
  if (knots < 0) knots = 0;
  r.speedKnots = ToInt(knots);
  double kmh = knots * 1.852;
  // Tested before the cast, so a huge or infinite speed never reaches the integer conversion. 22.4
  // knots is 41.48 km/h and is stored as 41.
  if (kmh >= 255.0) {
    r.speedKmhInt = 255;
    r.speedKmh = 255.0f;
  } else {
    r.speedKmhInt = static_cast<int32_t>(kmh);
    r.speedKmh = static_cast<float>(r.speedKmhInt);
  }
  r.course = NmeaFloat(f[8]);

  int32_t dmy = NmeaInt(f[9]);
  // 230394 splits into day 23, month 3 and year 94.
  r.day = static_cast<uint8_t>(dmy / 10000);
  r.month = static_cast<uint8_t>(dmy / 100 % 100);
  r.year = static_cast<uint8_t>(dmy % 100);
  *out = r;
  return r.valid;
}

double deg2rad(double deg) { return deg * M_PI / 180.0; }
double rad2deg(double rad) { return rad * 180.0 / M_PI; }

double distance(double lat1, double lon1, double lat2, double lon2) {
  double c = sin(deg2rad(lat1)) * sin(deg2rad(lat2)) +
             cos(deg2rad(lat1)) * cos(deg2rad(lat2)) * cos(deg2rad(lon1 - lon2));
  // Rounding can take the same point just past 1.
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  // acos gives the angle between the points; one degree is 60 minutes of arc, 1.1515 miles each,
  // so about 111,190 m.
  return rad2deg(acos(c)) * 60 * 1.1515 * 1000 * 1.609344;
}

double CalRealDistance(double lat1, double lon1, double lat2, double lon2) {
  return distance(lat1, lon1, lat2, lon2);
}

void NmeaEscape(const char* text, int length, int max, char* out, int n) {
  int o = 0;
  // The margin leaves room for a four-character escape and the terminator. Backslash is escaped
  // too, so a "\x" in the output always starts an escape.
  for (int i = 0; i < length && i < max && o + 5 < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (Printable(c) && c != '\\') {
      out[o++] = static_cast<char>(c);
    } else {
      o += snprintf(out + o, static_cast<size_t>(n - o), "\\x%02x", c);
    }
  }
  if (n > 0) out[o < n ? o : n - 1] = '\0';
}

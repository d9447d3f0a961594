// NMEA 0183 sentences as the GPS driver reads them: the framing of one
// sentence ("$" body "*" two hex digits, the checksum the XOR of the body),
// the comma split, the search of a sentence in a read and the decoders of
// the RMC fields. Pure code, no driver state.
#pragma once

#include <stdint.h>

#include "roadctl/posts/post_records.h"

constexpr int kGpsBufferSize = 4096;  // the receive and the work buffer
constexpr int kGpsReadMax = kGpsBufferSize - 1;
constexpr int kNmeaBodySize = 255;   // a body reaching this size is discarded
constexpr int kNmeaFields = 50;
constexpr int kNmeaFieldSize = 20;   // 19 characters and the terminator
constexpr int kGsvMax = 100;

// One sentence split at commas; field 0 is talker and type ("GPRMC").
struct GPS_MESG {
  char field[kNmeaFields][kNmeaFieldSize];
  uint8_t count;
};

// The satellites of the current GSV cycle and the last evaluation.
struct GPS_GPGSV {
  int32_t numbers[kGsvMax];
  uint8_t snr[kGsvMax];
  int32_t collected;
  int32_t mean;   // of the best five
  int32_t best;
  int32_t count;  // collected at the last evaluation
};

// A sentence inside a read: from "$" through the two checksum characters.
struct GPS_STR_INFO {
  const char* text;
  int length;
};

// Why a sentence or a read was refused.
enum class NmeaReject : uint8_t {
  kNone = 0,
  kBadChecksum,
  kNoChecksum,
  kTruncated,
  kTooLong,
  kNonAscii,
  kNoComma,
};
const char* NmeaRejectName(NmeaReject r);

// What the split had to drop to fit GPS_MESG.
struct NmeaSplitCuts {
  int cutFields = 0;      // fields longer than 19 characters, cut
  int droppedFields = 0;  // fields past the 50th
};

// The framing, one character at a time.
class NmeaFramer {
 public:
  enum Result { kNotComplete = 0, kAccepted = 1, kRejected = 2 };
  // kAccepted: *mesg holds the sentence; kRejected: *reject says why.
  Result Feed(char c, GPS_MESG* mesg, NmeaReject* reject, NmeaSplitCuts* cuts);
  void Reset();
  bool InSentence() const { return state_ != kIdle; }
  bool InChecksum() const { return state_ == kChecksum; }

 private:
  enum State : uint8_t { kIdle, kBody, kChecksum };
  State state_ = kIdle;
  char body_[kNmeaBodySize] = {};
  uint8_t length_ = 0;
  char sum_[2] = {};
  uint8_t sumCount_ = 0;
  bool noise_ = false;  // a byte outside 0x20-0x7E in the body
};

// Splits body (length bytes, no "$" or "*") at every ",". Fields beyond 19
// characters are cut, fields past 50 dropped; empty fields stay empty.
void NmeaSplit(const char* body, int length, GPS_MESG* mesg, NmeaSplitCuts* cuts);
// The comma split of a NUL-terminated text, without checksum. The field count.
int ParseGPSMsg(const char* text, GPS_MESG* mesg);
// 0 when the XOR of the text's bytes equals value, else -1.
int CheckSum(const char* text, int value);

// The first occurrence of tag in text[0, length), then its "*" and the two
// characters after it, all before the line ends. 1 and *info; 0 with
// *reject kNone (no tag), kNoChecksum (no "*" on the line) or kTruncated
// (fewer than two characters after it).
int FindString(const char* text, int length, const char* tag, GPS_STR_INFO* info, NmeaReject* reject);

// Every decimal digit of text read as one integer (held at INT32_MAX).
int32_t ConvertFloatToInt(const char* text);
// The field as a number; empty or no number is 0, out of range is held at
// the limit.
int32_t NmeaInt(const char* field);
double NmeaDouble(const char* field);
float NmeaFloat(const char* field);

// The RMC fields into a fresh record; its valid flag.
int NmeaDecodeRMC(const GPS_MESG& mesg, GPS_GPRMC* out);

// Great-circle distance in metres between two positions in degrees.
double deg2rad(double deg);
double rad2deg(double rad);
double distance(double lat1, double lon1, double lat2, double lon2);
double CalRealDistance(double lat1, double lon1, double lat2, double lon2);

// The first max bytes of text, non-printables as \xNN, into out (size n).
void NmeaEscape(const char* text, int length, int max, char* out, int n);

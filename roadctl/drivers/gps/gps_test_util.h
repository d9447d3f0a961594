// Sentences for the GPS tests: a body framed with its checksum, and a
// CGps on the doubles with its log level.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "drivers/gps/gps.h"

namespace gpstest {

inline std::string Hex2(unsigned v) {
  char b[3];
  snprintf(b, sizeof(b), "%02X", v & 0xff);
  return b;
}

inline unsigned Xor(const std::string& body) {
  unsigned x = 0;
  for (unsigned char c : body) x ^= c;
  return x;
}

// "$" body "*" checksum CR LF.
inline std::string Sentence(const std::string& body) { return "$" + body + "*" + Hex2(Xor(body)) + "\r\n"; }

// One read as the receiver thread hands it over (data side and events).
inline int Feed(CGps& gps, const std::string& read) {
  return gps.GpsReadProcess(read.data(), static_cast<int>(read.size()));
}

// Reads without a sentence until the driver counts the receiver connected
// (the fourth read without a fix): the stored fix stays as it is.
inline void Connect(CGps& gps) {
  for (int i = 0; i < 4; ++i) Feed(gps, "\r\n");
}

// Seconds of silence until the receiver is lost (the fourth).
inline void Lose(CGps& gps) {
  for (int i = 0; i < 4; ++i) gps.GpsTimeoutProcess();
}

// A driver at that debug level (BB_DEBUG_GPS is read at creation).
inline std::unique_ptr<CGps> MakeGps(int level = 0) {
  setenv("BB_DEBUG_GPS", std::to_string(level).c_str(), 1);
  auto gps = std::make_unique<CGps>(3, "GPS Driver");
  unsetenv("BB_DEBUG_GPS");
  return gps;
}

}  // namespace gpstest

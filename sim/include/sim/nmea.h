// NMEA 0183 sentences as a GPS receiver writes them (RMC, GSA, GSV in groups
// of four, talker GP or GN, checksums), and the drive files made from a
// track: one RMC, one GSA and the GSV group per second.
#pragma once

#include <time.h>

#include <string>
#include <vector>

namespace sim {

// "$" body "*" checksum CR LF.
std::string NmeaFrame(const std::string& body);

// One second of a track ("seconds,lat,lon,kmh,course,fix").
struct NmeaTrackPoint {
  int seconds = 0;
  double lat = 0, lon = 0;  // degrees, negative south and west
  double kmh = 0;
  double course = 0;
  bool fix = false;
};

struct NmeaSatellite {
  int prn, elevation, azimuth, snr;
};

// The sentences of one point at that UTC time (seconds since the epoch).
std::string NmeaRmc(const std::string& talker, time_t utc, const NmeaTrackPoint& p);
std::string NmeaGsa(const std::string& talker, const NmeaTrackPoint& p, const std::vector<NmeaSatellite>& sats);
std::vector<std::string> NmeaGsv(const std::string& talker, const std::vector<NmeaSatellite>& sats);
// The satellites in view at that second: 8, SNR 20-45.
std::vector<NmeaSatellite> NmeaSky(int seconds);

// A track file: "seconds,lat,lon,kmh,course,fix" lines, "#" comments, an
// optional "# start YYYY-MM-DD HH:MM:SS" (UTC; 2024-03-01 09:05:00 without
// one). False with *error naming the line.
bool NmeaParseTrack(const std::string& text, std::vector<NmeaTrackPoint>* points, time_t* start, std::string* error);
// The drive file of a track: per point RMC, GSA and the GSV group.
std::string NmeaDrive(const std::vector<NmeaTrackPoint>& points, time_t start, const std::string& talker);

}  // namespace sim

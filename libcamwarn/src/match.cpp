// Matching of fixes against the loaded database: the camera search and its
// following, and the parking check.
#include <cmath>
#include <cstring>

#include "camwarn_internal.h"

namespace camwarn {

// Follows one camera or warning point from fix to fix and answers parking checks. For a good fix,
// sfDriv_speedcam_check lets Search choose a target when none is followed; Follow then measures to
// it, moves g_match on and writes the alert. A camera is followed through stages 1, 2 and 3 (P3,
// P2, P1), a warning point in stage 4. g_match outlives the call and holds a record number into
// the loaded tables, so it must be reset whenever they change.
MatchState g_match;

namespace {

// Windows and reaches of the tests.
constexpr int kApproachWindow = 15;  // P3, P2 and warning points
constexpr int kCameraWindow = 10;    // P1
constexpr int kParkingWindow = 30;
constexpr uint32_t kApproachReach = 150;
constexpr uint32_t kWarningReach = 100;
constexpr uint32_t kCameraReach = 250;
constexpr uint32_t kParkingReach = 50;
constexpr int kMinSpeed = 3;            // km/h; a candidate must be faster
constexpr uint32_t kGiveUpMargin = 30;  // metres beyond the nearest seen
constexpr uint32_t kPassedReach = 200;  // a passed point is let go beyond this

// Rounding can carry a cosine just outside [-1, 1]; acos would give NaN.
double Clamp(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }

uint32_t Metres(double sigma) { return static_cast<uint32_t>(sigma * kEarthRadius); }

// Solves the spherical triangle for the cosine of the bearing. acos only gives 0 to 180 degrees,
// so the sign of the longitude difference picks the western half: 40.5 becomes 319.5 and returns
// 319. A target a hair west of north can return 360, which Within treats like 0.
int BearingOver(double sigma, double lat1, double lon1, double lat2, double lon2) {
  const double phi1 = lat1 * kDegToRad, phi2 = lat2 * kDegToRad;
  const double denominator = std::cos(phi1) * std::sin(sigma);
  if (sigma == 0.0 || denominator == 0.0) return 0;
  const double ratio = (std::sin(phi2) - std::sin(phi1) * std::cos(sigma)) / denominator;
  if (std::isnan(ratio)) return 0;
  double theta = std::acos(Clamp(ratio)) * kRadToDeg;
  if (std::sin((lon2 - lon1) * kDegToRad) < 0.0) theta = 360.0 - theta;
  return static_cast<int>(theta);
}

// Heading match, reach, ahead and facing of one point; its distance and
// facing difference when it passes.
bool TestPoint(const CamPointEntry& point, const Fix& fix, int window, uint32_t reach,
               uint32_t* distance, int* facing) {
  if (!Within(AngleDiff(fix.heading, point.heading), window)) return false;
  const double lat = point.lat, lon = point.lon;
  const double sigma = CentralAngle(fix.lat, fix.lon, lat, lon);
  const uint32_t d = Metres(sigma);
  if (d > reach) return false;
  const int bearing = BearingOver(sigma, fix.lat, fix.lon, lat, lon);
  if (!Within(AngleDiff(fix.heading, bearing), window)) return false;
  const int f = AngleDiff(point.heading, bearing);
  // Not implied by the two angle tests above: with window 15, fix heading 0, point heading 10 and
  // bearing 350, both pass, but 10 against 350 differs by 340, which is under 345.
  if (!Within(f, window)) return false;
  *distance = d;
  *facing = f;
  return true;
}

// The point the state follows, and its window.
const CamPointEntry& FollowedPoint() {
  if (g_match.stage == 4) return sfdriv_db.warnings[g_match.record];
  // Stage 1 gives p[2], stage 2 p[1] and stage 3 p[0]. Callers need a non-zero stage.
  return sfdriv_db.cameras[g_match.record].p[3 - g_match.stage];
}

int FollowedWindow() { return g_match.stage == 3 ? kCameraWindow : kApproachWindow; }

uint32_t DistanceTo(const CamPointEntry& p, const Fix& fix) {
  return Distance(fix.lat, fix.lon, p.lat, p.lon);
}

// The point still faces the vehicle: its heading against the bearing to it.
bool Faces(const CamPointEntry& p, const Fix& fix, int window) {
  // Driving past a point turns the bearing to it around: a point heading 90 is seen at 90 before
  // and near 270 after, so the match fails.
  return Within(AngleDiff(p.heading, Bearing(fix.lat, fix.lon, p.lat, p.lon)), window);
}

uint32_t CodeOfKind(uint8_t kind, uint32_t code) {
  switch (kind) {
    case 'T': return CAMWARN_ALERT_T;
    case 'S': return CAMWARN_ALERT_S;
    case 'A': return CAMWARN_ALERT_A;
    case 'B': return CAMWARN_ALERT_B;
    default: return code;  // tracked, but raises no alert of its own
  }
}

// A fix without finite coordinates counts as no fix; said once per run of
// them.
bool HasPosition(const CamQuery* query, const char* caller) {
  static bool reported = false;
  const double lat = query->lat, lon = query->lon;
  if (std::isfinite(lat) && std::isfinite(lon)) {
    reported = false;
    return true;
  }
  if (!reported) kLog.Print(-1, "%s: fix without a finite position, taken as no fix\n", caller);
  reported = true;
  return false;
}

void WriteAlert(CamAlert* alert, uint32_t code, uint8_t value, uint32_t distance) {
  alert->code = code;
  alert->value = value;
  alert->distance = static_cast<uint16_t>(distance > 65535u ? 65535u : distance);
}

// Looks for a camera, else a warning point, around the fix; follows what it
// finds.
void Search(const Fix& fix) {
  g_match.count = 0;
  ForEachNear(g_camera_grid, sfdriv_db.n_cameras, fix.lat, fix.lon, [&](uint32_t i) {
    Candidate c;
    if (!TestCamera(sfdriv_db.cameras[i], i, fix, &c)) return;
    // Only the first four are kept but all are counted; above four, SearchRealCamera returns 0 and
    // the first one found is followed.
    if (g_match.count < kMaxCandidates) g_match.candidates[g_match.count] = c;
    ++g_match.count;
  });
  if (g_match.count > 0) {
    const Candidate& c = g_match.candidates[g_match.count == 1 ? 0 : SearchRealCamera(g_match.count)];
    g_match.stage = c.stage;
    g_match.record = c.record;
    g_match.min_distance = c.distance;
    return;
  }
  bool found = false;
  ForEachNear(g_warning_grid, sfdriv_db.n_warnings, fix.lat, fix.lon, [&](uint32_t i) {
    uint32_t d = 0;
    // ForEachNear cannot stop early, so found skips the rest. The first match in grid order wins,
    // not the nearest.
    if (found || !TestWarning(sfdriv_db.warnings[i], fix, &d)) return;
    found = true;
    g_match.stage = 4;
    g_match.record = i;
    g_match.min_distance = d;
  });
}

// Moves on from the followed point: to the next point of the camera, or the
// camera or warning point is passed.
void Advance(const Fix& fix) {
  if (g_match.stage == 1 || g_match.stage == 2) {
    ++g_match.stage;
    // The minimum must restart for the new point. Left at 20 metres from P3, with P2 still 90
    // ahead, the next fix would exceed the 30-metre margin and give up.
    g_match.min_distance = DistanceTo(FollowedPoint(), fix);
  } else {
    g_match.code = CAMWARN_ALERT_PASSED;
  }
}

void Follow(const Fix& fix, CamAlert* alert) {
  // While a point counts as passed, no new search runs. Beyond 200 metres the state clears, and
  // the next fix can search again.
  if (g_match.code == CAMWARN_ALERT_PASSED) {
    const uint32_t d = DistanceTo(FollowedPoint(), fix);
    if (d > kPassedReach) {
      g_match.stage = 0;
      g_match.code = CAMWARN_ALERT_NONE;
    }
    WriteAlert(alert, g_match.code, 0, d);
    return;
  }
  if (g_match.stage == 4)
    g_match.code = CAMWARN_ALERT_WARNING;
  else
    g_match.code = CodeOfKind(sfdriv_db.cameras[g_match.record].kind, g_match.code);

  const uint32_t d = DistanceTo(FollowedPoint(), fix);
  uint32_t near = 0, far = 0;
  Thresholds(fix.speed, &near, &far);
  // Kept from before Advance, which may raise the stage while d still belongs to the old point.
  // Moving from P2 to P1, d would otherwise be reported as the distance to the camera.
  const int stage = g_match.stage;
  const uint32_t record = g_match.record;
  // At 60 km/h near is 16 and far 30: from 30 metres on only the minimum is tracked, from 17 to 29
  // the point is left once it no longer faces the vehicle, and up to 16 it counts as reached. At
  // 120 both are 33, so the middle case is empty.
  if (d >= far) {
    // The first comparison keeps the unsigned subtraction from wrapping. After a minimum of 80,
    // 110 metres is tolerated and 111 gives up.
    if (d > g_match.min_distance && d - g_match.min_distance > kGiveUpMargin) {
      g_match.stage = 0;
      g_match.code = CAMWARN_ALERT_GIVEN_UP;
    } else if (d <= g_match.min_distance) {
      g_match.min_distance = d;
    }
  } else if (d > near) {
    if (!Faces(FollowedPoint(), fix, FollowedWindow())) Advance(fix);
  } else {
    Advance(fix);
  }

  const uint32_t code = g_match.code;
  if (code >= CAMWARN_ALERT_T && code <= CAMWARN_ALERT_B) {
    const CameraEntry& camera = sfdriv_db.cameras[record];
    const uint32_t to_camera = stage == 3 ? d : DistanceTo(camera.p[0], fix);
    WriteAlert(alert, code, camera.value, to_camera);
  } else {
    WriteAlert(alert, code, 0, d);
  }
}

}  // namespace

int GridIndex(double degrees, double origin) {
  const double steps = (degrees - origin) / kGridStep;
  if (!(steps > 0.0)) return 0;  // negative (or not a number): 0
  if (steps > 1000.0) return 1000;  // far outside the grid either way
  return static_cast<int>(steps);
}

double CentralAngle(double lat1, double lon1, double lat2, double lon2) {
  // The formula leaves a few centimetres between a point and itself.
  if (lat1 == lat2 && lon1 == lon2) return 0.0;
  const double phi1 = lat1 * kDegToRad, phi2 = lat2 * kDegToRad;
  return std::acos(Clamp(std::sin(phi1) * std::sin(phi2) +
                         std::cos(phi1) * std::cos(phi2) * std::cos((lon1 - lon2) * kDegToRad)));
}

uint32_t Distance(double lat1, double lon1, double lat2, double lon2) {
  return Metres(CentralAngle(lat1, lon1, lat2, lon2));
}

int Bearing(double lat1, double lon1, double lat2, double lon2) {
  return BearingOver(CentralAngle(lat1, lon1, lat2, lon2), lat1, lon1, lat2, lon2);
}

// Tries the farthest point first, so a camera is picked up at the earliest stage that matches,
// even when a later point matches too.
bool TestCamera(const CameraEntry& camera, uint32_t record, const Fix& fix, Candidate* out) {
  uint32_t d = 0;
  int facing = 0, stage = 0;
  if (TestPoint(camera.p[2], fix, kApproachWindow, kApproachReach, &d, &facing))
    stage = 1;
  else if (TestPoint(camera.p[1], fix, kApproachWindow, kApproachReach, &d, &facing))
    stage = 2;
  else if (TestPoint(camera.p[0], fix, kCameraWindow, kCameraReach, &d, &facing))
    stage = 3;
  if (stage == 0 || fix.speed <= kMinSpeed) return false;
  *out = Candidate{stage, record, d, facing};
  return true;
}

// *distance may be written even when the vehicle is too slow to pass; use it only on true.
bool TestWarning(const CamPointEntry& point, const Fix& fix, uint32_t* distance) {
  int facing = 0;
  return TestPoint(point, fix, kApproachWindow, kWarningReach, distance, &facing) &&
         fix.speed > kMinSpeed;
}

void Thresholds(int speed, uint32_t* near, uint32_t* far) {
  const float v = static_cast<float>(speed);
  *near = static_cast<uint32_t>(static_cast<double>(v) * 2.8 / 10);
  *far = *near <= 29 ? 30 : *near;
}

void ResetMatch() { memset(&g_match, 0, sizeof g_match); }

}  // namespace camwarn

using namespace camwarn;

extern "C" int SearchRealCamera(int count) {
  if (count > kMaxCandidates || count <= 1) return 0;
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (g_match.candidates[i].facing < g_match.candidates[best].facing) best = i;
  return best;
}

extern "C" int sfDriv_speedcam_check(const CamQuery* query, CamAlert* alert) {
  if (!sfdriv_db.loaded) return -1;
  if (!query->valid || !HasPosition(query, "sfDriv_speedcam_check")) {
    if (g_match.stage >= 1 && g_match.stage <= 3 && !g_match.resume) g_match.resume = true;
    WriteAlert(alert, 0, 0, 0);
    return 0;
  }
  const Fix fix{query->lat, query->lon, query->heading, query->speed};
  // P3 and P2 may have gone by during the gap, so following jumps straight to P1 if it still faces
  // the vehicle; otherwise the stage stays as it was.
  if (g_match.resume) {
    g_match.resume = false;
    const CamPointEntry& camera = sfdriv_db.cameras[g_match.record].p[0];
    if (Faces(camera, fix, kCameraWindow)) {
      g_match.min_distance = DistanceTo(camera, fix);
      g_match.stage = 3;
    }
  }
  if (g_match.stage == 0 && g_match.code == CAMWARN_ALERT_NONE) Search(fix);
  if (g_match.stage != 0) {
    Follow(fix, alert);
    return 0;
  }
  // Reached without a target, or on the fix after giving up: that code blocks Search above, is
  // cleared here, and the next fix searches again.
  g_match.code = CAMWARN_ALERT_NONE;
  WriteAlert(alert, 0, 0, 0);
  return 0;
}

extern "C" int sfDriv_parking_check(const CamQuery* query, CamAlert* alert) {
  if (!sfdriv_db.loaded) return -1;
  if (query->valid == 1 && HasPosition(query, "sfDriv_parking_check")) {
    const double lat = query->lat, lon = query->lon;
    const int heading = query->heading;
    // Without a grid this scans in file order, and the first zone that matches wins, not the
    // nearest. Heading 350 matches a zone of 15, as 335 is at least 330.
    for (uint32_t i = 0; i < sfdriv_db.n_parking; ++i) {
      const CamPointEntry& p = sfdriv_db.parking[i];
      if (!Within(AngleDiff(heading, p.heading), kParkingWindow)) continue;
      const uint32_t d = Distance(lat, lon, p.lat, p.lon);
      if (d <= kParkingReach) {
        WriteAlert(alert, CAMWARN_ALERT_PARKING, 0, d);
        return 0;
      }
    }
  }
  WriteAlert(alert, 0, 0, 0);
  return 0;
}

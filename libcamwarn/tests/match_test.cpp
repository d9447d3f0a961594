/*
 * Tests the matching of a vehicle's fixes against cameras, warning points and parking points, from
 * the bare geometry up to whole drives. The drive tests load a small database and feed fixes one
 * at a time through Check, whose result depends on g_match, the state left by the calls before it.
 * Its stage is 0 when idle, 1 to 3 while heading for a camera's P3, P2 or P1, and 4 for a warning
 * point. Parking checks keep no such state. The last test compares the grid search with a plain
 * scan of the tables over thousands of random fixes, then runs the exported check on the same
 * fixes.
 */
#include <cmath>
#include <set>
#include <tuple>

#include "camwarn_test_util.h"

namespace {

using camwarn::g_match;
using camwarn_test::BoardTest;

// --- Geometry with the library's constants.

struct Sight {
  double lat1, lon1, lat2, lon2;
  // Whole metres, truncated: the diagonal step of 111.12 m by 88.16 m is 141.84 m long and is
  // listed as 141.
  uint32_t distance;
  int bearing;
};

// Worked out apart from the library: 0.001 degree of latitude is
// 0.001 x 0.017453292519444445 x 6366692.0724 = 111.12 m, of longitude at
// 37.5 N 111.12 x cos 37.5 = 88.16 m; bearings are truncated, so "due east"
// along a parallel is 89 and "due south" 179.
const Sight kSights[] = {
    {37.5, 127.0, 37.501, 127.0, 111, 0},
    {37.5, 127.0, 37.499, 127.0, 111, 179},
    {37.5, 127.0, 37.5, 127.001, 88, 89},
    {37.5, 127.0, 37.5, 126.999, 88, 270},
    {37.5, 127.0, 37.501, 127.001, 141, 38},
    {37.5, 127.0, 37.499, 126.999, 141, 218},
    {37.5, 127.0, 37.4991, 127.0011, 139, 135},
    {37.5, 127.0, 37.5009, 126.9989, 139, 315},
    {35.0, 129.0, 35.01, 129.0, 1111, 0},
    {33.0, 125.2, 38.8, 131.0, 829004, 37},
    // On the point itself: no angle, bearing 0.
    {37.5, 127.0, 37.5, 127.0, 0, 0},
    // The bearing's cosine rounds past 1 (north) and -1 (south).
    {35.9592983, 130.9923647, 35.9602983, 130.9923647, 111, 0},
    {36.3709833, 126.1186206, 36.3709823, 126.1186206, 0, 180},
    // The distance's cosine rounds past 1 for points 1e-7 degree apart.
    {35.67294444288909, 130.00189630860933, 35.67294444288909, 130.00189640860933, 0, 0},
};

TEST(Geometry, DistancesAndBearings) {
  for (const Sight& s : kSights) {
    SCOPED_TRACE(testing::Message() << s.lat1 << "," << s.lon1 << " -> " << s.lat2 << "," << s.lon2);
    double sigma = camwarn::CentralAngle(s.lat1, s.lon1, s.lat2, s.lon2);
    // acos gives NaN for an argument even slightly outside -1 to 1, so the rounding cases in the
    // table must be caught before it is called.
    EXPECT_FALSE(std::isnan(sigma));
    EXPECT_EQ(camwarn::Distance(s.lat1, s.lon1, s.lat2, s.lon2), s.distance);
    EXPECT_EQ(camwarn::Bearing(s.lat1, s.lon1, s.lat2, s.lon2), s.bearing);
  }
}

TEST(Geometry, ConstantsAsWritten) {
  EXPECT_EQ(camwarn::kDegToRad, 0.017453292519444445);
  // The two conversion factors are not exact inverses; their product is about 1.0000002. Since
  // bearings and distances are truncated, swapping in exact values could move a result near a
  // whole number by one.
  EXPECT_NE(camwarn::kDegToRad, M_PI / 180.0);
  EXPECT_EQ(camwarn::kRadToDeg, 57.29579143313326);
  EXPECT_EQ(camwarn::kEarthRadius, 6366692.0724);
}

TEST(Geometry, WindowsOnBothSidesOfNorth) {
  struct W {
    int a, b, window;
    bool within;
  } cases[] = {
      {90, 100, 10, true},  {90, 101, 10, false}, {100, 90, 10, true},  {5, 355, 10, true},
      {355, 5, 10, true},   {5, 354, 10, false},  {0, 345, 15, true},   {0, 344, 15, false},
      {350, 15, 30, true},  {0, 330, 30, true},   {0, 329, 30, false},  {180, 180, 0, true},
  };
  for (const W& w : cases) {
    // The window is inclusive and also holds across north: 355 against 5 differs by 350, which is
    // 360 - 10 and so counts as within 10, while 349 does not.
    EXPECT_EQ(camwarn::Within(camwarn::AngleDiff(w.a, w.b), w.window), w.within)
        << w.a << " vs " << w.b << " within " << w.window;
  }
  // Within relies on the raw difference, and so does the choice in SearchRealCamera, where 359
  // loses to 10.
  EXPECT_EQ(camwarn::AngleDiff(5, 355), 350);  // not folded
}

TEST(Thresholds, SpeedGivesTAndTPrime) {
  struct T {
    int speed;
    // near is T, speed x 2.8 / 10 truncated; far is T', the same value but at least 30. At 107
    // km/h that is 29.96, giving 29 and 30; from 108 km/h on the two agree.
    uint32_t near, far;
  } cases[] = {
      {100, 28, 30}, {150, 42, 42}, {175, 48, 48},  // 175 x 2.8 / 10 is 48.99...
      {0, 0, 30},    {10, 2, 30},   {107, 29, 30}, {108, 30, 30}, {255, 71, 71},
  };
  for (const T& t : cases) {
    uint32_t near = 0, far = 0;
    camwarn::Thresholds(t.speed, &near, &far);
    EXPECT_EQ(near, t.near) << t.speed << " km/h";
    EXPECT_EQ(far, t.far) << t.speed << " km/h";
  }
}

TEST(SearchRealCamera, SmallestFacingDifferenceFirstOnTies) {
  struct C {
    std::vector<int> facing;
    int chosen;
  } cases[] = {
      {{4, 4}, 0}, {{9, 3, 3, 5}, 1}, {{7, 6, 5, 4}, 3}, {{2}, 0}, {{}, 0},
      {{359, 10}, 1},  // raw differences: 359 counts as the larger one
  };
  for (const C& c : cases) {
    camwarn::ResetMatch();
    // Only facing is set, as the choice depends on nothing else. An empty list also answers 0, so
    // a caller has to check the count itself before using the result.
    for (size_t i = 0; i < c.facing.size(); ++i) g_match.candidates[i].facing = c.facing[i];
    EXPECT_EQ(SearchRealCamera(static_cast<int>(c.facing.size())), c.chosen);
  }
  // The differences are 10, 9, 8 and 7, so a search would choose index 3. The answer 0 shows that
  // a count above the four slots skips the search instead of reading past them.
  for (int i = 0; i < 4; ++i) g_match.candidates[i].facing = 10 - i;
  EXPECT_EQ(SearchRealCamera(5), 0) << "more than four: the first";
  EXPECT_EQ(SearchRealCamera(100), 0);
}

// --- Drives against small databases.

constexpr double kCamLat = 37.5, kCamLon = 127.0;

// Heading and speed are narrowed to 16 and 8 bits without a check, so speeds must stay within 0 to
// 255.
CamQuery Query(double lat, double lon, int heading, int speed, uint8_t valid = 1) {
  CamQuery q;
  q.valid = valid;
  q.lat = lat;
  q.lon = lon;
  q.heading = static_cast<uint16_t>(heading);
  q.speed = static_cast<uint8_t>(speed);
  return q;
}

// metres before (negative: past) the camera at kCamLat/kCamLon on an
// eastbound road.
CamQuery OnRoad(double before, int speed = 100, int heading = 90) {
  double lat = 0, lon = 0;
  // A negative distance along 90 degrees moves west, so a positive before lies ahead of the camera
  // for an eastbound vehicle.
  camdb::Offset(kCamLat, kCamLon, 90, -before, &lat, &lon);
  return Query(lat, lon, heading, speed);
}

// An unpacked copy of CamAlert, so that GoogleTest can bind references to its fields; value is an
// int so that it prints as a number and not as a character.
struct Alert {
  uint32_t code;
  int value;
  uint32_t distance;
  bool operator==(const Alert& o) const {
    return code == o.code && value == o.value && distance == o.distance;
  }
};

std::ostream& operator<<(std::ostream& os, const Alert& a) {
  return os << "{" << a.code << ", " << a.value << ", " << a.distance << "}";
}

// One step of a drive: it updates g_match, so the order of calls matters. The 0xAB fill exposes a
// field the library leaves unwritten, for instance a code of 0xABABABAB. The return value is 0
// whether or not there is an alert.
Alert Check(const CamQuery& q) {
  CamAlert a;
  memset(&a, 0xAB, sizeof a);
  EXPECT_EQ(sfDriv_speedcam_check(&q, &a), 0);
  return Alert{a.code, a.value, a.distance};
}

Alert Park(const CamQuery& q) {
  CamAlert a;
  memset(&a, 0xAB, sizeof a);
  EXPECT_EQ(sfDriv_parking_check(&q, &a), 0);
  return Alert{a.code, a.value, a.distance};
}

// Measures to P1 even while P3 or P2 is the point being followed, because that is the distance
// alerts report. Call it after Check, which sets the record, and only while a camera is followed:
// at stage 4 the record counts warning points.
uint32_t ToCamera(const CamQuery& q) {
  return camwarn::Distance(q.lat, q.lon, sfdriv_db.cameras[g_match.record].p[0].lat,
                           sfdriv_db.cameras[g_match.record].p[0].lon);
}

const Alert kNone{0, 0, 0};

class Match : public BoardTest {
 protected:
  // Works only when nothing is loaded, so tests that load twice call sfDriv_release in between.
  void Load(const camdb::Database& db) { ASSERT_EQ(sfDriv_init(Put(db).c_str(), nullptr), 0); }
  void LoadCamera(uint8_t kind = 'T', uint8_t value = 60) {
    camdb::Database db;
    db.cameras.push_back(camdb::CameraOnRoad(kind, value, kCamLat, kCamLon, 90));
    Load(db);
  }
  // Follows the camera from P3 on and then loses the fix.
  void FollowAndLoseTheFix() {
    LoadCamera();
    // At 280 m before the camera P3 is about 140 m ahead, which starts stage 1.
    ASSERT_EQ(Check(OnRoad(280)).code, 1u);
    CamQuery lost = OnRoad(270);
    lost.valid = 0;
    EXPECT_EQ(Check(lost), kNone);
    EXPECT_TRUE(g_match.resume);
  }
};

TEST_F(Match, UnloadedAnswersMinusOneAndLeavesTheAlert) {
  CamQuery q = OnRoad(200);
  CamAlert a;
  memset(&a, 0x5A, sizeof a);
  EXPECT_EQ(sfDriv_speedcam_check(&q, &a), -1);
  EXPECT_EQ(sfDriv_parking_check(&q, &a), -1);
  // Compared byte by byte, since neither call may touch the alert when it answers -1.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&a);
  for (size_t i = 0; i < sizeof a; ++i) EXPECT_EQ(bytes[i], 0x5A);
}

TEST_F(Match, StraightRoadPastACamera) {
  LoadCamera();
  // P3 lies 140 m ahead: a camera of kind T, reported with its distance.
  CamQuery first = OnRoad(280);
  Alert a = Check(first);
  ASSERT_EQ(g_match.stage, 1);
  EXPECT_EQ(a, (Alert{1, 60, ToCamera(first)}));
  EXPECT_NEAR(a.distance, 280, 1);

  std::vector<int> stages{1};
  std::vector<Alert> alerts{a};
  // Steps of 10 m, continued to 260 m past the camera because the passed alert lasts until the
  // distance exceeds 200 m.
  for (double before = 270; before >= -260; before -= 10) {
    CamQuery q = OnRoad(before);
    a = Check(q);
    alerts.push_back(a);
    // Records changes only, so the list shows the order of the stages and not how long each
    // lasted.
    if (g_match.stage != stages.back()) stages.push_back(g_match.stage);
    if (a.code == 1) {
      EXPECT_EQ(a, (Alert{1, 60, ToCamera(q)})) << before << " m before";
    }
  }
  EXPECT_EQ(stages, std::vector<int>({1, 2, 3, 0}));
  // The codes run 1 ... 1, 7 ... 7, then 0 with the last distance once, then
  // nothing.
  size_t i = 0;
  while (i < alerts.size() && alerts[i].code == 1) ++i;
  ASSERT_LT(i, alerts.size());
  // T is 28 m at 100 km/h, so code 7 is due at the step about 20 m before the camera, ahead of P1
  // itself.
  EXPECT_EQ(alerts[i].code, 7u);
  EXPECT_LE(alerts[i].distance, 28u) << "passed within T of P1";
  while (i < alerts.size() && alerts[i].code == 7) {
    EXPECT_EQ(alerts[i].value, 0);
    EXPECT_LE(alerts[i].distance, 200u);
    ++i;
  }
  ASSERT_LT(i, alerts.size());
  EXPECT_EQ(alerts[i].code, 0u);
  EXPECT_GT(alerts[i].distance, 200u);
  for (++i; i < alerts.size(); ++i) EXPECT_EQ(alerts[i], kNone);
}

TEST_F(Match, KindGivesTheCode) {
  for (auto [kind, code] : std::vector<std::pair<uint8_t, uint32_t>>{
           {'T', 1}, {'S', 2}, {'A', 3}, {'B', 4}, {'X', 0}}) {
    LoadCamera(kind, 70);
    Alert a = Check(OnRoad(280));
    EXPECT_EQ(g_match.stage, 1) << kind;
    EXPECT_EQ(a.code, code) << kind;
    if (code == 0) {
      EXPECT_EQ(a.value, 0);  // followed, but raises no alert
    }
    // Without the release the next load would be turned down and the earlier kind tested again.
    ASSERT_EQ(sfDriv_release(), 0);
  }
}

TEST_F(Match, OnlyFasterThanThreeKmhIsACandidate) {
  LoadCamera();
  // A call that finds nothing leaves the search idle, so the four speeds can share one database
  // and still each start afresh.
  EXPECT_EQ(Check(OnRoad(280, 3)), kNone);
  EXPECT_EQ(Check(OnRoad(280, 2)), kNone);
  EXPECT_EQ(Check(OnRoad(0, 2)), kNone) << "on top of the camera";
  EXPECT_EQ(Check(OnRoad(280, 4)).code, 1u);
}

TEST_F(Match, WrongHeadingOrBehindIsNoCandidate) {
  LoadCamera();
  EXPECT_EQ(Check(OnRoad(280, 100, 106)), kNone);  // 16 degrees off P3's heading
  EXPECT_EQ(Check(OnRoad(280, 100, 270)), kNone);  // driving the other way
  EXPECT_EQ(Check(OnRoad(-100)), kNone);           // already past
  EXPECT_EQ(Check(OnRoad(300)), kNone);            // P3 160 m, P1 300 m away
}

TEST_F(Match, TurningAwayGivesUpOnce) {
  LoadCamera();
  ASSERT_EQ(Check(OnRoad(280)).code, 1u);
  // The distance to P3 when it was selected, about 140 m. At 100 km/h T' is 30, so the camera is
  // given up once P3 is more than about 170 m away.
  const uint32_t min = g_match.min_distance;
  // Turned round: driving west, away from P3.
  std::vector<Alert> alerts;
  // The limit of 400 m only ends the loop if the library fails to give up.
  for (double before = 290; before <= 400; before += 10) {
    alerts.push_back(Check(OnRoad(before, 100, 270)));
    if (alerts.back().code != 1) break;
  }
  Alert last = alerts.back();
  EXPECT_EQ(last.code, 8u);
  EXPECT_GT(last.distance, min + 30);
  EXPECT_EQ(last.value, 0);
  EXPECT_EQ(g_match.stage, 0);
  // Reported once; this call does not search, though the camera is ahead.
  EXPECT_EQ(Check(OnRoad(280)), kNone);
  // The next one does.
  EXPECT_EQ(Check(OnRoad(280)).code, 1u);
}

TEST_F(Match, LostFixWhileFollowingP2ResumesAtP1) {
  LoadCamera();
  ASSERT_EQ(Check(OnRoad(280)).code, 1u);
  // Drives on until P3 is passed; the number of steps is left to the library's own threshold.
  for (double before = 270; g_match.stage == 1; before -= 10) Check(OnRoad(before));
  ASSERT_EQ(g_match.stage, 2);
  CamQuery lost = OnRoad(150);
  lost.valid = 0;
  EXPECT_EQ(Check(lost), kNone);
  EXPECT_TRUE(g_match.resume);
  // A second lost fix must change nothing: the camera and the wish to resume both survive an
  // outage of several calls.
  EXPECT_EQ(Check(lost), kNone);
  EXPECT_EQ(g_match.stage, 2) << "the camera stays selected";
  // Back 60 m before the camera, P1 facing the vehicle.
  CamQuery back = OnRoad(60);
  // At 60 m both P3 and P2 lie behind, so resuming goes straight to P1, and the nearest distance
  // starts again from the present one.
  Alert a = Check(back);
  EXPECT_FALSE(g_match.resume);
  EXPECT_EQ(g_match.stage, 3);
  EXPECT_EQ(a, (Alert{1, 60, ToCamera(back)}));
  EXPECT_EQ(g_match.min_distance, ToCamera(back));
}

TEST_F(Match, ResumeWithoutP1FacingKeepsTheStage) {
  FollowAndLoseTheFix();
  // The fix comes back past the camera: P1 behind, not facing.
  Alert a = Check(OnRoad(-50));
  EXPECT_FALSE(g_match.resume);
  EXPECT_EQ(a.code, 8u) << "P3 now far beyond the nearest distance";
}

TEST_F(Match, ResumeFarAwaySaturatesTheDistance) {
  FollowAndLoseTheFix();
  // The alert's distance has 16 bits. Plain truncation would turn 100000 into 34464, a believable
  // but false value, so it is capped, while min_distance keeps the full number. Resuming sets no
  // limit on how far away P1 may be.
  Alert a = Check(OnRoad(100000));  // 100 km west, P1 still faces the vehicle
  EXPECT_EQ(g_match.stage, 3);
  EXPECT_GT(g_match.min_distance, 65535u);
  EXPECT_EQ(a, (Alert{1, 60, 65535}));
}

TEST_F(Match, LostFixWithNothingFollowedOrAtAWarningPoint) {
  camdb::Database db;
  db.warnings.push_back(camdb::MakePoint(kCamLat, kCamLon, 90));
  Load(db);
  CamQuery lost = OnRoad(50);
  lost.valid = 0;
  EXPECT_EQ(Check(lost), kNone);
  EXPECT_FALSE(g_match.resume);
  // The fix at 80 m starts following the warning point, so the next lost fix meets stage 4 rather
  // than an idle search.
  ASSERT_EQ(Check(OnRoad(80)).code, 5u);
  EXPECT_EQ(Check(lost), kNone);
  EXPECT_FALSE(g_match.resume) << "only cameras resume";
  EXPECT_EQ(g_match.stage, 4);
}

TEST_F(Match, IdenticalCamerasFirstFoundWins) {
  // Two candidates are settled by the tie rule, five by the rule for more than four; both must
  // lead to the first record, whose value is 10.
  for (int n : {2, 5}) {
    camdb::Database db;
    for (int i = 1; i <= n; ++i)
      db.cameras.push_back(camdb::CameraOnRoad('S', static_cast<uint8_t>(10 * i), kCamLat, kCamLon, 90));
    Load(db);
    Alert a = Check(OnRoad(280));
    EXPECT_EQ(g_match.count, n);
    EXPECT_EQ(a.code, 2u);
    EXPECT_EQ(a.value, 10) << n << " candidates";
    ASSERT_EQ(sfDriv_release(), 0);
  }
}

TEST_F(Match, SmallestFacingDifferenceIsFollowed) {
  // Same spots, different headings: facing differences 6, 1 and 4 against
  // the bearing of 89 to P3.
  camdb::Database db;
  for (auto [heading, value] : {std::pair{95, 1}, {90, 2}, {85, 3}}) {
    camdb::Camera c = camdb::CameraOnRoad('T', static_cast<uint8_t>(value), kCamLat, kCamLon, 90);
    // Only the headings change, so the three cameras differ in nothing but facing and in the value
    // that tells which was chosen.
    for (auto& p : c.p) p.heading = static_cast<uint16_t>(heading);
    db.cameras.push_back(c);
  }
  Load(db);
  Alert a = Check(OnRoad(280));
  ASSERT_EQ(g_match.count, 3);
  EXPECT_EQ(g_match.candidates[0].facing, 6);
  EXPECT_EQ(g_match.candidates[1].facing, 1);
  EXPECT_EQ(g_match.candidates[2].facing, 4);
  // The winner is the second record, so neither the first found nor the last found would pass.
  EXPECT_EQ(a.value, 2);
}

TEST_F(Match, OnlyFourCandidatesAreKeptButAllCounted) {
  camdb::Database db;
  for (int i = 0; i < 6; ++i) db.cameras.push_back(camdb::CameraOnRoad('A', 50, kCamLat, kCamLon, 90));
  Load(db);
  Check(OnRoad(280));
  // The count goes on past the four slots, which is how SearchRealCamera learns that there were
  // too many.
  EXPECT_EQ(g_match.count, 6);
  EXPECT_EQ(g_match.record, 0u);
}

TEST_F(Match, StageTwoAndThreeFromTheStart) {
  // The release and reload before each further position make it a first fix with nothing followed
  // yet.
  LoadCamera();
  Check(OnRoad(200));  // P2 130 m ahead, P3 60 m ahead: P3 comes first
  EXPECT_EQ(g_match.stage, 1);
  ASSERT_EQ(sfDriv_release(), 0);
  LoadCamera();
  Check(OnRoad(120));  // past P3, P2 50 m ahead
  EXPECT_EQ(g_match.stage, 2);
  ASSERT_EQ(sfDriv_release(), 0);
  LoadCamera();
  Alert a = Check(OnRoad(60));  // past P2, P1 60 m ahead
  EXPECT_EQ(g_match.stage, 3);
  // At stage 3 the followed point is P1 itself, so the nearest distance and the reported one are
  // the same.
  EXPECT_EQ(a, (Alert{1, 60, g_match.min_distance}));
}

TEST_F(Match, WarningPointAhead) {
  camdb::Database db;
  db.warnings.push_back(camdb::MakePoint(kCamLat, kCamLon, 90));
  Load(db);
  EXPECT_EQ(Check(OnRoad(120)), kNone);  // beyond 100 m
  CamQuery q = OnRoad(80);
  Alert a = Check(q);
  EXPECT_EQ(g_match.stage, 4);
  EXPECT_EQ(a, (Alert{5, 0, camwarn::Distance(q.lat, q.lon, kCamLat, kCamLon)}));
  EXPECT_NEAR(a.distance, 80, 1);
  // 20 m is inside T, which is 28 m at this speed, so the point counts as passed shortly before it
  // is reached.
  Alert passed = Check(OnRoad(20));
  EXPECT_EQ(passed.code, 7u);
  EXPECT_EQ(Check(OnRoad(-150)).code, 7u);
  EXPECT_EQ(Check(OnRoad(-210)).code, 0u);
  EXPECT_EQ(g_match.stage, 0);
}

TEST_F(Match, CamerasComeBeforeWarningPoints) {
  camdb::Database db;
  db.warnings.push_back(camdb::MakePoint(kCamLat, kCamLon, 90));
  db.cameras.push_back(camdb::CameraOnRoad('B', 90, kCamLat, kCamLon, 90));
  Load(db);
  Alert a = Check(OnRoad(80));
  // Both records are about 80 m away and suit the heading. The camera wins although the warning
  // point was added first, and P1 is taken although P2 is still some 10 m ahead.
  EXPECT_EQ(g_match.stage, 3);
  EXPECT_EQ(a.code, 4u);
  EXPECT_EQ(a.value, 90);
}

TEST_F(Match, ValidTwoIsValidForCamerasOnly) {
  camdb::Database db;
  db.cameras.push_back(camdb::CameraOnRoad('T', 60, kCamLat, kCamLon, 90));
  db.parking.push_back(camdb::MakePoint(kCamLat, kCamLon, 90));
  Load(db);
  CamQuery q = OnRoad(280);
  q.valid = 2;
  EXPECT_EQ(Check(q).code, 1u);
  CamQuery at = OnRoad(20);
  at.valid = 2;
  // Same spot and heading as the accepted call below it, so only the valid field can explain the
  // refusal.
  EXPECT_EQ(Park(at), kNone);
  at.valid = 1;
  EXPECT_EQ(Park(at).code, 6u);
}

TEST_F(Match, ParkingZone) {
  // A parking point 45.5 m north of the vehicle, heading 100.
  double lat = 0, lon = 0;
  // The half metre keeps the truncated distance at 45 despite the rounding of stored coordinates.
  camdb::Offset(kCamLat, kCamLon, 0, 45.5, &lat, &lon);
  camdb::Database db;
  db.parking.push_back(camdb::MakePoint(lat, lon, 100));
  db.parking.push_back(camdb::MakePoint(lat, lon, 15));
  Load(db);
  // Taken from the loaded table, because storing rounds the position to 1e-7 degree.
  const double plat = sfdriv_db.parking[0].lat, plon = sfdriv_db.parking[0].lon;
  ASSERT_EQ(camwarn::Distance(kCamLat, kCamLon, plat, plon), 45u);
  EXPECT_EQ(Park(Query(kCamLat, kCamLon, 75, 0)), (Alert{6, 0, 45}));   // 25 degrees off
  EXPECT_EQ(Park(Query(kCamLat, kCamLon, 65, 0)), kNone);               // 35 degrees off
  // 350 against 15 differs by 335, which is within 30 of a full turn; the other point, heading
  // 100, is 110 degrees off. Speed 0 is used throughout, so a standing vehicle is answered too.
  EXPECT_EQ(Park(Query(kCamLat, kCamLon, 350, 0)), (Alert{6, 0, 45}));  // 25 across north
  EXPECT_EQ(Park(Query(kCamLat, kCamLon, 100, 0, 0)), kNone);           // no fix
  // 51 m away: outside the zone.
  camdb::Offset(kCamLat, kCamLon, 180, 5.6, &lat, &lon);
  // 45.5 + 5.6 = 51.1 m, reported as 51.
  EXPECT_EQ(Park(Query(lat, lon, 100, 0)), kNone);
  // The parking check keeps no state and leaves the camera search alone.
  EXPECT_EQ(g_match.stage, 0);
}

TEST_F(Match, ReloadForgetsTheFollowedCamera) {
  camdb::Database db;
  for (int i = 0; i < 5; ++i)
    db.cameras.push_back(camdb::CameraOnRoad('T', 60, kCamLat + 0.0001 * i, kCamLon, 90));
  Load(db);
  ASSERT_EQ(Check(OnRoad(280)).code, 1u);
  CamQuery lost = OnRoad(270);
  lost.valid = 0;
  // Leaves as much state as possible behind: five counted candidates, a followed record and a
  // pending resume.
  Check(lost);
  ASSERT_EQ(sfDriv_release(), 0);
  EXPECT_EQ(g_match.stage, 0);
  EXPECT_FALSE(g_match.resume);
  camdb::Database other;
  other.cameras.push_back(camdb::CameraOnRoad('S', 30, 35.0, 129.0, 0));
  Load(other);
  // The new table has one record, so an index kept from the old one could point beyond it, and a
  // pending resume could follow a camera that is no longer there.
  EXPECT_EQ(Check(OnRoad(270)), kNone);
}

TEST_F(Match, FixesFarOutsideTheGrid) {
  LoadCamera();
  for (auto [lat, lon] : {std::pair{0.0, 0.0}, {-90.0, -180.0}, {90.0, 180.0}, {1e300, 1e300},
                          {NAN, NAN}, {32.0, 127.0}, {40.0, 127.0}, {37.5, 120.0}}) {
    // Converting NaN or 1e300 to an integer is undefined in C++, so such positions have to be
    // refused before a band or cell number is computed.
    EXPECT_EQ(Check(Query(lat, lon, 90, 100)), kNone) << lat << "," << lon;
  }
}

// --- The grid finds what testing every record finds.

std::set<std::tuple<uint32_t, int, uint32_t>> GridCandidates(const camwarn::Fix& fix) {
  std::set<std::tuple<uint32_t, int, uint32_t>> found;
  // The grid only proposes indices; TestCamera decides. The result can fall short only if the grid
  // leaves out a record that would pass.
  camwarn::ForEachNear(camwarn::g_camera_grid, sfdriv_db.n_cameras, fix.lat, fix.lon,
                       [&](uint32_t i) {
                         camwarn::Candidate c;
                         if (camwarn::TestCamera(sfdriv_db.cameras[i], i, fix, &c)) {
                           // The set would hide a record visited twice, so a failed insert is
                           // reported here; in the library it would raise the count and fill a
                           // second slot.
                           EXPECT_TRUE(found.emplace(i, c.stage, c.distance).second) << "twice: " << i;
                         }
                       });
  return found;
}

// Testing every record whose P1 the grid can hold (inside[i]).
std::set<std::tuple<uint32_t, int, uint32_t>> EveryCandidate(const camwarn::Fix& fix,
                                                             const std::vector<bool>& inside) {
  std::set<std::tuple<uint32_t, int, uint32_t>> found;
  for (uint32_t i = 0; i < sfdriv_db.n_cameras; ++i) {
    camwarn::Candidate c;
    // Records outside the area are skipped because the grid has no cell for them, and including
    // them would make the two results differ.
    if (inside[i] && camwarn::TestCamera(sfdriv_db.cameras[i], i, fix, &c))
      found.emplace(i, c.stage, c.distance);
  }
  return found;
}

std::set<uint32_t> GridWarnings(const camwarn::Fix& fix) {
  std::set<uint32_t> found;
  camwarn::ForEachNear(camwarn::g_warning_grid, sfdriv_db.n_warnings, fix.lat, fix.lon,
                       [&](uint32_t i) {
                         uint32_t d = 0;
                         // Unlike the camera version this merges repeated visits, so only the set
                         // of records found is compared. The distance is needed for the call but
                         // not used.
                         if (camwarn::TestWarning(sfdriv_db.warnings[i], fix, &d)) found.insert(i);
                       });
  return found;
}

std::set<uint32_t> EveryWarning(const camwarn::Fix& fix, const std::vector<bool>& inside) {
  std::set<uint32_t> found;
  for (uint32_t i = 0; i < sfdriv_db.n_warnings; ++i) {
    uint32_t d = 0;
    // The plain scan that GridWarnings is measured against; inside must have one entry for each
    // warning record.
    if (inside[i] && camwarn::TestWarning(sfdriv_db.warnings[i], fix, &d)) found.insert(i);
  }
  return found;
}

// Cameras and warning points on and around every band and cell bound, and
// just outside the area.
void AddBorderCameras(camdb::Database* db, camdb::Random* rng) {
  std::vector<std::pair<double, double>> spots;
  // 58 bands and 58 cells, each with two bounds and four shifts, give 58 x 16 = 928 spots. The
  // shift of 1.5e-7 is just over the file's step of 1e-7 degree, so it still moves the point after
  // rounding; 0.0008 degree of latitude is about 89 m.
  for (int i = 0; i < 58; ++i) {
    for (double lat : {camwarn_test::kRef.band_lo[i], camwarn_test::kRef.band_hi[i]})
      for (double d : {-1.5e-7, 0.0, 1.5e-7, 0.0008})
        spots.emplace_back(lat + d, rng->Uniform(125.2, 131.0));
    for (double lon : {camwarn_test::kRef.cell_lo[i], camwarn_test::kRef.cell_hi[i]})
      for (double d : {-1.5e-7, 0.0, 1.5e-7, 0.0008})
        spots.emplace_back(rng->Uniform(33.0, 38.8), lon + d);
  }
  // The corners of the area, with variations of 0.0005 degree that fall just inside, such as
  // 38.7995, or just outside, such as 32.9995.
  for (auto [lat, lon] : {std::pair{33.0, 125.2}, {32.9995, 125.2}, {33.0, 125.1995}, {38.8, 131.0},
                          {38.7995, 130.9995}, {38.8005, 131.0005}, {33.0005, 130.9995}}) {
    spots.emplace_back(lat, lon);
  }
  for (auto [lat, lon] : spots) {
    int heading = static_cast<int>(rng->Below(360));
    db->cameras.push_back(camdb::CameraOnRoad('T', 1, lat, lon, heading));
    db->warnings.push_back(camdb::MakePoint(lat, lon, heading));
  }
}

// A fix somewhere on the approach to a random record, a little off its road.
camwarn::Fix FixNear(const CameraEntry& e, camdb::Random* rng) {
  const CamPointEntry& p = e.p[rng->Below(3)];
  // Up to 20 degrees off, more than the 15 allowed, so some fixes miss on heading as well as on
  // distance.
  const double heading = p.heading + rng->Uniform(-20, 20);
  double lat = 0, lon = 0;
  camdb::Offset(p.lat, p.lon, heading + rng->Uniform(-15, 15), -rng->Uniform(0, 320), &lat, &lon);
  // The sum can leave the range: -20 becomes 340 and 379 becomes 19. Adding 360 before the second
  // remainder is needed because % keeps the sign in C++.
  const int h = (static_cast<int>(std::lround(heading)) % 360 + 360) % 360;
  // Speeds start at 4 because slower fixes are not matched to cameras.
  return camwarn::Fix{lat, lon, h, static_cast<int>(4 + rng->Below(150))};
}

// Groups of cameras on one spot with close headings, so fixes find several.
void AddGroups(camdb::Database* db, camdb::Random* rng, int groups, int size) {
  for (int g = 0; g < groups; ++g) {
    const double lat = rng->Uniform(33.0, 38.8), lon = rng->Uniform(125.2, 131.0);
    const int heading = static_cast<int>(rng->Below(360));
    for (int i = 0; i < size; ++i) {
      double la = 0, lo = 0;
      // Scattered by up to 60 m around a common centre, close enough for one fix to be in reach of
      // several.
      camdb::Offset(lat, lon, rng->Uniform(0, 360), rng->Uniform(0, 60), &la, &lo);
      db->cameras.push_back(camdb::CameraOnRoad('S', static_cast<uint8_t>(i), la, lo,
                                                heading + static_cast<int>(rng->Below(11)) - 5));
    }
  }
}

TEST_F(Match, GridFindsWhatEveryRecordFinds) {
  // A fixed seed, so a failing fix comes up again on the next run.
  camdb::Random rng(11);
  camdb::GenerateOptions uniform;
  uniform.cameras = 1500;
  camdb::Database db = camdb::Generate(uniform);
  AddGroups(&db, &rng, 40, 6);
  AddBorderCameras(&db, &rng);
  // Warning points where every other camera stands.
  for (size_t i = 0; i < db.cameras.size(); i += 2) db.warnings.push_back(db.cameras[i].p[0]);
  Load(db);
  // Filled after loading, from the stored coordinates, since rounding can carry a point across the
  // edge of the area.
  std::vector<bool> camera_inside, warning_inside;
  for (uint32_t i = 0; i < sfdriv_db.n_cameras; ++i)
    camera_inside.push_back(camwarn_test::InArea(sfdriv_db.cameras[i].p[0].lat, sfdriv_db.cameras[i].p[0].lon));
  for (uint32_t i = 0; i < sfdriv_db.n_warnings; ++i)
    warning_inside.push_back(camwarn_test::InArea(sfdriv_db.warnings[i].lat, sfdriv_db.warnings[i].lon));

  size_t fixes_with_candidates = 0, fixes_with_many = 0, fixes_with_warnings = 0;
  for (int n = 0; n < 2500; ++n) {
    const camwarn::Fix fix = FixNear(sfdriv_db.cameras[rng.Below(sfdriv_db.n_cameras)], &rng);
    const auto grid = GridCandidates(fix);
    const auto every = EveryCandidate(fix, camera_inside);
    ASSERT_EQ(grid, every) << "fix " << fix.lat << "," << fix.lon << " heading " << fix.heading;
    const auto warnings = GridWarnings(fix);
    ASSERT_EQ(warnings, EveryWarning(fix, warning_inside)) << "fix " << fix.lat << "," << fix.lon;
    // Counted from the plain scan and not from the grid, so the totals describe the fixes
    // themselves.
    fixes_with_candidates += !every.empty();
    fixes_with_many += every.size() > 1;
    fixes_with_warnings += !warnings.empty();

    // The exported check counts the same candidates and follows one of them.
    camwarn::ResetMatch();
    CamQuery q = Query(fix.lat, fix.lon, fix.heading, fix.speed);
    CamAlert a;
    // With g_match just reset this call has to search; otherwise it would go on following the
    // camera of the previous fix.
    ASSERT_EQ(sfDriv_speedcam_check(&q, &a), 0);
    ASSERT_EQ(g_match.count, static_cast<int>(every.size()));
    if (!every.empty()) {
      // Stage 0 and distance 0 sort before any real entry, so this lands on the chosen record's
      // tuple if it is in the set.
      auto it = every.lower_bound({g_match.record, 0, 0});
      ASSERT_TRUE(it != every.end() && std::get<0>(*it) == g_match.record);
    } else if (!warnings.empty()) {
      // Warning points are expected only when no camera matched, and the record is then an index
      // into the warnings.
      EXPECT_EQ(g_match.stage, 4);
      EXPECT_TRUE(warnings.count(g_match.record));
    }
  }
  // The fixes really exercise the search.
  EXPECT_GT(fixes_with_candidates, 500u);
  // Guards against an empty success: if the random fixes hit nothing, both searches would agree
  // without having been tested.
  EXPECT_GT(fixes_with_many, 30u);
  EXPECT_GT(fixes_with_warnings, 80u);
}

}  // namespace

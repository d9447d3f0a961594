// The speed-camera warnings against a scripted engine: the query of each RMC,
// the warning stages with their prompts and posts, the prompt ids of the
// three units, the database set-up and release, the reset.
#include "drivers/gps/gps_cyclops.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "libcomponent/libcomponent.h"
#include "roadctl/posts/app_msg_ids.h"
#include "test_support.h"

namespace {

// --- The scripted engine ---

struct Answer {
  int numCams;
  int type;
  int limit;
  // In metres; the driver converts it to the database's unit, so 280 becomes 918 under "US", and
  // that figure is compared and posted.
  int distance;
  // FakeCheck's return value: 0 for success, -3 in the failure test.
  int rc;
};
constexpr Answer kNoCamera{0, 0, 0, 0, 0};

// The engine's calls are plain function pointers without a context argument, so the fakes reach
// their script through this one global. SetUp replaces it before each test.
struct Script {
  int initRc = 0;
  CyclopsDbInfo info{};
  std::vector<Answer> answers;  // one a check, then no camera
  size_t next = 0;
  std::vector<CyclopsQuery> queries;
  int inits = 0;
  int releases = 0;
} g_script;

// Fills info on success only, so a failed init leaves the caller's record as it was.
int FakeInit(const char*, const char*, CyclopsDbInfo* info) {
  ++g_script.inits;
  if (g_script.initRc == 0) *info = g_script.info;
  return g_script.initRc;
}
// Stores the query before answering, so failed checks are counted in queries too. Once the answers
// run out, further checks report no camera with rc 0, which lets tests call ReadGps directly
// without a script.
int FakeCheck(const CyclopsQuery* q, CyclopsResult* r) {
  g_script.queries.push_back(*q);
  Answer a = g_script.next < g_script.answers.size() ? g_script.answers[g_script.next++] : kNoCamera;
  r->numCams = a.numCams;
  r->camType = a.type;
  r->limit = static_cast<uint8_t>(a.limit);
  r->distance = a.distance;
  return a.rc;
}
int FakeRelease() {
  ++g_script.releases;
  return 0;
}
const CyclopsEngine kFake = {FakeInit, FakeCheck, FakeRelease};

// What the warnings did, in order: "play ID VOLUME", "post 246 {t,l,s,o,d}",
// "post 248".
std::vector<std::string> g_events;

// Prompts are recorded at the moment they play, while posts reach g_events in DrainPosts after the
// RMC. The prompts of a step therefore stand before its posts in the expected lists, whatever
// order the driver used.
int RecordPlay(int id, int volume, int priority) {
  g_events.push_back("play " + std::to_string(id) + " " + std::to_string(volume) + " " + std::to_string(priority));
  return 1;
}

// Empties the queue into g_events. A payload of exactly SPEEDCAM_INFO's size is unpacked into its
// five numbers; other posts, such as 248, leave just their id. The payload is freed after its
// contents have been copied.
void DrainPosts() {
  SYSTEM_MESSAGE m;
  while (SystemMessageReceive(&m, 100, 1) > 0) {
    std::string e = "post " + std::to_string(m.id);
    if (m.payload && m.param2 == static_cast<int>(sizeof(SPEEDCAM_INFO))) {
      SPEEDCAM_INFO c;
      memcpy(&c, m.payload, sizeof(c));
      e += " {" + std::to_string(c.type) + "," + std::to_string(c.limit) + "," + std::to_string(c.speed) + "," +
           std::to_string(c.overLimit) + "," + std::to_string(c.distance) + "}";
    }
    g_events.push_back(e);
    bbMemFree(m.payload);
  }
}

GPS_GPRMC Fix(int kmh, float lat = 37.5f, float lon = 127.0f, int north = 1, int east = 1, float course = 90.0f) {
  GPS_GPRMC f{};
  f.valid = 1;
  f.latDeg = lat;
  f.lonDeg = lon;
  f.north = static_cast<uint8_t>(north);
  f.east = static_cast<uint8_t>(east);
  f.course = course;
  f.speedKmhInt = kmh;
  f.speedKmh = static_cast<float>(kmh);
  // The cast truncates, which gives the speeds in the expected posts: 50 km/h is 26.998 knots and
  // becomes 26, 150 becomes 80, 30 becomes 16.
  f.speedKnots = static_cast<int32_t>(kmh / 1.852);
  return f;
}

class CyclopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = Script{};
    g_events.clear();
    SystemMessageInit(43214321, "RoadCtl");
    alerts_.SetEngine(&kFake);
    alerts_.SetPlayer(RecordPlay);
  }
  // The engine holds one database per process. Left loaded, it would be released by the next
  // test's DBInit and spoil that test's release count.
  void TearDown() override {
    alerts_.DBRelease();
    SystemMessageRemove();
  }
  // A loaded database of that country, run on, at volume.
  void Load(const char* country = "", int volume = 80) {
    // The file must exist before DBInit, which otherwise does not call the engine.
    root_.WriteFile(kCyclopsDbPath, "db");
    g_script.info = CyclopsDbInfo{};
    // Copies at most two characters; an empty country leaves the zeros of the fresh record, which
    // gives metres.
    memcpy(g_script.info.country, country, strnlen(country, 2));
    g_script.info.version = 7;
    alerts_.DBInit();
    ASSERT_EQ(alerts_.Inited(), 1);
    // Has to follow DBInit, which clears the settings.
    alerts_.SetSetting(1, 1, volume, 0);
    g_events.clear();
  }
  // One RMC with the engine answering a; what happened.
  std::vector<std::string> Step(const Answer& a, int kmh = 50, int withFix = 1) {
    // Replaces the script with a single answer, so steps do not depend on how many checks ran
    // before. The warning state in alerts_ carries over from step to step.
    g_script.answers = {a};
    g_script.next = 0;
    g_events.clear();
    alerts_.ReadGps(Fix(kmh), withFix);
    DrainPosts();
    return g_events;
  }

  UseTempRoot root_;
  CyclopsAlerts alerts_;
};

using Events = std::vector<std::string>;

// --- The query ---

TEST_F(CyclopsTest, QueryCarriesTheFixSignedWithWholeKnotsAndCourse) {
  Load();
  struct Case {
    const char* what;
    float lat, lon;
    int north, east;
    float course;
    int knots;
    double wantLon, wantLat;
    int wantCourse, wantSpeed;
  } cases[] = {
      {"north-east", 37.5f, 127.25f, 1, 1, 90.7f, 27, 127.25, 37.5, 90, 27},
      {"south-west", 33.75f, 70.5f, 0, 0, 359.9f, 10, -70.5, -33.75, 359, 10},
      {"knots past 255 keep their low 8 bits", 1.5f, 2.5f, 1, 0, 0.0f, 300, -2.5, 1.5, 0, 300 & 0xff},
  };
  // The coordinates are exact in binary, so float widened to double compares equal. Course is cut,
  // not rounded: 359.9 gives 359. South and west turn negative, and 300 knots arrive as 300 - 256
  // = 44.
  for (const Case& c : cases) {
    GPS_GPRMC f = Fix(50, c.lat, c.lon, c.north, c.east, c.course);
    // Overrides the 26 knots that Fix derives from 50 km/h, so the knots field alone decides the
    // query's speed.
    f.speedKnots = c.knots;
    alerts_.ReadGps(f, 1);
    const CyclopsQuery q = alerts_.LastQuery();
    double lon = q.longitude, lat = q.latitude;
    int valid = q.valid, course = q.course, speed = q.speed;
    EXPECT_EQ(valid, 1) << c.what;
    EXPECT_DOUBLE_EQ(lon, c.wantLon) << c.what;
    EXPECT_DOUBLE_EQ(lat, c.wantLat) << c.what;
    EXPECT_EQ(course, c.wantCourse) << c.what;
    EXPECT_EQ(speed, c.wantSpeed) << c.what;
  }
}

TEST_F(CyclopsTest, WithoutFixTheQueryIsZeroAndTheCounterStopsAtTen) {
  Load();
  for (int i = 1; i <= 12; ++i) {
    // The record itself says valid; the withFix argument of 0 is what empties the query. The
    // engine is still asked each time, hence 12 queries below.
    alerts_.ReadGps(Fix(50), 0);
    EXPECT_EQ(alerts_.NoFixCount(), i < 10 ? i : 10);
  }
  // Cleared with memset because the comparison is by bytes, which would include padding.
  CyclopsQuery zero;
  memset(&zero, 0, sizeof(zero));
  ASSERT_EQ(g_script.queries.size(), 12u);
  EXPECT_EQ(memcmp(&g_script.queries.back(), &zero, sizeof(zero)), 0);
  // One RMC with a fix puts the counter straight back to 0.
  alerts_.ReadGps(Fix(50), 1);
  EXPECT_EQ(alerts_.NoFixCount(), 0);
}

// --- The warning stages ---

TEST_F(CyclopsTest, FixedCameraInMetresFromFarToPassed) {
  Load();
  // 50 km/h is 26 knots; limit 60.
  EXPECT_EQ(Step({1, 0, 60, 280, 0}),
            (Events{"play 202 80 0", "play 215 80 0", "play 225 80 0", "post 246 {0,60,26,0,280}"}));
  EXPECT_EQ(alerts_.Stage(), 1);
  // 240 m lies inside the near range, yet a camera that had its far warning gets no near prompt on
  // the way in, just UPDATE posts.
  EXPECT_EQ(Step({1, 0, 60, 240, 0}), (Events{"post 247 {0,60,26,0,240}"}));
  EXPECT_EQ(Step({1, 0, 60, 120, 0}), (Events{"post 247 {0,60,26,0,120}"}));
  EXPECT_EQ(Step({1, 0, 60, 40, 0}), (Events{"post 247 {0,60,26,0,40}"}));
  // Inside the passed distance: the pass prompt, DISAPPEAR and a cleared state, with 7 meaning no
  // last type.
  EXPECT_EQ(Step({1, 0, 60, 8, 0}), (Events{"play 203 80 0", "post 248"}));
  EXPECT_EQ(alerts_.Stage(), 0);
  EXPECT_EQ(alerts_.Shown(), 0);
  EXPECT_EQ(alerts_.LastType(), 7);
}

TEST_F(CyclopsTest, FixedCameraInFeetWaitsFor900Feet) {
  Load("US");
  EXPECT_EQ(Step({1, 0, 60, 280, 0}), Events{});  // 918 ft
  // The prompts are those of the metre test less 62: 202, 215 and 225 become 140, 153 and 163. The
  // distance is truncated, 787.4 ft to 787.
  EXPECT_EQ(Step({1, 0, 60, 240, 0}),
            (Events{"play 140 80 0", "play 153 80 0", "play 163 80 0", "post 246 {0,60,26,0,787}"}));
  EXPECT_EQ(Step({1, 0, 60, 120, 0}), (Events{"post 247 {0,60,26,0,393}"}));
  EXPECT_EQ(Step({1, 0, 60, 40, 0}), (Events{"post 247 {0,60,26,0,131}"}));
  EXPECT_EQ(Step({1, 0, 60, 8, 0}), (Events{"play 141 80 0", "post 248"}));
}

TEST_F(CyclopsTest, YardsKeepTheMetreThresholds) {
  Load("GB");
  // 230 m is 251 yd: far; 240 m would be 262.
  EXPECT_EQ(Step({1, 0, 60, 230, 0}),
            (Events{"play 171 80 0", "play 184 80 0", "play 194 80 0", "post 246 {0,60,26,0,251}"}));
  // 9 m is 9.8 yd, posted nowhere but low enough to count as passed.
  EXPECT_EQ(Step({1, 0, 60, 9, 0}), (Events{"play 172 80 0", "post 248"}));
}

TEST_F(CyclopsTest, NearCameraGetsTheNearPromptAndOneInsideThePassedDistanceNothing) {
  Load();
  // A first sighting at 100 m skips the far stage: no 202, but the near prompt 214 and the limit
  // prompt, and the stage goes straight to 2.
  EXPECT_EQ(Step({1, 0, 60, 100, 0}), (Events{"play 214 80 0", "play 225 80 0", "post 246 {0,60,26,0,100}"}));
  EXPECT_EQ(alerts_.Stage(), 2);
  EXPECT_EQ(Step({1, 0, 60, 5, 0}), (Events{"play 203 80 0", "post 248"}));
  // First seen between the passed and the near distance: shown, no prompt.
  EXPECT_EQ(Step({1, 0, 60, 30, 0}), (Events{"post 246 {0,60,26,0,30}"}));
  // No stage: no pass prompt, but the display goes.
  EXPECT_EQ(Step({1, 0, 60, 5, 0}), (Events{"post 248"}));
  // Starts from a clear state, so the next step shows that a camera first seen at 10 m causes
  // neither prompt nor post.
  alerts_.Reset();
  DrainPosts();
  g_events.clear();
  EXPECT_EQ(Step({1, 0, 60, 10, 0}), Events{});
}

TEST_F(CyclopsTest, MobileCameraAlwaysGetsTheFarHandling) {
  Load();
  // Type 2 gets the far prompts even at 30 m, and its SHOW waits for the next sentence. With limit
  // 0 the over-limit flag in the posts is 1 at any speed above 0.
  EXPECT_EQ(Step({1, 2, 0, 30, 0}), (Events{"play 202 80 0", "play 206 80 0"}));
  EXPECT_EQ(Step({1, 2, 0, 20, 0}), (Events{"post 246 {2,0,26,1,20}"}));
  // 5 m would be passed for a fixed camera; here it is an ordinary update. The warning ends when
  // the engine reports no camera.
  EXPECT_EQ(Step({1, 2, 0, 5, 0}), (Events{"post 247 {2,0,26,1,5}"}));
  EXPECT_EQ(Step(kNoCamera), (Events{"play 203 80 0", "post 248"}));
}

TEST_F(CyclopsTest, RedLightCameraPostsFromTheNextSentence) {
  Load();
  // The far and type prompts play without a limit prompt, although the answer has a limit of 50.
  EXPECT_EQ(Step({1, 4, 50, 260, 0}), (Events{"play 202 80 0", "play 209 80 0"}));
  EXPECT_EQ(Step({1, 4, 50, 240, 0}), (Events{"post 246 {4,50,26,0,240}"}));
}

TEST_F(CyclopsTest, SlowDownHidesTheCameraAndSpeedingUpShowsItAgain) {
  Load();
  Step({1, 0, 60, 280, 0});
  // At 9 km/h the display goes but the stage stays 1. That is why the return to 30 km/h posts SHOW
  // without repeating the prompts.
  EXPECT_EQ(Step({1, 0, 60, 200, 0}, 9), (Events{"post 248"}));
  EXPECT_EQ(alerts_.Stage(), 1);
  EXPECT_EQ(Step({1, 0, 60, 190, 0}, 9), Events{});
  EXPECT_EQ(Step({1, 0, 60, 180, 0}, 30), (Events{"post 246 {0,60,16,0,180}"}));
}

TEST_F(CyclopsTest, AnotherTypeRefreshesTheWarning) {
  Load();
  // Gives type 0 its far warning first. The new type then closes the old display with 248 before
  // its own SHOW, and at 200 m it gets the near prompts: 211, and 227 for limit 80.
  Step({1, 0, 60, 280, 0});
  EXPECT_EQ(Step({1, 6, 80, 200, 0}),
            (Events{"play 211 80 0", "play 227 80 0", "post 248", "post 246 {6,80,26,0,200}"}));
  EXPECT_EQ(alerts_.Stage(), 2);
  EXPECT_EQ(alerts_.LastType(), 6);
}

TEST_F(CyclopsTest, ShownCameraGoesAfterMoreThanTwoSentencesWithoutFix) {
  Load();
  Step({1, 0, 60, 280, 0});
  EXPECT_EQ(Step(kNoCamera, 50, 0), Events{});
  EXPECT_EQ(Step(kNoCamera, 50, 0), Events{});
  // The third sentence in a row without a fix is the first above two. The fourth posts nothing
  // because no SHOW is outstanding any more.
  EXPECT_EQ(Step(kNoCamera, 50, 0), (Events{"post 248"}));
  EXPECT_EQ(Step(kNoCamera, 50, 0), Events{});
}

TEST_F(CyclopsTest, VolumeZeroPostsWithoutPrompts) {
  Load("", 0);
  // The stages advance as usual; volume 0 silences the player calls alone.
  EXPECT_EQ(Step({1, 0, 60, 280, 0}), (Events{"post 246 {0,60,26,0,280}"}));
  EXPECT_EQ(Step({1, 0, 60, 8, 0}), (Events{"post 248"}));
}

TEST_F(CyclopsTest, FailedCheckClearsTheWarningWithoutPost) {
  Load();
  Step({1, 0, 60, 280, 0});
  // The failure drops the state silently, so the following 240 m counts as a first sighting and
  // gets the near prompt 214, where a kept stage would give a mere UPDATE.
  EXPECT_EQ(Step({0, 0, 0, 0, -3}), Events{});
  EXPECT_EQ(alerts_.Stage(), 0);
  EXPECT_EQ(alerts_.Shown(), 0);
  // The warning starts anew.
  EXPECT_EQ(Step({1, 0, 60, 240, 0}), (Events{"play 214 80 0", "play 225 80 0", "post 246 {0,60,26,0,240}"}));
}

TEST_F(CyclopsTest, EngineTypeOutsideTheTableIsNoCamera) {
  Load();
  Step({1, 0, 60, 280, 0});
  // Two types, so two sentences without a fix: still within the tolerated two. A third type in
  // this list would bring the DISAPPEAR post.
  for (int type : {7, -1}) EXPECT_EQ(Step({1, type, 60, 100, 0}, 50, 0), Events{}) << type;
  // With a fix it is the passed step.
  EXPECT_EQ(Step({1, -5, 60, 100, 0}), (Events{"play 203 80 0", "post 248"}));
}

TEST_F(CyclopsTest, OverLimitFlagComparesTheLimitWithTheKnots) {
  Load();
  // 150 km/h is 80 knots; limit 60 lies below it, 100 above.
  EXPECT_EQ(Step({1, 3, 60, 100, 0}, 150).back(), "post 246 {3,60,80,1,100}");
  // The same type with another limit stays the same warning, so this is UPDATE (247) and not a new
  // SHOW.
  EXPECT_EQ(Step({1, 3, 100, 90, 0}, 150).back(), "post 247 {3,100,80,0,90}");
}

// --- Prompt ids ---

TEST_F(CyclopsTest, PromptIdsByUnit) {
  struct Case {
    const char* country;
    int on, pass, update;
  } cases[] = {{"US", 140, 141, 142}, {"GB", 171, 172, 173}, {"", 202, 203, 204}, {"KR", 202, 203, 204}};
  for (const Case& c : cases) {
    // The unit comes from the loaded database, so each country needs a fresh load.
    alerts_.DBRelease();
    Load(c.country);
    for (int id = 0; id < 3; ++id) alerts_.PlayWav(id);
    // Id 3 lies past the base prompts and must add no event.
    alerts_.PlayWav(3);
    EXPECT_EQ(g_events, (Events{"play " + std::to_string(c.on) + " 80 0", "play " + std::to_string(c.pass) + " 80 0",
                                "play " + std::to_string(c.update) + " 80 0"}))
        << c.country;
  }
}

TEST_F(CyclopsTest, TypePromptsFollowTheTable) {
  Load();
  // Rows are the types 0 to 6, columns the ids 3 far, 4 spare and 5 near; -1 marks a combination
  // that plays nothing.
  const int want[7][3] = {{215, 216, 214}, {207, 207, 207}, {206, 206, -1}, {205, 205, -1},
                          {209, 210, 208}, {218, 219, 217}, {212, 213, 211}};
  for (int type = 0; type < 7; ++type) {
    for (int id = 3; id <= 5; ++id) {
      g_events.clear();
      alerts_.PlayWav(type, id);
      int w = want[type][id - 3];
      EXPECT_EQ(g_events, w < 0 ? Events{} : Events{"play " + std::to_string(w) + " 80 0"}) << type << "/" << id;
    }
  }
  // In turn: a type past the table, a negative type, an id below the type prompts, and an id past
  // the last limit prompt, 18.
  for (auto bad : {std::pair<int, int>{7, 3}, {-1, 3}, {0, 2}, {0, 19}}) {
    g_events.clear();
    alerts_.PlayWav(bad.first, bad.second);
    EXPECT_EQ(g_events, Events{}) << bad.first << "/" << bad.second;
  }
}

TEST_F(CyclopsTest, LimitPromptsOnlyForRoundLimitsOfTypesZeroThreeSix) {
  Load();
  for (int limit = 10; limit <= 130; limit += 10) {
    Events got = Step({1, 0, limit, 100, 0});
    // Limit 10 is prompt 220 and 130 is 232. Index 1, since the near prompt comes first.
    EXPECT_EQ(got[1], "play " + std::to_string(220 + limit / 10 - 1) + " 80 0") << limit;
    // Passing the camera clears the stage; without it the next limit would be an UPDATE with no
    // prompts.
    Step({1, 0, limit, 5, 0});
  }
  for (int limit : {0, 5, 65, 140, 255}) {
    EXPECT_EQ(Step({1, 0, limit, 100, 0}).size(), 2u) << limit;  // near prompt and SHOW
    Step({1, 0, limit, 5, 0});
  }
  for (int type : {1, 2, 4, 5}) {
    Events got = Step({1, type, 60, 100, 0});
    // Limit 60 would be prompt 225, so no event may start with "play 22". Searching backwards from
    // position 0 matches at the start only.
    for (const std::string& e : got) EXPECT_TRUE(e.rfind("play 22", 0) != 0) << type << ": " << e;
    Step(kNoCamera);
  }
  // Feet and yards have their own limit folders.
  alerts_.DBRelease();
  Load("US");
  // Index 2 here, as two prompts precede the limit prompt at 328 ft. In feet limit 10 is 158, so
  // 130 is 158 + 12 = 170.
  EXPECT_EQ(Step({1, 3, 130, 100, 0})[2], "play 170 80 0");
}

// --- Set-up, release, reset ---

TEST_F(CyclopsTest, WithoutTheFileNothingLoadsAndNothingIsAsked) {
  alerts_.DBInit();
  EXPECT_EQ(alerts_.Inited(), 0);
  EXPECT_EQ(g_script.inits, 0);
  char v[kCyclopsVersionSize];
  // Filled with a non-zero character to show that Version writes all its bytes and not just a
  // terminator.
  memset(v, 'x', sizeof(v));
  alerts_.Version(v);
  EXPECT_EQ(std::string(v, sizeof(v)), std::string(kCyclopsVersionSize, '\0'));
  alerts_.ReadGps(Fix(50), 1);
  EXPECT_TRUE(g_script.queries.empty());
}

TEST_F(CyclopsTest, VersionTextAndCountryUnit) {
  root_.WriteFile(kCyclopsDbPath, "db");
  struct Case {
    const char* country;
    int32_t version;
    const char* text;
    int unit;
  } cases[] = {{"US", 20240301, "20240301", 1},
               {"GB", 5, "5", 2},
               {"KR", -2147483647 - 1, "-2147483648", 0},
               {"", 2147483647, "2147483647", 0}};
  for (const Case& c : cases) {
    g_script.info = CyclopsDbInfo{};
    memcpy(g_script.info.country, c.country, strnlen(c.country, 2));
    g_script.info.version = c.version;
    alerts_.DBInit();
    char v[kCyclopsVersionSize + 1] = {};
    alerts_.Version(v);
    EXPECT_STREQ(v, c.text);
    EXPECT_EQ(alerts_.Unit(), c.unit) << c.country;
    alerts_.DBRelease();
  }
}

TEST_F(CyclopsTest, FailedInitLeavesNothingLoaded) {
  root_.WriteFile(kCyclopsDbPath, "not a database");
  g_script.initRc = 254;
  CaptureStdout out;
  alerts_.DBInit();
  std::string text = out.Take();
  EXPECT_EQ(alerts_.Inited(), 0);
  // The second number is the engine's return code, 254 from the script.
  EXPECT_NE(text.find("DB Open Fail! Init(0, 254)"), std::string::npos) << text;
  alerts_.ReadGps(Fix(50), 1);
  EXPECT_TRUE(g_script.queries.empty());
}

// The library's engine on a file that is no camera database.
TEST_F(CyclopsTest, ForeignFileFailsOnTheLibraryEngine) {
  // Null selects the library's engine, so the script plays no part in this test.
  alerts_.SetEngine(nullptr);
  // One short file of 64 bytes and one longer file of 5000; both must end in the same logged code,
  // and ReadGps must cope with the unloaded state.
  for (std::string content : {std::string("ROVA") + std::string(60, '\0'), std::string(5000, 'x')}) {
    root_.WriteFile(kCyclopsDbPath, content);
    CaptureStdout out;
    alerts_.DBInit();
    std::string text = out.Take();
    EXPECT_EQ(alerts_.Inited(), 0);
    EXPECT_NE(text.find("DB Open Fail! Init(0, 254)"), std::string::npos) << text;
    alerts_.ReadGps(Fix(50), 1);
  }
}

TEST_F(CyclopsTest, ReleaseOnceAndTakeOverAnUnreleasedDatabase) {
  Load();
  CyclopsAlerts second;
  second.SetEngine(&kFake);
  second.DBInit();  // the first never released: the engine's database goes first
  EXPECT_EQ(g_script.releases, 1);
  EXPECT_EQ(second.Inited(), 1);
  // Ownership has passed to the second object, so this release must not take its database away.
  alerts_.DBRelease();  // no longer the engine's: nothing released
  EXPECT_EQ(g_script.releases, 1);
  second.DBRelease();
  // Releasing twice reaches the engine once: the count goes from 1 to 2, not 3.
  second.DBRelease();
  EXPECT_EQ(g_script.releases, 2);
  EXPECT_EQ(second.Inited(), 0);
}

TEST_F(CyclopsTest, ResetPostsDisappearOnlyWithAStage) {
  Load();
  alerts_.Reset();
  DrainPosts();
  EXPECT_EQ(g_events, Events{});
  Step({1, 0, 60, 280, 0});
  // Step leaves its own events in the list; they must go before Reset's are compared.
  g_events.clear();
  alerts_.Reset();
  DrainPosts();
  EXPECT_EQ(g_events, Events{"post 248"});
  EXPECT_EQ(alerts_.Stage(), 0);
  EXPECT_EQ(alerts_.LastType(), 7);
  // The camera is warned of anew.
  EXPECT_EQ(Step({1, 0, 60, 270, 0}).size(), 4u);
}

TEST_F(CyclopsTest, SettingsAreLogged) {
  Load();
  CaptureStdout out;
  alerts_.SetSetting(1, 2, 30, 4);
  alerts_.LogEnable(1);
  std::string text = out.Take();
  EXPECT_NE(text.find("[CYCLOPS] RUN : 1, DISTANCE : 2, VOLUME : 30, SPEED : 4"), std::string::npos) << text;
  // Init shows the loaded state and Set the flag passed in.
  EXPECT_NE(text.find("[CYCLOPS] Enable Init:1, Set:1"), std::string::npos) << text;
  EXPECT_EQ(alerts_.Run(), 1);
  EXPECT_EQ(alerts_.Volume(), 30);
}

}  // namespace

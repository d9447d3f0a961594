// The speed-camera warnings on the camera engine, and CGps's call points:
// set-up at Init, release at Exit, the reset on a loss or a logical
// power-off, and the check of each RMC.
#include "drivers/gps/gps_cyclops.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "board/board_file.h"
#include "common/log.h"
#include "drivers/gps/gps.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

namespace {

constexpr bb::LogModule kLog("[CYCLOPS] ", "BB_DEBUG_CYCLOPS");
constexpr char kDashes[] = "----------------------------------------\n";
// One past the last index of kTypes (0 to 6): it serves both as the bound for valid types and as
// the mark for no previous camera.
constexpr int kNoType = 7;
constexpr int kNoFixMax = 10;
constexpr int kNoFixLost = 2;  // sentences without a fix a shown camera outlives
constexpr int kSlowKmh = 10;

const CyclopsEngine kLibraryEngine = {cyclops_init, cyclops_speedcam_check, cyclops_release};

// The loader whose database the engine holds.
std::atomic<const CyclopsAlerts*> g_owner{nullptr};

// Displayed distance = metres x factor (truncated); the thresholds are in the
// displayed unit.
struct UnitRule {
  double factor;
  int shownUpTo;
  int far;
  int near;
  int passed;
};
// Indexed by the unit, so the rows must keep the order of the unit values. A camera at 80 metres
// displays as 262 feet (262.4672 truncated), which lies between near 150 and far 750.
const UnitRule kUnits[] = {
    {1.0, 300, 250, 50, 10},       // metres
    {3.28084, 900, 750, 150, 30},  // feet
    {1.093613, 300, 250, 50, 10},  // yards keep the metre thresholds
};

// Prompt ids of the metre folder; the feet folder lies 62 below, yards 31.
constexpr int kMetreBase = 202;  // on, pass, update
// Metre prompts run from 202 to 232, so the shifts give 140 to 170 for feet and 171 to 201 for
// yards, without overlap.
constexpr int kFeetOffset = 62;
constexpr int kYardsOffset = 31;
constexpr int kMetreLimit10 = 220;
constexpr int kNone = -1;
struct TypeRule {
  const char* name;
  int far, spare, near;  // metre prompts; kNone for none
  // Whether the type announces its speed limit; it also decides whether the display follows in the
  // same check (see LimitStep).
  bool limitPrompt;
};
// Indexed by the engine's camera type, so the order of the rows matters.
const TypeRule kTypes[] = {
    {"SPOT_CHECK_FIXED", 215, 216, 214, true},
    {"SPOT_CHECK_TEMPORARY", 207, 207, 207, false},
    {"MOBILE", 206, 206, kNone, false},
    {"AVERAGE", 205, 205, kNone, true},
    {"SPOT_CHECK_REDLIGHT", 209, 210, 208, false},
    {"SPOT_CHECK_VARIABLE", 218, 219, 217, false},
    {"SPOT_CHECK_REDLIGHT_FIXED", 212, 213, 211, true},
};

// The unit follows the database's country code, not its speedUnit; a country other than US or GB
// gets metres.
int UnitOf(const char country[2]) {
  if (country[0] == 'U' && country[1] == 'S') return CYCLOPS_UNIT_FEET;
  if (country[0] == 'G' && country[1] == 'B') return CYCLOPS_UNIT_YARDS;
  return CYCLOPS_UNIT_METRES;
}

// A metre-folder prompt in the unit's folder.
int InUnit(int metreId, int unit) {
  if (unit == CYCLOPS_UNIT_FEET) return metreId - kFeetOffset;
  if (unit == CYCLOPS_UNIT_YARDS) return metreId - kYardsOffset;
  return metreId;
}

// These two types have no near prompt in kTypes, so they are announced by the far branch at
// whatever distance they first come into range.
bool FarHandling(int type) { return type == CYCLOPS_MOBILE || type == CYCLOPS_AVERAGE; }

}  // namespace

const CyclopsEngine& CyclopsAlerts::Engine() const { return engine ? *engine : kLibraryEngine; }

void CyclopsAlerts::DBInit() {
  // Cleared first and set again only after a complete load, so SpeedCamCheck stays shut meanwhile.
  // Since run is cleared too, SetSetting has to follow before cameras are checked.
  inited = 0;
  run = 0;
  stage = 0;
  shown = 0;
  noFix = 0;
  lastType = kNoType;
  memset(version, 0, sizeof(version));
  struct stat st;
  // A missing file returns before the ownership is touched, so a database loaded by another
  // instance stays in the engine.
  if (BoardStat(kCyclopsDbPath, &st) != 1) {
    kLog.Print(0, "DB Open Fail! Init(%d, %d) no %s\n", inited.load(), -1, kCyclopsDbPath);
    return;
  }
  // One database per process: a loader that never released gives it up.
  const CyclopsAlerts* owner = g_owner.exchange(nullptr);
  if (owner) {
    int rc = Engine().release();
    kLog.Print(1, "previous database released(%d)\n", rc & 0xff);
  }
  kLog.Print(0, "New DB Open - %s\n", kCyclopsDbPath);
  CyclopsDbInfo info;
  memset(&info, 0, sizeof(info));
  int rc = Engine().init(kCyclopsDbPath, "/tmp", &info);
  if (rc != 0) {
    kLog.Print(-1, "DB Open Fail! Init(%d, %d)\n", inited.load(), rc);
    return;
  }
  g_owner = this;
  speedUnit = info.speedUnit;
  unit = UnitOf(info.country);
  int32_t number = info.version;
  char country[3] = {info.country[0], info.country[1], 0};
  kLog.Print(0, "DB Open rtn:%d(%x), version:%d, spd_unit:%d, code:%x,%x,%x,%x(%s)\n", rc, static_cast<unsigned>(rc),
             number, speedUnit, static_cast<unsigned char>(info.country[0]), static_cast<unsigned char>(info.country[1]),
             static_cast<unsigned char>(info.code[0]), static_cast<unsigned char>(info.code[1]), country);
  snprintf(version, sizeof(version), "%d", number);
  inited = 1;
  kLog.Print(0, "DB Open Success! Init(%d, %d) ver:%s\n", inited.load(), rc, version);
}

void CyclopsAlerts::DBRelease() {
  if (!inited) {
    kLog.Print(0, "release error. it's not inited\n");
    return;
  }
  inited = 0;
  memset(version, 0, sizeof(version));
  // A copy is needed because a failed compare_exchange_strong overwrites its expected value with
  // the current owner.
  const CyclopsAlerts* self = this;
  // Another loader took the engine over: its database stays.
  if (!g_owner.compare_exchange_strong(self, nullptr)) return;
  int rc = Engine().release();
  kLog.Print(0, "release(%d)\n", rc & 0xff);
}

void CyclopsAlerts::Version(char* out) const {
  if (!out) return;
  memset(out, 0, kCyclopsVersionSize);
  if (inited) memcpy(out, version, kCyclopsVersionSize);
}

void CyclopsAlerts::SetSetting(int r, int d, int v, int s) {
  run = r;
  distance = d;
  volume = v;
  speed = s;
  kLog.Print(0, "RUN : %d, DISTANCE : %d, VOLUME : %d, SPEED : %d\n", r, d, v, s);
}

void CyclopsAlerts::LogEnable(int flag) const {
  kLog.Print(0, kDashes);
  kLog.Print(0, "Enable Init:%d, Set:%d\n", inited.load(), flag);
  kLog.Print(0, kDashes);
}

void CyclopsAlerts::Reset() {
  if (stage != 0) {
    kLog.Print(0, "RESET\n");
    AppUiCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
  }
  stage = 0;
  lastType = kNoType;
  shown = 0;
  noFix = 0;
}

// Handles ids 0 to 2, the prompts that do not depend on the camera type. Id 1 is 203 in metres and
// 141 in feet. The result is 0 when nothing is played: volume below 1, a bad id or no player set.
int CyclopsAlerts::PlayWav(int id) {
  if (volume < 1) {
    kLog.Print(1, "CyClopsPlayWav. Volume ZERO. Play wav skip(id:%d)\n", id);
    return 0;
  }
  if (id < 0 || id > 2) {
    kLog.Print(-1, "CyClopsPlayWav. id error(id:%d)\n", id);
    return 0;
  }
  int prompt = InUnit(kMetreBase + id, unit);
  kLog.Print(1, "CyClopsPlayWav. org_id:%d => id:%d\n", id, prompt);
  return play ? play(prompt, volume, 0) : 0;
}

int CyclopsAlerts::PlayWav(int type, int id) {
  if (volume < 1) {
    kLog.Print(1, "CyClopsPlayWav. Volume ZERO. Play wav skip(id:%d)\n", id);
    return 0;
  }
  // Ids 3 to 5 pick a column of the type's row, ids 6 to 18 a limit prompt. A kNone entry, such as
  // id 5 for MOBILE, ends in the error path below.
  int metre = kNone;
  if (type >= 0 && type < kNoType) {
    const TypeRule& t = kTypes[type];
    if (id == 3) metre = t.far;
    if (id == 4) metre = t.spare;
    if (id == 5) metre = t.near;
    if (id >= 6 && id <= 18) metre = kMetreLimit10 + (id - 6);
  }
  if (metre == kNone) {
    kLog.Print(-1, "CyClopsPlayWav2. id error(id:%d)\n", id);
    return 0;
  }
  int prompt = InUnit(metre, unit);
  kLog.Print(1, "CyClopsPlayWav2. org_id:%d => id:%d\n", id, prompt);
  return play ? play(prompt, volume, 0) : 0;
}

void CyclopsAlerts::Show(const SPEEDCAM_INFO& info) {
  // The first call after shown was cleared sends SHOW, later ones UPDATE; ReadGps clears shown to
  // force a new SHOW.
  if (!shown) {
    shown = 1;
    AppUiSpeedCamCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW, info);
  } else {
    AppUiSpeedCamCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE, info);
  }
}

void CyclopsAlerts::Disappear() {
  shown = 0;
  AppUiCommand(APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_DISAPPEAR);
}

void CyclopsAlerts::Passed() {
  if (stage == 0) {
    // A camera first shown inside the near distance got no stage: its
    // display still goes.
    if (shown) Disappear();
    return;
  }
  // Reached only for an announced camera. Clearing the stage here keeps the pass prompt from being
  // repeated on the following checks.
  PlayWav(1);
  stage = 0;
  lastType = kNoType;
  Disappear();
}

// False tells ReadGps to return before Show, so for such types the display begins with the next
// check. The type must already be within 0 to 6.
bool CyclopsAlerts::LimitStep(int type, int limit) {
  if (!kTypes[type].limitPrompt) {
    kLog.Print(1, "%d type camera skip speed(%d) alarm\n", type, limit);
    return false;
  }
  // A limit of 50 gives id 10 and so metre prompt 224. A limit of 45 has no prompt, yet the
  // display still follows.
  if (limit >= 10 && limit <= 130 && limit % 10 == 0) PlayWav(type, 6 + limit / 10 - 1);
  return true;
}

// Asks the engine about the current position and moves the warning through its stages: 0 nothing
// announced, 1 announced far, 2 announced near. Prompts are played only when leaving stage 0, so a
// camera announced far is not announced again when it comes near.
void CyclopsAlerts::ReadGps(const GPS_GPRMC& fix, int withFix) {
  if (!inited) return;
  memset(&query, 0, sizeof(query));
  if (!withFix) {
    // Without a fix the query stays zeroed with valid at 0, and the engine is still asked.
    if (noFix < kNoFixMax) ++noFix;
  } else {
    noFix = 0;
    float lon = fix.lonDeg, lat = fix.latDeg, course = fix.course;
    int32_t knots = fix.speedKnots;
    query.valid = 1;
    // West and south become negative: 5.5 degrees with east at 0 is passed as -5.5.
    query.longitude = fix.east ? lon : -lon;
    query.latitude = fix.north ? lat : -lat;
    query.course = static_cast<uint16_t>(course);
    query.speed = static_cast<uint8_t>(knots & 0xff);
  }
  CyclopsResult result;
  memset(&result, 0, sizeof(result));
  int rc = Engine().check(&query, &result);
  if (rc != 0) {
    kLog.Print(-1, "sfDriv_speedcam_check fail:%d\n", rc);
    shown = 0;
    stage = 0;
    return;
  }
  const UnitRule& u = kUnits[unit];
  int32_t numCams = result.numCams, type = result.camType, metres = result.distance;
  int limit = result.limit;
  int kmh = fix.speedKmhInt;
  int display = static_cast<int>(metres * u.factor);
  kLog.Print(2, "result. NumCams:%d, type:%d, curr_speed:%d, speed:%d(%d), distance:%d(%d), display:%d\n", numCams, type,
             kmh, limit, query.speed, metres, u.shownUpTo, display);

  // 4. No camera (an engine's type outside 0-6 counts as none).
  if (numCams == 0 || type < 0 || type >= kNoType) {
    kLog.Print(2, "skip. type:%d, speed:%d, distance:%d\n", type, limit, display);
    // With a fix, no camera means it was passed. Without one the display is kept for two sentences
    // and goes on the third, when noFix reaches 3.
    if (withFix) {
      Passed();
    } else if (shown && noFix > kNoFixLost) {
      Disappear();
    }
    return;
  }
  // 5. Too slow: the display goes, the stage stays.
  if (kmh < kSlowKmh) {
    kLog.Print(2, "skip. curr speed:%d, display:%d\n", kmh, display);
    // Because the stage stays, speeding up again brings the display back without repeating the
    // prompts.
    if (shown) Disappear();
    return;
  }
  // 6.
  kLog.Print(1, "%s speed:%d, distance:%d\n", kTypes[type].name, limit, display);
  if (display > u.shownUpTo) return;
  // A different type is taken as a new camera, so its prompts start over from stage 0.
  if (lastType != kNoType && lastType != type) {
    kLog.Print(0, "New camera type. %d => %d. Refresh\n", lastType, type);
    stage = 0;
    Disappear();
  }
  lastType = type;
  SPEEDCAM_INFO info;
  info.type = type;
  info.limit = limit;
  info.speed = query.speed;
  info.overLimit = limit < query.speed ? 1 : 0;
  info.distance = display;
  // In metres, 260 takes the far branch, 120 the near one and 10 counts as passed. At 30 no branch
  // applies: the camera is displayed without a prompt or a stage.
  if (FarHandling(type) || display >= u.far) {
    if (stage == 0) {
      shown = 0;
      PlayWav(0);
      PlayWav(type, 3);
      stage = 1;
      if (!LimitStep(type, limit)) return;
    }
  } else if (display >= u.near) {
    if (stage == 0) {
      shown = 0;
      PlayWav(type, 5);
      stage = 2;
      if (!LimitStep(type, limit)) return;
    }
  } else if (display <= u.passed) {
    Passed();
    return;
  }
  Show(info);
}

// --- CGps's call points ---

void CGps::CyclopsDBInit() {
  // Warnings stay off after a set-up until SetCyclopsEnable turns them on.
  cyclopsEnable = 0;
  cyclops.DBInit();
}

void CGps::CyclopsDBRelease() { cyclops.DBRelease(); }

void CGps::SetCyclopsReset() {
  ++cyclopsResets;
  cyclops.Reset();
}

void CGps::SpeedCamCheck(const GPS_GPRMC& fix, int flag) {
  if (cyclops.Inited() >= 1 && cyclopsEnable >= 1 && cyclops.Run() >= 1) cyclops.ReadGps(fix, flag);
}

// CObd, the reply side: the adapter's answer lines, the measurement line and
// the economy level.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/decimal.h"
#include "drivers/log/log.h"
#include "drivers/obd/obd.h"

namespace {

// Turns one answer line of the adapter into a step code and, on the way, into stored state.
// ParseOBDPacket checks the framing and splits the line at "=", ParseReply picks the branch by the
// head, and a measurement goes on through ParseMeasure and ParseField into a local Measure that
// ApplyMeasure then stores. The display record and the drive figures change under dataLock, while
// battery, voltage type and ACC are atomics written without needing it. A line that fails its
// framing or its field count leaves the stored values as they were.
constexpr int kAccRpm = 350;

// "ON" 1, "OFF" 0, else -1.
int OnOff(const char* text) {
  if (strcmp(text, "ON") == 0) return 1;
  if (strcmp(text, "OFF") == 0) return 0;
  return -1;
}

// These two marks mean the line carries no value for the field, so ParseField logs them at level 0
// and not as an error.
bool InvalidMark(const char* text) { return strcmp(text, "*") == 0 || strcmp(text, "X") == 0; }

}  // namespace

// A minus sign counts only as the first character with something after it, so "-15" passes while
// "-", "5-" and "1-5" fail. Null and empty text fail for both types. Only the form is checked
// here; ranges are left to ParseDecimal.
int CObd::ValidationCheck(int type, const char* text) {
  if (!text || !*text) {
    DrvDebug(-1, "ValidationCheck Error. Type:%d, Char:%c Str:%s\n", type, ' ', text ? text : "");
    return 0;
  }
  for (const char* p = text; *p; ++p) {
    bool good = type == 0 ? (*p >= '0' && *p <= '9') || (p == text && *p == '-' && p[1]) : *p >= 'A' && *p <= 'Z';
    if (!good) {
      DrvDebug(-1, "ValidationCheck Error. Type:%d, Char:%c Str:%s\n", type, *p, text);
      return 0;
    }
  }
  return 1;
}

// The marker 69 lies below the 350 threshold, so it needs its own test to count as on.
int CObd::CheckACCStatus(int rpm) { return rpm == kObdEngineOffRpm || rpm >= kAccRpm ? 1 : 0; }

int CObd::CalcurateEco(int rpm, int speed) {
  // At standstill there is no level 0: up to 900 RPM gives 1, anything above gives 2.
  if (speed <= 0) return rpm <= 900 ? 1 : 2;
  struct Band {
    int topSpeed, level0, level1;
  };
  // The rows must stay in ascending topSpeed, because the first row that reaches the speed wins.
  // At 60 km/h the 70 row applies, so 2100 RPM lies above 1800 and within 2400 and gives level 1.
  // Above 120 km/h the defaults 2400 and 3000 remain.
  static const Band kBands[] = {{30, 1600, 2000}, {70, 1800, 2400}, {90, 2000, 2600}, {120, 2200, 2800}};
  int level0 = 2400, level1 = 3000;
  for (const Band& b : kBands) {
    if (speed <= b.topSpeed) {
      level0 = b.level0;
      level1 = b.level1;
      break;
    }
  }
  if (rpm <= level0) return 0;
  return rpm <= level1 ? 1 : 2;
}

int CObd::ParseOBDPacket(const char* line) {
  if (!line) return OBD_STEP_UNKNOWN;
  // The length is capped, so a line longer than the buffer size loses its CR LF here and is
  // refused below as unknown.
  size_t n = strnlen(line, kObdLineSize);
  const char* eq = static_cast<const char*>(memchr(line, '=', n));
  if (n < 2 || line[n - 2] != '\r' || line[n - 1] != '\n' || !eq) {
    DrvDebug(-1, "Unknown OBD Message 2:%.*s\n", static_cast<int>(n), line);
    return OBD_STEP_UNKNOWN;
  }
  std::string text(line, n);
  // Only lines with correct framing reach the log driver, and only while logging is on and a
  // driver is set.
  if (logOn.load() && logDriver) logDriver->OBDLogPush(text.c_str());
  size_t at = static_cast<size_t>(eq - line);
  std::string head = text.substr(0, at);
  // The 3 covers "=", CR and LF. For "OBD+SBR+BRP=OK\r\n" n is 16 and at is 11, which leaves 2
  // characters, "OK". The count cannot wrap, since "=" must stand before the final CR LF.
  std::string value = text.substr(at + 1, n - at - 3);
  return ParseReply(head.c_str(), value.c_str());
}

int CObd::ParseReply(const char* head, const char* value) {
  struct Ok {
    const char* head;
    int ok;
    const char* okText;
    const char* failText;
  };
  // Each fail code is its ok code plus one, and the code below relies on that; a new row needs
  // such a pair in ObdStep.
  static const Ok kOk[] = {
      {"OBD+SBR+BRP", OBD_STEP_STOP, "Broadcasting Stop OK.\n", "Broadcasting Stop Fail(%d):%s\n"},
      {"OBD+INF+PWR", OBD_STEP_POWER, "Power Setting OK.\n", "Power Setting Fail(%d):%s\n"},
      {"OBD+SBR+BMC", OBD_STEP_BROADCAST, "Broadcasting OK.\n", "Broadcasting Fail(%d):%s\n"},
      {"OBD+SBR+BRT", OBD_STEP_START, "Broadcasting Start OK.\n", "Broadcasting Start Fail(%d):%s\n"},
  };
  for (const Ok& o : kOk) {
    if (strcmp(head, o.head) != 0) continue;
    if (strcmp(value, "OK") == 0) {
      DrvDebug(0, "%s", o.okText);
      return o.ok;
    }
    DrvDebug(-1, o.failText, o.ok + 1, value);
    return o.ok + 1;
  }
  if (strcmp(head, "OBD+INF+VER") == 0) {
    DrvDebug(0, "OBD Version:%s\n", value);
    const char* comma = strchr(value, ',');
    // Only a first part of exactly four characters fits info.version, which has no room for a
    // terminating zero; hence the "%.4s" in the log. Any other form leaves the stored version
    // alone, yet the reply still counts as a version answer.
    if (comma && comma - value == 4) {
      std::lock_guard<std::mutex> lock(dataLock);
      memcpy(info.version, value, 4);
      info.version5 = comma[1];
      DrvDebug(0, "OBD FW Version:%.4s\n", info.version);
    }
    return OBD_STEP_VERSION;
  }
  if (strcmp(head, "OBD+SRR+BAT") == 0) {
    int mv = 0;
    // ValidationCheck accepts a leading minus, so negative values are turned away first. A failed
    // reply leaves battery and voltage type unchanged.
    if (*value != '-' && ValidationCheck(0, value) && bb::ParseDecimal(value, 0, 65535, &mv)) {
      battery.store(mv);
      // The system voltage is derived from the reading: 17999 mV gives 12, 18000 mV gives 24.
      voltageType.store(mv < 18000 ? 12 : 24);
      DrvDebug(0, "OBD Battery:%d(System Voltage Type:%d)\n", mv, voltageType.load());
      return OBD_STEP_BATTERY;
    }
    DrvDebug(-1, "OBD Battery Fail(%d):%s\n", OBD_STEP_BATTERY_FAIL, value);
    return OBD_STEP_BATTERY_FAIL;
  }
  if (strcmp(head, "OBD+SBR+MES") == 0) return ParseMeasure(value);
  DrvDebug(-1, "Unknown OBD Message 1:%s=%s\n", head, value);
  return OBD_STEP_UNKNOWN;
}

// Returns whether the field may be applied. A refused field can still leave a number in m, so
// callers must look at valid[i] before using it.
bool CObd::ParseField(int index, const char* text, Measure* m) {
  const char* name = GetOBDCmd(index);
  if (InvalidMark(text)) {
    DrvDebug(0, "OBD Message Invalid %s:%s\n", name, text);
    return false;
  }
  bool good = false;
  int v = 0;
  switch (index) {
    case 1:  // RPM
      // "E" has to be caught before the digit check, which would refuse it.
      if (strcmp(text, "E") == 0) {
        m->engineOff = true;
        m->rpm = kObdEngineOffRpm;
        good = true;
        break;
      }
      good = ValidationCheck(0, text) && bb::ParseDecimal(text, 0, 65535, &m->rpm);
      break;
    case 0:  // SPD
    case 4:  // ACP
      good = ValidationCheck(0, text) && bb::ParseDecimal(text, 0, 255, &v);
      (index == 0 ? m->speed : m->acp) = v;
      break;
    case 2:  // BAT
      good = ValidationCheck(0, text) && bb::ParseDecimal(text, 0, 65535, &m->battery);
      break;
    case 3:  // TDK
      good = ValidationCheck(0, text) && bb::ParseDecimal(text, 0, 2147483647, &m->distance);
      break;
    case 8:  // SWA
      good = ValidationCheck(0, text) && bb::ParseDecimal(text, -2147483647, 2147483647, &m->swa);
      break;
    case 9:  // GEP
      // The length test keeps out texts such as "DD", whose first letter alone would pass.
      good = ValidationCheck(1, text) && strlen(text) == 1 && strchr("DSRNP", text[0]);
      if (good) m->gear = text[0];
      break;
    default:  // FBK, RLL, LLL, SBK
      // Text with anything but capitals and words other than ON or OFF both end as -1, which makes
      // the field invalid.
      v = ValidationCheck(1, text) ? OnOff(text) : -1;
      good = v >= 0;
      (index == 5 ? m->fbk : index == 6 ? m->rll : index == 7 ? m->lll : m->sbk) = v;
      break;
  }
  if (!good) DrvDebug(-1, "OBD Message Invalid %s:%s\n", name, text);
  return good;
}

int CObd::ParseMeasure(const char* value) {
  std::vector<std::string> values;
  std::string cur;
  // The terminating zero closes the last value like a comma does, so an empty text yields one
  // empty value and a trailing comma adds one more.
  for (const char* p = value;; ++p) {
    if (*p == ',' || *p == '\0') {
      values.push_back(cur);
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur += *p;
    }
  }
  Measure m;
  size_t count = values.size() < kObdFieldCount ? values.size() : kObdFieldCount;
  // This comes before the count check so that a lone "ERROR" is logged as an error message and not
  // as a short line.
  for (size_t i = 0; i < count; ++i) {
    if (values[i] == "ERROR") {
      DrvDebug(-1, "OBD Message - error message. Invalid:%s\n", value);
      return OBD_STEP_MEASURE_FAIL;
    }
  }
  if (values.size() < kObdFieldCount) {
    DrvDebug(-1, "Broadcasting Message is underlow error(%d):%d/%d\n", OBD_STEP_MEASURE_FAIL,
             static_cast<int>(values.size()), kObdFieldCount);
    return OBD_STEP_MEASURE_FAIL;
  }
  if (values.size() > kObdFieldCount) {
    const char* rest = value;
    // Steps just past the eleventh comma, so the log shows only the surplus: "7" for a line whose
    // twelfth value is 7.
    for (int commas = 0; *rest && commas < kObdFieldCount; ++rest) commas += *rest == ',';
    DrvDebug(-1, "Broadcasting Message is overlow error(%d):%s\n", OBD_STEP_MEASURE_FAIL, rest);
    return OBD_STEP_MEASURE_FAIL;
  }
  // An invalid field does not reject the line; the others are still applied and the result is
  // still OBD_STEP_MEASURE.
  for (int i = 0; i < kObdFieldCount; ++i) m.valid[i] = ParseField(i, values[i].c_str(), &m);
  ApplyMeasure(m);
  return OBD_STEP_MEASURE;
}

// Fields that are not valid keep the value of an earlier line. The lock is held to the end so that
// a reader taking dataLock never sees half a line.
void CObd::ApplyMeasure(const Measure& m) {
  std::lock_guard<std::mutex> lock(dataLock);
  if (m.valid[0]) info.speed = static_cast<uint8_t>(m.speed);
  if (m.valid[1]) {
    // The flag decides here, not the number 69: engine off sets ACC on but stores RPM 0.
    if (m.engineOff) {
      acc.store(1);
      info.rpm = 0;
    } else {
      acc.store(m.rpm >= kAccRpm ? 1 : 0);
      info.rpm = static_cast<uint16_t>(m.rpm);
    }
  }
  if (m.valid[2]) info.battery = static_cast<uint16_t>(m.battery);
  if (m.valid[3]) info.distance = m.distance;
  if (m.valid[4]) info.acp = static_cast<uint8_t>(m.acp);
  if (m.valid[5]) info.footBrake = static_cast<uint8_t>(m.fbk);
  // Both lamps share one byte, so it changes only when both are valid. Right OFF and left ON give
  // 0 | (1 << 1) = 2.
  if (m.valid[6] && m.valid[7]) info.lamp = static_cast<uint8_t>(m.rll | (m.lll << 1));
  if (m.valid[8]) info.steering = m.swa;
  if (m.valid[9]) info.gear = m.gear;
  if (m.valid[10]) info.sideBrake = static_cast<uint8_t>(m.sbk);
  info.valid = 1;
  if (m.valid[0] || m.valid[1]) {
    int speed = m.valid[0] ? m.speed : info.speed;
    int rpm = m.valid[1] ? info.rpm : 0;
    // The first line with a valid speed or RPM starts both ranges, so the initial zeros do not
    // stay behind as false minimums.
    if (!driveSeen) {
      minSpeed = maxSpeed = speed;
      minRpm = maxRpm = rpm;
      driveSeen = true;
    }
    if (m.valid[0]) {
      if (speed < minSpeed) minSpeed = speed;
      if (speed > maxSpeed) maxSpeed = speed;
    }
    if (m.valid[1]) {
      if (rpm < minRpm) minRpm = rpm;
      if (rpm > maxRpm) maxRpm = rpm;
    }
  }
  if (m.valid[3]) driveDistance = m.distance;
  // The level needs speed and RPM from the same line; otherwise the previous level stays.
  if (m.valid[0] && m.valid[1]) info.eco = static_cast<uint8_t>(CalcurateEco(info.rpm, info.speed));
  DrvDebug(0, "%d km/h, %d RPM, %d km, %d mVolt, ACP=%d, FBK=%d, LAMP:%d, SWA:%d, GEAR:%c, SBK:%d, ECO:%d\n",
           info.speed, info.rpm, info.distance, info.battery, info.acp, info.footBrake, info.lamp, info.steering,
           info.gear ? info.gear : '-', info.sideBrake, info.eco);
}

// The G-sensor driver: chip detection on bus 3, 10 ms sampling with sleep
// compensation, the 100-sample ring and the impact evaluation.
#include "drivers/gsensor/gsensor.h"

#include <pthread.h>
#include <string.h>

#include <climits>

#include "drivers/base/driver_trace.h"
#include "drivers/base/event_banner.h"
#include "drivers/i2c/i2c.h"
#include "drivers/log/log.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

namespace {

// Turns raw accelerometer readings into g values and shake events on one worker thread that runs
// Pass. The first Pass searches for the chip with Gsensor_Init; later ones sleep out the period,
// then Gsensor_Read fetches and decodes six bytes and TakeSample publishes them and feeds the ring
// that Evaluate scans. Setters leave single atomic words that the next sample picks up, and the g
// value getters copy the last sample under valueLock. deviceLock guards the I2C device, which the
// search replaces for each candidate. The ring and the repeat state belong to the sampling thread
// and have no lock.
constexpr char kBus[] = "/dev/i2c-3";
constexpr char kBusName[] = "i2c-3";
constexpr int kPeriodMs = 10;
constexpr int kRetryMs = 500;
constexpr int kIdentityReads = 10;
constexpr int kSuppressSec = 3;
constexpr int kCountsPerG = 256;
// Exactly 1/256, a power of two, so scaling a count to g loses nothing in a float: 128 counts give
// 0.5.
constexpr float kGPerCount = 0.00390625f;
constexpr char kPlusLine[] = "++++++++++++++++++++++++++++++++++++++++\n";

// The BMA253 and the BMA250E share an address and differ by identity; the DA280S and the DA280
// share an identity and differ by address.
constexpr unsigned kDA280SAddress = 0x27, kBMA253Address = 0x18, kDA280Address = 0x26, kBMA250EAddress = 0x18,
                   kADXL345Address = 0x53;
constexpr unsigned char kDAIdRegister = 0x01, kDAId = 0x13;
constexpr unsigned char kBMAIdRegister = 0x00, kBMA253Id = 0xFA, kBMA250EId = 0xF9;
constexpr unsigned char kADXLIdRegister = 0x00, kADXLId = 0xE5;
constexpr unsigned char kSampleRegister = 0x02, kADXLSampleRegister = 0x32, kBMATempRegister = 0x08;

struct RegValue {
  unsigned char reg, value;
};
constexpr RegValue kDA280SSetup[] = {{0x0F, 0x00}, {0x11, 0x3C}, {0x10, 0x0A}};
constexpr RegValue kBMASetup[] = {{0x0F, 0x03}, {0x10, 0x0A}, {0x11, 0x00}};
constexpr RegValue kDA280Setup[] = {{0x0F, 0x00}, {0x11, 0x1E}, {0x10, 0x0A}};
// Order matters: 0x2D is written twice, and the 0x08 has to be the value that stays.
constexpr RegValue kADXL345Setup[] = {{0x1E, 0x00}, {0x1F, 0x00}, {0x20, 0x00}, {0x2C, 0x0A},
                                      {0x2D, 0x00}, {0x31, 0x00}, {0x2D, 0x08}};

const char* ChipName(int chip) {
  switch (chip) {
    case CGsensor::kChipADXL345: return "ADXL345";
    case CGsensor::kChipBMA250E: return "BMA250E";
    case CGsensor::kChipDA280: return "DA280";
    case CGsensor::kChipBMA253: return "BMA253";
    default: return "none";
  }
}

// Reads the low 10 bits as two's complement: 0x1FF stays 511, 0x200 becomes -512 and 0x3FF becomes
// -1.
int SignExtend10(int v) { return v & 0x200 ? v - 0x400 : v; }

// One hook for all instances; while it is null, SetRecordMode asks the settings store.
std::atomic<CGsensor::SensitivityFn> g_sensitivity{nullptr};

}  // namespace

// Init starts the worker, so the chip search runs there and not in the caller; until it succeeds
// the chip type reads kChipNone.
CGsensor::CGsensor(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GSENSOR") {
  DrvTrace("CGsensor(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

CGsensor::~CGsensor() {
  Destroy();
  Exit();
  // The device goes last, after Destroy and Exit, because the sampling thread reads through it.
  std::lock_guard<std::mutex> g(deviceLock);
  delete i2c;
  i2c = nullptr;
}

int CGsensor::Init() {
  // The loop times itself (Pass); it runs while disabled too, so that the
  // g values stay current.
  return StartThread<CGsensor>(0, true);
}

int CGsensor::Exit() {
  if (stopped) {
    // Cleared before the join so that a second Exit goes to the base class and does not join the
    // same thread twice.
    stopped = false;
    pthread_join(thread, nullptr);
    DrvDebug(2, "thread - destroy\n");
    return 1;
  }
  return CDriver::Exit();
}

int CGsensor::Stop() {
  DrvTrace("CGsensor::Stop()");
  // The exchange lets only the call that finds the thread alive claim it, and only if its creation
  // succeeded; otherwise Exit would join a thread that does not exist.
  if (__atomic_exchange_n(&ownAlive, 0, __ATOMIC_ACQ_REL) && threadError == 0) stopped = true;
  __atomic_store_n(&enable, 0, __ATOMIC_RELEASE);
  DrvDebug(0, "thread - Stop\n");
  return 1;
}

// ---------------------------------------------------------------- the loop

void CGsensor::Pass() {
  if (!started) {
    started = true;
    // Taken before the search, so a slow search counts as time spent and the next pass waits just
    // 1 ms.
    lastWakeMs = Clock_GetSystemElapseMSEC();
    int type = Gsensor_Init();
    DrvDebug(0, "start Thread(init:%d)\n", type);
    ResetRing();
    repeat = false;
    {
      std::lock_guard<std::mutex> g(valueLock);
      lastAcc = ACC{0, 0, 0};
      lastG = ACC_GVALUE{0, 0, 0};
    }
    setupAngle.store(0);
    carType.store(0);
    gpsSpeed.store(0);
    return;
  }
  // The time used since the last wake-up is taken off the sleep: 3 ms spent leaves 9 - 3 = 6 ms.
  // From 9 ms on the wait stays at 1 ms, so the loop still sleeps when it is late, and a clock
  // that ran backwards gives a full 10 ms.
  int64_t spent = Clock_GetSystemElapseMSEC() - lastWakeMs;
  int wait = 1;
  if (spent < 0) {
    wait = kPeriodMs;
  } else if (spent < kPeriodMs - 1) {
    wait = static_cast<int>(kPeriodMs - 1 - spent);
  }
  if (!Sleep(wait)) return;
  lastWakeMs = Clock_GetSystemElapseMSEC();
  // Without a chip the whole search is repeated after a further 500 ms. The wake-up time is then
  // taken anew, so the search does not count against the next period.
  if (chipType.load() == kChipNone) {
    if (!Sleep(kRetryMs)) return;
    DrvDebug(0, "Gsensor Init Retry...(init:%d)\n", chipType.load());
    Gsensor_Init();
    lastWakeMs = Clock_GetSystemElapseMSEC();
    return;
  }
  ACC acc;
  // A failed transfer drops this sample: the getters keep the previous one and the ring does not
  // advance.
  if (Gsensor_Read(&acc)) TakeSample(acc);
}

// The old samples may stay in the array, since ringFilled turns true again only after all 100
// slots are overwritten.
void CGsensor::ResetRing() {
  ringIndex = 0;
  ringFilled = false;
}

void CGsensor::TakeSample(const ACC& acc) {
  ACC_GVALUE g{acc.x * kGPerCount, acc.y * kGPerCount, acc.z * kGPerCount};
  {
    // Both forms change under one lock, so a getter never mixes axes of two samples.
    std::lock_guard<std::mutex> lock(valueLock);
    lastAcc = acc;
    lastG = g;
  }
  DrvDebug(4, "MakeGValue return - x:%1.4f(%d), y:%1.4f(%d), z:%1.4f(%d)\n", g.x, acc.x, g.y, acc.y, g.z, acc.z);
  // In park mode (1) the angle keeps the value it had.
  if (recordMode.load() != 1) setupAngle.store(90);
  if (!__atomic_load_n(&enable, __ATOMIC_ACQUIRE)) {
    // Samples from before and after a disabled spell must not share a window, or the change
    // between them would count as a swing. After enabling, evaluation needs 100 new samples, about
    // 1 s.
    ResetRing();
    return;
  }
  ring[ringIndex] = acc;
  if (++ringIndex >= kRingSize) {
    ringIndex = 0;
    ringFilled = true;
  }
  if (ringFilled) Evaluate();
}

// Rescans the whole ring for each new sample; the order of the slots does not matter for a minimum
// and maximum. With x between -60 and 80 the gap is 140 counts, which reaches a threshold of 128
// whatever the resting value of the axis is.
void CGsensor::Evaluate() {
  ACC lo{INT_MAX, INT_MAX, INT_MAX}, hi{INT_MIN, INT_MIN, INT_MIN};
  for (const ACC& a : ring) {
    lo.x = a.x < lo.x ? a.x : lo.x;
    lo.y = a.y < lo.y ? a.y : lo.y;
    lo.z = a.z < lo.z ? a.z : lo.z;
    hi.x = a.x > hi.x ? a.x : hi.x;
    hi.y = a.y > hi.y ? a.y : hi.y;
    hi.z = a.z > hi.z ? a.z : hi.z;
  }
  ACC gap{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  ACC_GVALUE g;
  {
    std::lock_guard<std::mutex> lock(valueLock);
    g = lastG;
  }
  CLog* log = logDrv.load();
  // Comes before the detection check, so g values are logged with detection off too.
  if (logOn.load() == 1 && log) log->GSensorLogPush(g.x, g.y, g.z);
  DrvDebug(3, "MIN=x:%d, y:%d, z:%d, MAX=x:%d, y:%d, z:%d, GAP=x:%d, y:%d, z:%d(G=x:%+5f, y:%+5f, z:%+5f). DIR:%d\n",
           lo.x, lo.y, lo.z, hi.x, hi.y, hi.z, gap.x, gap.y, gap.z, g.x, g.y, g.z, GetDirection());
  if (!detect.load()) return;
  bool tx = gap.x >= triggerX.load(), ty = gap.y >= triggerY.load(), tz = gap.z >= triggerZ.load();
  if (!tx && !ty && !tz) {
    // One window with all axes below their thresholds ends the shaking, and the next trigger is a
    // "First" again, with no wait.
    repeat = false;
    return;
  }
  char label[16];
  snprintf(label, sizeof(label), "Trig %s%s%s", tx ? "X" : "", ty ? "Y" : "", tz ? "Z" : "");
  // Monotonic seconds: a clock set back while shaking must not hold the repeats off.
  int64_t now = Clock_GetSystemElapseSEC();
  const char* kFormat = "[EVENT] %s(%s) : x:%d,y:%d,z:%d(x:%1.2f,y:%1.2f,z:%1.2f)";
  if (!repeat) {
    DrvEventBanner(this, kFormat, "First", label, gap.x, gap.y, gap.z, g.x, g.y, g.z);
    // A single jolt stays in the window for 100 samples, about 1 s, and triggers on each of them;
    // the 3 s hold turns that into one message. Posted at second 50, triggers in seconds 50 to 52
    // are cancelled, and one at 53 posts again and moves the limit to 56.
    suppressUntil = now + kSuppressSec;
    repeat = true;
    AppUiCommand(APP_MSG_ID_UI_GSENSOR);
  } else if (now < suppressUntil) {
    char line[160];
    snprintf(line, sizeof(line), kFormat, "Cancel", label, gap.x, gap.y, gap.z, g.x, g.y, g.z);
    DrvDebug(4, "%s\n", line);
  } else {
    char line[160];
    snprintf(line, sizeof(line), kFormat, "Repeat", label, gap.x, gap.y, gap.z, g.x, g.y, g.z);
    DrvDebug(-1, "%s\n", line);
    suppressUntil = now + kSuppressSec;
    AppUiCommand(APP_MSG_ID_UI_GSENSOR);
  }
}

// ---------------------------------------------------------------- the chip

void CGsensor::NewDevice(unsigned address) {
  delete i2c;
  i2c = new CI2C(kBus, address);
}

int CGsensor::ReadReg(unsigned char reg, unsigned char* data, unsigned length) {
  return i2c ? i2c->Read(reg, data, length) : -1;
}

int CGsensor::WriteReg(unsigned char reg, unsigned char value) { return i2c ? i2c->Write(reg, &value, 1) : -1; }

int CGsensor::WaitIdentity(const char* chip, unsigned char reg, unsigned char id, unsigned char* last) {
  // Cleared before each read, so a failed transfer cannot pass with, or report, the value of an
  // earlier one.
  unsigned char v = 0;
  for (int n = 1; n <= kIdentityReads; ++n) {
    v = 0;
    if (ReadReg(reg, &v, 1) == 0 && v == id) {
      DrvDebug(0, "%s softreset ok(%d)\n", chip, n);
      return n;
    }
  }
  *last = v;
  DrvDebug(-1, "%s softreset finally fail(%d). data:%x\n", chip, kIdentityReads, v);
  return -kIdentityReads;
}

// The candidates in the order they are tried.
struct CGsensor::Candidate {
  // Register 0x00 is a real reset register (DA280S), which is why "none" is -1 and the field is an
  // int.
  const char* name;
  int type;
  unsigned address;
  unsigned char idRegister, id;
  bool idMustMatch;  // else any identity read is taken (and a wrong one logged)
  int resetRegister;  // -1: no soft reset
  unsigned char resetValue;
  const RegValue* setup;
  size_t setupCount;
  bool logWriteErrors;
};

namespace {
template <size_t N>
constexpr size_t Count(const RegValue (&)[N]) {
  return N;
}
}  // namespace

const CGsensor::Candidate CGsensor::kCandidates[] = {
    {"DA280S", kChipDA280, kDA280SAddress, kDAIdRegister, kDAId, true, 0x00, 0x24, kDA280SSetup, Count(kDA280SSetup),
     true},
    {"BMA253", kChipBMA253, kBMA253Address, kBMAIdRegister, kBMA253Id, false, 0x14, 0xB6, kBMASetup,
     Count(kBMASetup), false},
    {"DA280", kChipDA280, kDA280Address, kDAIdRegister, kDAId, true, -1, 0, kDA280Setup, Count(kDA280Setup), true},
    {"BMA250E", kChipBMA250E, kBMA250EAddress, kBMAIdRegister, kBMA250EId, true, -1, 0, kBMASetup, Count(kBMASetup),
     false},
    {"ADXL345", kChipADXL345, kADXL345Address, kADXLIdRegister, kADXLId, true, -1, 0, kADXL345Setup,
     Count(kADXL345Setup), false},
};

// Leaves the device open at the candidate's address even on failure; the next candidate or the end
// of Gsensor_Init deletes it.
int CGsensor::TryChip(const Candidate& c) {
  NewDevice(c.address);
  unsigned char v = 0;
  if (ReadReg(c.idRegister, &v, 1) != 0) {
    DrvDebug(0, "%s(%s bus) ID read fail - %x\n", c.name, kBusName, v);
    return 0;
  }
  if (v != c.id) {
    DrvDebug(0, "%s(%s bus) ID fail - %x\n", c.name, kBusName, v);
    // A BMA253 candidate goes on with a wrong identity, but WaitIdentity after the reset still
    // asks for the right one. A BMA250E at the same address thus gets the reset, fails here after
    // 10 reads and is found later by its own entry.
    if (c.idMustMatch) return 0;
  } else {
    DrvDebug(0, "%s(%s bus) ID - %x\n", c.name, kBusName, v);
  }
  if (c.resetRegister >= 0) {
    unsigned char reg = static_cast<unsigned char>(c.resetRegister);
    if (WriteReg(reg, c.resetValue) == 0) {
      DrvDebug(0, "%s. softreset. reg:%x, data:%x.\n", c.name, reg, c.resetValue);
    } else {
      DrvDebug(-1, "%s. softreset error. reg:%x, data:%x.\n", c.name, reg, c.resetValue);
    }
    if (WaitIdentity(c.name, c.idRegister, c.id, &v) < 0) return 0;
  }
  for (size_t i = 0; i < c.setupCount; ++i) {
    const RegValue& r = c.setup[i];
    // A failed set-up write does not reject the chip; the table only decides whether it is logged.
    if (WriteReg(r.reg, r.value) != 0 && c.logWriteErrors)
      DrvDebug(-1, "%s. write error. reg:%x, data:%d.\n", c.name, r.reg, r.value);
  }
  return 1;
}

int CGsensor::Gsensor_Init() {
  // Held for the whole search, so no other register read meets a half-replaced device.
  std::lock_guard<std::mutex> g(deviceLock);
  for (const Candidate& c : kCandidates) {
    if (TryChip(c)) {
      DrvDebug(0, "%s is detected(Auto).\n", c.name);
      // Stored only after set-up, so the BMA getters see the type once the chip is configured.
      chipType.store(c.type);
      return c.type;
    }
  }
  delete i2c;
  i2c = nullptr;
  chipType.store(kChipNone);
  DrvDebug(-1, "[Error] Gsensor device is unknown. What???\n");
  return kChipNone;
}

ACC CGsensor::Decode(int chip, const unsigned char raw[6]) {
  int v[3];
  for (int i = 0; i < 3; ++i) {
    unsigned char lo = raw[2 * i], hi = raw[2 * i + 1];
    // The ADXL345 has the low eight bits in the first byte and the top two in the second; the
    // others have the top eight in the second and the low two in bits 6-7 of the first. Bytes 00
    // 40 give 256 (1 g) on those, and 00 03 give 768, so -256, on the ADXL345.
    v[i] = chip == kChipADXL345 ? ((hi & 3) << 8) + lo : (hi << 2) + (lo >> 6);
    v[i] = SignExtend10(v[i]);
  }
  // The chips' register order is mapped to the driver's axes here, so thresholds and getters need
  // not know the chip.
  if (chip == kChipDA280) return ACC{v[2], v[1], v[0]};
  return ACC{v[2], v[0], v[1]};
}

int CGsensor::Gsensor_Read(ACC* acc) {
  int chip = chipType.load();
  if (chip == kChipNone || !acc) return 0;
  unsigned char raw[6] = {};
  {
    std::lock_guard<std::mutex> g(deviceLock);
    if (ReadReg(chip == kChipADXL345 ? kADXLSampleRegister : kSampleRegister, raw, sizeof(raw)) != 0) return 0;
  }
  const char* name = ChipName(chip);
  DrvDebug(4, "%s read raw - %02x %02x %02x %02x %02x %02x\n", name, raw[0], raw[1], raw[2], raw[3], raw[4], raw[5]);
  *acc = Decode(chip, raw);
  DrvDebug(4, "_Read return - x:%d, y:%d, z:%d\n", acc->x, acc->y, acc->z);
  return 1;
}

// ---------------------------------------------------------------- the state machine's side

int CGsensor::SetRecordMode(int mode) {
  DrvTrace("CGsensor::SetRecordMode(%d)", mode);
  recordMode.store(mode);
  int x = 0, y = 0, z = 0;
  SensitivityFn source = g_sensitivity.load();
  int sense = (source ? source : &GetGSesorSensitivityValue)(mode, chipType.load(), &x, &y, &z);
  int on = 1;
  // One zero threshold turns detection off for all three axes, and drive mode also needs a
  // non-zero drive mode setting.
  if (!(x != 0 && y != 0 && z != 0 && (mode == 1 || GetDriveModeValue() != 0))) {
    on = 0;
    x = y = z = 0;
    DrvDebug(0, kPlusLine);
    DrvDebug(0, "Gsensor Event Disable\n");
    DrvDebug(0, kPlusLine);
  }
  sensitivity.store(sense);
  triggerX.store(x);
  triggerY.store(y);
  triggerZ.store(z);
  // Comes after the thresholds, so when detection goes from off to on they are already in place.
  detect.store(on);
  DrvDebug(0, "Gsensor Record Mode Set - record:%s, sense:%d, sensitivity:%d, triggerX:%d, triggerY:%d, triggerZ:%d\n",
           mode == 1 ? "PARK" : "DRIVE", sense, on, x, y, z);
  return 1;
}

void CGsensor::SetSensitivityForTest(SensitivityFn fn) { g_sensitivity.store(fn); }

void CGsensor::GetTriggers(int* x, int* y, int* z) const {
  if (x) *x = triggerX.load();
  if (y) *y = triggerY.load();
  if (z) *z = triggerZ.load();
}

int CGsensor::SetLogDrv(CLog* log) {
  DrvTrace("CGsensor::SetLogDrv(%s)", DrvTraceName(log));
  logDrv.store(log);
  return 1;
}

int CGsensor::SetLog(int flag) {
  logOn.store(flag);
  return 1;
}

int CGsensor::GetGValueFloat(float* x, float* y, float* z) {
  std::lock_guard<std::mutex> g(valueLock);
  if (x) *x = lastG.x;
  if (y) *y = lastG.y;
  if (z) *z = lastG.z;
  return 1;
}

int CGsensor::GetGValueInt(int* x, int* y, int* z) {
  std::lock_guard<std::mutex> g(valueLock);
  // counts x 100 / 256, truncated toward zero as the g value x 100 is.
  if (x) *x = lastAcc.x * 100 / kCountsPerG;
  if (y) *y = lastAcc.y * 100 / kCountsPerG;
  if (z) *z = lastAcc.z * 100 / kCountsPerG;
  return 1;
}

// Leaves *raw alone on failure; the callers start from 0.
int CGsensor::Temperature(int chip, int8_t* raw) {
  if (chipType.load() != chip || !raw) return 0;
  unsigned char v = 0;
  std::lock_guard<std::mutex> g(deviceLock);
  if (ReadReg(kBMATempRegister, &v, 1) != 0) return 0;
  *raw = static_cast<int8_t>(v);
  return 1;
}

int CGsensor::BMA250E_Temp(int8_t* raw) { return Temperature(kChipBMA250E, raw); }
int CGsensor::BMA253_Temp(int8_t* raw) { return Temperature(kChipBMA253, raw); }

int CGsensor::BMA250ETemperature(int* out) {
  int8_t raw = 0;
  int ok = BMA250E_Temp(&raw);
  // Half a degree per step around 23: raw 4 gives 25, and raw 5 gives 25.5, cut to 25.
  if (out) *out = ok ? static_cast<int>(raw * 0.5 + 23) : 0;
  return ok;
}

int CGsensor::BMA253Temperature(int* out) {
  int8_t raw = 0;
  int ok = BMA253_Temp(&raw);
  if (out) *out = ok ? static_cast<int>(raw * 0.5 + 23) : 0;
  return ok;
}

int CGsensor::BMA250EIsReady() { return chipType.load() == kChipBMA250E ? 1 : 0; }
int CGsensor::BMA253IsReady() { return chipType.load() == kChipBMA253 ? 1 : 0; }

void CGsensor::CalcuDirection(const ACC*, int) {}
int CGsensor::GetDirection() { return 1; }
int CGsensor::GetSetupHelpAngleDegree() { return setupAngle.load(); }

int CGsensor::SetSetupHelpGPSSpeed(int speed) {
  gpsSpeed.store(speed);
  return 1;
}

int CGsensor::SetSetupHelpCarType(int type) {
  carType.store(type);
  return 1;
}

int CGsensor::GetSetupHelpDriveAngle() {
  DrvDebug(0, "[SetupHelper] SetupHelpCheck=%d, carType=%d\n", 0, carType.load());
  return 0;
}

int CGsensor::InitSetupHelp() {
  DrvDebug(0, "[SetupHelper] InitSetupValues skip\n");
  return 0;
}

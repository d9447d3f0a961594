// Accessors of what the controller hands the devices: display brightness,
// sound levels, the ADAS set-up by car type and limit speeds, the camera
// warnings and the phone's frame rates.
#include "libqjsysenv/libqjsysenv.h"
#include "sysenv_log.h"

namespace {

constexpr int kLcdAuto = 3;

// An out-of-range value calls this function again with the table default. That ends after one more
// step because the default (3) is in range; a default outside 0-3 would recurse without end.
int Brightness(const char* caller, int value, AUTO_BRIGHTNESS* out) {
  if (!out) {
    kSysenvLog.Print(-1, "%s: no record\n", caller);
    return 0;
  }
  if (value == kLcdAuto) {
    *out = AUTO_BRIGHTNESS{1, 3, 1};
    return 1;
  }
  if (value < 0 || value > kLcdAuto) return Brightness(caller, GetSettingDefaultValue(SYSENV_ID_LCD_BRIGHT), out);
  // Stored 0-2 stand for levels 1-3, so a stored 1 fills {0, 2, 2}.
  int level = value + 1;
  *out = AUTO_BRIGHTNESS{0, level, level};
  return 1;
}

struct CarSetup {
  int angle;
  int heightOffset;
  int vgap;
  int hgap;
};
// Rows follow setting 73: sedan, SUV, truck. Row 0 doubles as the fallback for an unknown car
// type, so it must stay the sedan's.
constexpr CarSetup kCars[] = {{30, 0, 20, 40}, {32, 10, 24, 44}, {35, 20, 28, 48}};
constexpr int kCarCount = sizeof(kCars) / sizeof(kCars[0]);

const CarSetup& Car(const char* caller, int carType) {
  if (carType >= 0 && carType < kCarCount) return kCars[carType];
  kSysenvLog.Print(-1, "%s: no car type %d; using a sedan's\n", caller, carType);
  return kCars[0];
}

// Metres, indexed by setting 130. GetSpeedcamDistance checks against a literal 2, so a new entry
// needs that bound raised too.
constexpr int kCameraDistance[] = {300, 400, 500};

// The settings table only bounds the rates to 5-30, which would admit 20, so both reading and
// saving check against this list.
bool GoodFps(int fps) { return fps == 5 || fps == 15 || fps == 30; }

// A bad stored rate is replaced only in the result, not in the store, so each further read logs it
// again.
int Fps(const char* caller, int id) {
  int v = GetSettingValue(id);
  if (GoodFps(v)) return v;
  kSysenvLog.Print(-1, "%s: stored rate %d is none of 5, 15, 30; using 30\n", caller, v);
  return 30;
}

int SetFps(const char* caller, int id, int fps) {
  if (!GoodFps(fps)) {
    kSysenvLog.Print(-1, "%s: %d fps refused (5, 15 or 30)\n", caller, fps);
    return -1;
  }
  return SaveSettingValue(id, fps);
}

}  // namespace

int GetLCDAutoBrightness(AUTO_BRIGHTNESS* out) {
  return Brightness("GetLCDAutoBrightness", GetSettingValue(SYSENV_ID_LCD_BRIGHT), out);
}

int GetLCDAutoBrightnessDefault(AUTO_BRIGHTNESS* out) {
  return Brightness("GetLCDAutoBrightnessDefault", GetSettingDefaultValue(SYSENV_ID_LCD_BRIGHT), out);
}

int GetSecurityLedDefaultValue(int) { return GetSettingDefaultValue(SYSENV_ID_SECURITY_LED); }

int GetSpeakerDefaultVolumeValue() {
  return GetSpeakerVolumeValueParam(GetSettingDefaultValue(SYSENV_ID_SPEAKER_VOLUME));
}

int GetMicVolumeValue() { return 100; }

// Each side is the car type's angle plus its own stored sensitivity: an SUV (32) with a stored
// left value of 5 gives 37. Both pointers are checked first, so a refused call writes neither
// output.
int GetAdasLDWSSensitivityValue(int carType, int* left, int* right) {
  if (!left || !right) {
    kSysenvLog.Print(-1, "GetAdasLDWSSensitivityValue: an output is missing\n");
    return 0;
  }
  const CarSetup& car = Car("GetAdasLDWSSensitivityValue", carType);
  *left = car.angle + GetSettingValue(SYSENV_ID_ADAS_LDWS_SENSE_LEFT);
  *right = car.angle + GetSettingValue(SYSENV_ID_ADAS_LDWS_SENSE_RIGHT);
  return 1;
}

int GetAdasOffset(int carType, int* heightOffset, int* vgap, int* hgap) {
  if (!heightOffset || !vgap || !hgap) {
    kSysenvLog.Print(-1, "GetAdasOffset: an output is missing\n");
    return 0;
  }
  const CarSetup& car = Car("GetAdasOffset", carType);
  *heightOffset = car.heightOffset;
  *vgap = car.vgap;
  *hgap = car.hgap;
  return 1;
}

// Kinds do not follow the order of the setting ids. An unknown kind gives 0, which is also a
// storable speed, so only the log tells them apart.
int GetAdasSpeed(int kind) {
  switch (kind) {
    case 1: return GetSettingValue(SYSENV_ID_LDWS_SPEED);
    case 2: return GetSettingValue(SYSENV_ID_ADAS_THIRD_SPEED);
    case 3: return GetSettingValue(SYSENV_ID_STOP_GO_SPEED);
    default:
      kSysenvLog.Print(-1, "GetAdasSpeed: no kind %d\n", kind);
      return 0;
  }
}

int GetSpeedcamDistance() {
  int v = GetSettingValue(SYSENV_ID_SPEEDCAM_DISTANCE);
  // Must precede the lookup, which has no bounds check of its own; the default 1 gives 400 m.
  if (v < 0 || v > 2) v = GetSettingDefaultValue(SYSENV_ID_SPEEDCAM_DISTANCE);
  return kCameraDistance[v];
}

int GetSpeedcamVolume() { return GetSpeakerVolumeValue(); }
int GetCyclopsDistance() { return GetSpeedcamDistance(); }
int GetCyclopsVolume() { return GetSpeakerVolumeValue(); }

int GetNetDriveFPSValue() { return Fps("GetNetDriveFPSValue", SYSENV_ID_NET_DRIVE_FPS); }
int SetNetDriveFPSValue(int fps) { return SetFps("SetNetDriveFPSValue", SYSENV_ID_NET_DRIVE_FPS, fps); }
int GetNetParkFPSValue() { return Fps("GetNetParkFPSValue", SYSENV_ID_NET_PARK_FPS); }
int SetNetParkFPSValue(int fps) { return SetFps("SetNetParkFPSValue", SYSENV_ID_NET_PARK_FPS, fps); }

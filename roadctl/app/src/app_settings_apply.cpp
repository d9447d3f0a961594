// The settings turned into device states: once after the drivers are
// created, at every (re)load with the drive or park choice, and the factory
// reset with the user's network file.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "board/board.h"
#include "board/board_file.h"
#include "drivers/battery/battery.h"
#include "drivers/gps/gps.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/lcd/lcd.h"
#include "drivers/led/led.h"
#include "drivers/manager/device_drv.h"
#include "drivers/mic/mic.h"
#include "drivers/rearcam/rearcam.h"
#include "drivers/sdcard/sdcard.h"
#include "drivers/speaker/speaker.h"
#include "drivers/temp/temp.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_adas.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_service_trace.h"
#include "roadctl/app_services.h"
#include "roadctl/app_state.h"

namespace {

constexpr char kUserNetConfig[] = "/mnt/userdata/network_ap.cfg";
constexpr char kRed[] = "\033[1;31m";
constexpr char kPlain[] = "\033[0m";
constexpr int kFallbackWidth = 1920;
constexpr int kFallbackHeight = 1080;

// Written by AppSettingBackupLoad and read by AppDrvSettingInit, so the load has to come first.
// Until then it is 0, which selects the default settings.
int g_backup_load = 0;

// Mute below volume 1, else unmute; then the volume.
void SpeakerAt(int mute, int volume) {
  if (!speakerDrv) return;
  if (mute)
    speakerDrv->Mute();
  else
    speakerDrv->Unmute();
  speakerDrv->SetVolume(volume);
}

// Whether the speaker ends muted (the service volume wins over the setting).
int ApplySpeaker() {
  const int service = AppGetPrivateState().volumeOption;
  // A volumeOption of -1 leaves the choice to the stored setting. Any other value wins: 0 mutes
  // even when the setting is 5, and 3 unmutes even when the setting is 0.
  const int volume = service == -1 ? GetSpeakerVolumeValue() : service;
  const int mute = service == -1 ? (volume < 1 ? 1 : 0) : (service == 0 ? 1 : 0);
  SpeakerAt(mute, volume);
  return mute;
}

// The getter is a parameter so that the same steps serve the stored and the default brightness. It
// is called even without a display driver; only the device calls depend on lcdDrv.
void ApplyDisplay(int (*brightness)(AUTO_BRIGHTNESS*)) {
  AUTO_BRIGHTNESS b{};
  brightness(&b);
  if (!lcdDrv) return;
  lcdDrv->TurnOn();
  lcdDrv->SetAutoBrightness(b);
}

void ApplyMic() {
  const int on = GetVoiceRecordValue() >= 1;
  if (micDrv) {
    micDrv->SetVolume(GetMicVolumeValue());
    if (on)
      micDrv->Unmute();
    else
      micDrv->Mute();
  }
  // Outside the microphone's own check, so the LED follows the voice record setting even when
  // there is no microphone driver.
  if (ledDrv) ledDrv->SetMicStatus(on ? 1 : 0);
}

// Powered before enabled; disabled before the power goes.
void ApplyRearCams(int park) {
  if (!rearCamDrv) return;
  // Driving always switches the rear cameras on. The setting counts only in park mode, where 0
  // takes the other branch.
  if (!park || GetParkRearCameraUseValue() != 0) {
    rearCamDrv->Power(true);
    rearCamDrv->Enable();
  } else {
    rearCamDrv->Disable();
    rearCamDrv->Power(false);
  }
}

void ApplyGps(int park) {
  if (!gpsDrv) return;
  if (park) {
    gpsDrv->Power(0, 3, 0);
    gpsDrv->GpsActivateEnable(0);
  } else {
    gpsDrv->Power(1, 2, 0);
    // One of the two ADAS types is enough to activate the receiver. With both at 0 or below no
    // activation call is made while driving.
    const bool adas = GetAdasTypeValue(SYSENV_ID_ADAS_LDWS) > 0 || GetAdasTypeValue(SYSENV_ID_ADAS_STOP_GO) > 0;
    if (adas) gpsDrv->GpsActivateEnable(1);
  }
  gpsDrv->SetGPSSpeedType(GetGpsSpeedTypeValue());
}

void ApplyCameraAlerts(int muted) {
  if (!gpsDrv) return;
  const int run = GetSettingValue(SYSENV_ID_SPEEDCAM) != 0 ? 1 : 0;
  // A muted speaker forces the volume of both alerts to 0, whatever their own volume settings say;
  // their distances and the run flag stay as set.
  gpsDrv->SetSpeedCamSetting(run, GetSpeedcamDistance(), muted ? 0 : GetSpeedcamVolume());
  gpsDrv->SetCyclopsSetting(run, GetCyclopsDistance(), muted ? 0 : GetCyclopsVolume(), GetGpsSpeedTypeValue());
}

void ApplyTemperature() {
  TEMP_INFO t{};
  GetHighTempValue(&t);
  // The cpu value is only logged here; the limits handed to the driver are those read from the
  // settings.
  const int cpu = GetBlackBoxAppInfo()->cpuInfo;
  AppDebug(1, "Temperature limits for cpu info %d\n", cpu);
  if (tempDrv) tempDrv->SetOperationTemp(t);
}

// Drive (0) or park (1) by the ignition and the forced-park marker, into the
// snapshot with the three status words cleared.
int ChooseRecordMode() {
  // Without a battery driver the ignition counts as off, so the choice falls to park.
  const int acc = batteryDrv ? batteryDrv->GetACC() : 0;
  int park = acc ? 0 : 1;
  AppDebug(0, "%s%s%s\n", kRed, park ? "[PARK RECORD]" : "[DRIVE RECORD]", kPlain);
  // Tested after the ignition, so the marker wins even with the ignition on. The log then shows
  // the ignition's choice first and the forced one after it.
  if (AppGetPrivateState().options.forcedPark) {
    AppDebug(0, "%sForced Park Recording.\n%s", kRed, kPlain);
    park = 1;
  }
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  info->recordMode = park;
  info->parkChangePending = park;
  info->recordStatus = 0;
  info->eventStatus = EVENT_STATUS_NONE;
  info->adasAlarm = 0;
  return park;
}

// 1 time-lapse, 3 at 5 fps, 2 at 15 fps, else 0.
int RecordClass(int timelapse, int fps) {
  // Time-lapse is tested first and hides the frame rate: (1, 5) gives 1, while (0, 5) gives 3, (0,
  // 15) gives 2 and (0, 30) gives 0.
  if (timelapse >= 1) return 1;
  if (fps == 5) return 3;
  if (fps == 15) return 2;
  return 0;
}

}  // namespace

int AppSettingBackupLoad() {
  AppServiceTrace("AppSettingBackupLoad()");
  g_backup_load = SettingBackupLoad();
  return g_backup_load;
}

int AppDrvSettingInit() {
  AppServiceTrace("AppDrvSettingInit()");
  // A backup load that returned 0 or less, or was never run, selects the defaults for brightness,
  // security LED and volume alike.
  const bool stored = g_backup_load > 0;
  ApplyDisplay(stored ? GetLCDAutoBrightness : GetLCDAutoBrightnessDefault);
  if (ledDrv) ledDrv->SetSecurityMode(stored ? GetSecurityLedValue(0) : GetSecurityLedDefaultValue(0));
  const int volume = stored ? GetSpeakerVolumeValue() : GetSpeakerDefaultVolumeValue();
  // Unlike ApplySpeaker, this uses only the setting or its default; volumeOption plays no part
  // here.
  SpeakerAt(volume < 1 ? 1 : 0, volume);
  return 1;
}

int AppMakeAdasInit(ADAS_INIT* out) {
  ADAS_INIT a{};
  a.debug = AppGetPrivateState().options.adasDebug;
  int cw = 0, ch = 0, dw = 0, dh = 0, pw = 0, ph = 0;
  // A result other than 1, or a width or height of 0 or less, replaces both sizes together, so
  // 1280x0 becomes 1920x1080 and not 1280x1080.
  if (GetCameraResolution(0, &cw, &ch, &dw, &dh, &pw, &ph) != 1 || cw <= 0 || ch <= 0) {
    AppDebug(-1, "AppMakeAdasInit: front camera resolution %dx%d unusable; using %dx%d\n", cw, ch, kFallbackWidth,
             kFallbackHeight);
    cw = kFallbackWidth;
    ch = kFallbackHeight;
  }
  a.cameraWidth = cw;
  a.cameraHeight = ch;
  a.displayWidth = 800;
  a.displayHeight = 480;
  a.frameWidth = 480;
  a.frameHeight = 320;
  a.horizonY = GetAdasHorizonValue();
  a.bonnetY = GetAdasBonnetValue();
  a.centerX = GetAdasCenterValue();
  a.carType = GetAdasCarType();
  int left = 0, right = 0, height = 0, vgap = 0, hgap = 0;
  // The car type must be set in the structure before these two lookups, because the lane angles
  // and the offsets are both chosen by it.
  GetAdasLDWSSensitivityValue(a.carType, &left, &right);
  GetAdasOffset(a.carType, &height, &vgap, &hgap);
  a.ldwsLeftAngle = left;
  a.ldwsRightAngle = right;
  a.ldwsEnable = GetAdasTypeValue(SYSENV_ID_ADAS_LDWS);
  a.stopngoEnable = GetAdasTypeValue(SYSENV_ID_ADAS_STOP_GO);
  a.ldwsLimitSpeed = GetAdasSpeed(1);
  a.stopngoLimitSpeed = GetAdasSpeed(3);
  a.thirdLimitSpeed = GetAdasSpeed(2);
  a.heightOffset = height;
  a.vertexBoxVgap = vgap;
  a.vertexBoxHgap = hgap;
  // A null out is accepted: the values are worked out and dropped, and the result is still 1.
  if (out) *out = a;
  return 1;
}

int AppNewSettingApply(int start) {
  AppServiceTrace("AppNewSettingApply(%d)", start);
  // A start above 0 passes 0 to SettingLoad, and 0 or less passes 1. The load comes before the
  // steps below because they read the settings it provides.
  const int loaded = SettingLoad(start < 1 ? 1 : 0);
  // Chosen before any device is touched: the security LED, the rear cameras and the GPS below all
  // depend on it.
  const int park = ChooseRecordMode();
  ApplyDisplay(GetLCDAutoBrightness);
  if (ledDrv) ledDrv->SetSecurityMode(GetSecurityLedValue(park));
  ApplyMic();
  // Kept for ApplyCameraAlerts further down, which must silence its alerts when the speaker ended
  // muted.
  const int muted = ApplySpeaker();
  ApplyRearCams(park);
  ApplyGps(park);
  // Only at the start, and after ApplyRearCams has made its power and enable calls; a later reload
  // goes on without this wait.
  if (start > 0) DeviceDrvRearCamWaitInit();
  if (batteryDrv) batteryDrv->SetLowVoltageLimit();
  ADAS_INIT adas{};
  AppMakeAdasInit(&adas);
  AppAdasInit(&adas);
  ApplyCameraAlerts(muted);
  if (gsensorDrv) gsensorDrv->SetSetupHelpCarType(GetAdasCarType());
  ApplyTemperature();
  // The result is that of the load; no later step changes it. A result hook set by
  // AppServiceSetResult may replace it.
  return AppServiceResult(loaded, "AppNewSettingApply(%d)", start);
}

int AppClearUserNetConfig() {
  AppServiceTrace("AppClearUserNetConfig()");
  struct stat st;
  // Returns 0 when the file's status can't be read, which covers a missing file. Once the file is
  // found the result is 1, even if its removal fails.
  if (BoardLstat(kUserNetConfig, &st) != 1) return 0;
  if (Seam().RemoveEntry(BoardPath(kUserNetConfig).c_str(), false) != 0) {
    // Copied before the logging call, which could change errno.
    const int e = errno;
    AppDebug(-1, "%s clear file delete error:%d(%s)\n", kUserNetConfig, e, strerror(e));
  } else {
    AppDebug(0, "%s clear file delete success.\n", kUserNetConfig);
  }
  // Flushes the file system's buffers, so that the removal is not left in memory only if the power
  // goes soon after.
  sync();
  return 1;
}

int AppFactoryReset() {
  AppServiceTrace("AppFactoryReset()");
  // These values have to be read before MakeDefaultSetting overwrites them. The memory assignment
  // and the two record classes are compared with the new ones at the end; the bit rate is only
  // logged.
  const int bitrate = GetSettingValue(SYSENV_ID_VIDEO_BITRATE);
  const int memory = GetSettingValue(SYSENV_ID_MEMORY_ASSIGN);
  const int drive = RecordClass(GetDriveTypeValue(), GetNetDriveFPSValue());
  const int park = RecordClass(GetParkTypeValue(), GetNetParkFPSValue());
  AppDebug(0, "FACTORY RESET(videoBitrate:%d, memoryAssign:%d)\n", bitrate, memory);
  AppClearUserNetConfig();
  // The time zone is carried across the reset: read before the defaults are made and written back
  // after them.
  const int zone = GetNetTimeZoneSettingValue();
  MakeDefaultSetting();
  SetNetTimeZoneSettingValue(zone);
  GetBlackBoxAppInfo()->setupHelperCount = 0;
  SetSetuphelperCounter(0);
  // Saved only with a card driver that reports a ready card, and after the time zone and the
  // helper's counter are in place, so that the saved settings include both.
  if (sdcardDrv && sdcardDrv->SDReady(0) > 0) SettingSave(1);
  // The result is 1 when the memory assignment or either record class differs from before. For
  // example, a drive setting of 15 fps without time-lapse has class 2; if the default is 30 fps,
  // its class is 0 and the result is 1. A change from 30 to 25 fps keeps class 0 and doesn't
  // count.
  const bool format = GetSettingValue(SYSENV_ID_MEMORY_ASSIGN) != memory ||
                      RecordClass(GetDriveTypeValue(), GetNetDriveFPSValue()) != drive ||
                      RecordClass(GetParkTypeValue(), GetNetParkFPSValue()) != park;
  return format ? 1 : 0;
}

int AppSensorSetting(int) { return 1; }

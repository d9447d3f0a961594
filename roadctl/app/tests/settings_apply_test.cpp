// The settings turned into device states: drive or park, the display, LEDs,
// sound, rear cameras, GPS, ADAS set-up, camera alerts, G-sensor and
// temperature; the start-up set-up; the factory reset and the user's network
// file.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "board/board_file.h"
#include "drivers/gps/gps.h"
#include "drivers/manager/device_drv.h"
#include "handler_fixture.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app_adas.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_services.h"
#include "sysenv_log.h"

namespace {

using ctltest::HandlerTest;

// Applies settings to the device through AppNewSettingApply and compares the driver calls and log
// lines that come out. Tests first set their inputs: stored values through Set, the ignition
// through Ignition, and other state straight in the fixture. Apply then empties both logs and
// runs, and Called, ExpectOrder and Calls().Of read what that run recorded. The later tests call
// AppDrvSettingInit, AppFactoryReset and AppClearUserNetConfig directly, so they clear the logs
// themselves where old entries could match, and they also look at files on the board.
constexpr char kNetFile[] = "/mnt/userdata/network_ap.cfg";
// Terminal code for bold red. The drive or park line is searched with this directly in front of
// it, so the colour is part of what is checked.
constexpr char kRed[] = "\033[1;31m";

class SettingsApplyTest : public HandlerTest {
 protected:
  // The ignition as the battery driver reports it.
  void Ignition(int on) { h_.Calls().Answer("CBattery::GetACC", on); }
  // One apply from a clean call log.
  int Apply(int start) {
    // Emptied here so that a row in a loop cannot pass on calls or lines left by the row before
    // it. Scripted answers have to survive Clear, because Ignition is called before Apply.
    h_.Calls().Clear();
    h_.ClearLog();
    return AppNewSettingApply(start);
  }
  // A fatal assertion in a helper leaves the helper but not the test that called it: a refused
  // value is reported with its id, and the test goes on with the setting unchanged.
  void Set(int id, int value) { ASSERT_EQ(SaveSettingValue(id, value), 1) << id; }
};

// ---- Drive or park ----

TEST_F(SettingsApplyTest, DriveOrParkByIgnitionAndForcedPark) {
  // park is the value expected in both recordMode and parkChangePending. line follows acc alone:
  // with acc 1 and forced 1 the unit parks, yet the log still says drive.
  struct Row {
    int acc;
    int forced;
    int park;
    const char* line;
  } rows[] = {
      {1, 0, 0, "[DRIVE RECORD]"},
      {0, 0, 1, "[PARK RECORD]"},
      {1, 1, 1, "[DRIVE RECORD]"},  // the marker wins over the ignition
      {0, 1, 1, "[PARK RECORD]"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.line) + (r.forced ? " forced" : ""));
    Ignition(r.acc);
    h_.State().options.forcedPark = r.forced;
    // Both fields start at the opposite of the expected value, so a match proves that the apply
    // wrote them. For park 1 they go in as 0.
    h_.Info().recordMode = 1 - r.park;
    h_.Info().parkChangePending = 1 - r.park;
    // Three different non-zero leftovers, so that the zeros expected below can only come from the
    // apply clearing each field.
    h_.Info().recordStatus = 1;
    h_.Info().eventStatus = 2;
    h_.Info().adasAlarm = 3;
    Apply(1);
    EXPECT_EQ(h_.Info().recordMode, r.park);
    EXPECT_EQ(h_.Info().parkChangePending, r.park);
    EXPECT_EQ(h_.Info().recordStatus, 0);
    EXPECT_EQ(h_.Info().eventStatus, 0);
    EXPECT_EQ(h_.Info().adasAlarm, 0);
    EXPECT_TRUE(Logged(std::string(kRed) + r.line)) << h_.Log();
    // Compared in both directions: the line has to be there when the marker is set and absent when
    // it is not.
    EXPECT_EQ(Logged("Forced Park Recording.\n"), r.forced != 0);
    EXPECT_TRUE(Called("CLed::SetSecurityMode(1)"));
  }
}

TEST_F(SettingsApplyTest, LoadFlagAndResultPassedOn) {
  kSysenvLog.SetLevel(1);
  for (int start : {1, 0}) {
    SCOPED_TRACE(start);
    EXPECT_EQ(Apply(start), 0);
    // The flag handed to SettingLoad is the reverse of start: start 1 gives SettingLoad(0), start
    // 0 gives SettingLoad(1).
    EXPECT_TRUE(Logged(start < 1 ? "SettingLoad(1)" : "SettingLoad(0)")) << h_.Log();
    EXPECT_TRUE(Called("AppNewSettingApply(" + std::to_string(start) + ")"));
  }
  kSysenvLog.Reload();
  // A scripted 2 has to come back unchanged, which shows that the result is passed through and is
  // not a fixed 0.
  h_.Calls().Answer("AppNewSettingApply", 2);
  EXPECT_EQ(Apply(1), 2);
}

TEST_F(SettingsApplyTest, SecurityLedAndDisplayFollowTheSettings) {
  Set(SYSENV_ID_SECURITY_LED, 0);
  Set(SYSENV_ID_LCD_BRIGHT, 1);
  Apply(1);
  // The display calls come before the LED call. Stored brightness 1 becomes the arguments 0, 2, 2,
  // while 3 becomes 1, 3, 1 below.
  ExpectOrder({"CLcd::TurnOn()", "CLcd::SetAutoBrightness(0, 2, 2)", "CLed::SetSecurityMode(0)"});
  Set(SYSENV_ID_LCD_BRIGHT, 3);
  // Start 0 this time, so brightness also follows the setting on an apply after start-up.
  Apply(0);
  EXPECT_TRUE(Called("CLcd::SetAutoBrightness(1, 3, 1)"));
}

// ---- Sound ----

TEST_F(SettingsApplyTest, SpeakerByServiceVolumeAndSetting) {
  // service -1 leaves the volume to the stored step, where 3 means 70. A service value of 0 or 30
  // replaces it for the speaker. Alerts take the service value only as a mute: with 30 and step 3
  // the speaker gets 30, but the alerts keep the step's 70.
  struct Row {
    int service;
    int step;
    const char* mute;
    int volume;
    int alertVolume;  // camera alerts: 0 while muted
  } rows[] = {
      {-1, 0, "CSpeaker::Mute()", 0, 0},
      {-1, 3, "CSpeaker::Unmute()", 70, 70},
      {0, 3, "CSpeaker::Mute()", 0, 0},
      {30, 3, "CSpeaker::Unmute()", 30, 70},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.service) + "/" + std::to_string(r.step));
    h_.State().volumeOption = r.service;
    Set(SYSENV_ID_SPEAKER_VOLUME, r.step);
    Apply(1);
    ExpectOrder({r.mute, "CSpeaker::SetVolume(" + std::to_string(r.volume) + ")"});
    const std::string v = std::to_string(r.alertVolume);
    EXPECT_TRUE(Called("CGps::SetSpeedCamSetting(1, 400, " + v + ")"));
    EXPECT_TRUE(Called("CGps::SetCyclopsSetting(1, 400, " + v + ", 0)"));
  }
}

// Switching the alerts off changes only the first argument; distance and volume are still passed.
// Distance setting 2 gives 500, and the 70 comes from the default speaker step. The speed unit
// reaches SetCyclopsSetting as its last argument and is not part of the other call.
TEST_F(SettingsApplyTest, CameraAlertsOffAndTheirDistance) {
  Set(SYSENV_ID_SPEEDCAM, 0);
  Set(SYSENV_ID_SPEEDCAM_DISTANCE, 2);
  Set(SYSENV_ID_SPEED_UNIT, 1);
  Apply(1);
  EXPECT_TRUE(Called("CGps::SetSpeedCamSetting(0, 500, 70)"));
  EXPECT_TRUE(Called("CGps::SetCyclopsSetting(0, 500, 70, 1)"));
}

TEST_F(SettingsApplyTest, MicrophoneByVoiceRecording) {
  struct Row {
    int voice;
    const char* mute;
    const char* led;
  } rows[] = {{1, "CMic::Unmute()", "CLed::SetMicStatus(1)"}, {0, "CMic::Mute()", "CLed::SetMicStatus(0)"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.voice);
    Set(SYSENV_ID_VOICE_RECORD, r.voice);
    Apply(1);
    // The volume is set to 100 even when the microphone is then muted, and the LED call follows
    // the mute state.
    ExpectOrder({"CMic::SetVolume(100)", r.mute, r.led});
  }
}

// ---- Rear cameras and GPS ----

TEST_F(SettingsApplyTest, RearCamerasPoweredBeforeEnabledDisabledBeforePoweredOff) {
  // Either the ignition or the rear-use setting is enough to keep the cameras on; they go off when
  // both are 0.
  struct Row {
    int acc;
    int rearUse;
    std::vector<std::string> order;
  } rows[] = {
      {1, 0, {"CRearCam::Power(1)", "CRearCam::Enable()"}},
      {0, 1, {"CRearCam::Power(1)", "CRearCam::Enable()"}},
      {0, 0, {"CRearCam::Disable()", "CRearCam::Power(0)"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.acc) + "/" + std::to_string(r.rearUse));
    Ignition(r.acc);
    Set(SYSENV_ID_PARK_REAR_USE, r.rearUse);
    Apply(1);
    // The complete list of rear camera calls is compared, so an extra or repeated call fails as
    // well as a wrong order.
    EXPECT_EQ(h_.Calls().Of("CRearCam::"), r.order);
  }
}

TEST_F(SettingsApplyTest, GpsPowerActivationAndSpeedType) {
  // With the ignition off, activation is 0 even though both ADAS settings are 1. With it on,
  // either setting activates the GPS, and with neither there is no activation call.
  struct Row {
    int acc;
    int ldws;
    int stopGo;
    const char* power;
    int activate;  // -1 not called
  } rows[] = {
      {0, 1, 1, "CGps::Power(0, 3, 0)", 0},
      {1, 0, 0, "CGps::Power(1, 2, 0)", -1},
      {1, 1, 0, "CGps::Power(1, 2, 0)", 1},
      {1, 0, 1, "CGps::Power(1, 2, 0)", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.acc) + "/" + std::to_string(r.ldws) + "/" + std::to_string(r.stopGo));
    Ignition(r.acc);
    Set(SYSENV_ID_ADAS_LDWS, r.ldws);
    Set(SYSENV_ID_ADAS_STOP_GO, r.stopGo);
    // acc merely supplies a 0 or a 1 here, so that both speed units are tried; the speed type
    // checked below comes from this setting.
    Set(SYSENV_ID_SPEED_UNIT, r.acc);
    Apply(1);
    std::vector<std::string> want = {r.power};
    if (r.activate >= 0) want.push_back("CGps::GpsActivateEnable(" + std::to_string(r.activate) + ")");
    EXPECT_EQ(h_.Calls().Of("CGps::Power"), std::vector<std::string>{r.power});
    // want has a second entry only when activate is 0 or more, so want[1] may be read only in that
    // branch.
    EXPECT_EQ(h_.Calls().Of("CGps::GpsActivateEnable"),
              r.activate < 0 ? std::vector<std::string>{} : std::vector<std::string>{want[1]});
    EXPECT_EQ(gpsDrv->GetGPSSpeedType(), r.acc);
  }
}

// ---- Start-up wait, ADAS, G-sensor, temperature ----

TEST_F(SettingsApplyTest, RearCameraWaitOnlyAtStart) {
  for (int start : {1, 0}) {
    SCOPED_TRACE(start);
    Apply(start);
    EXPECT_EQ(Called("DeviceDrvRearCamWaitInit()"), start > 0);
  }
  Apply(1);
  // Entries cut off before their arguments match whatever values follow. The rear camera wait sits
  // after GPS power and before the ADAS set-up.
  ExpectOrder({"CGps::Power", "DeviceDrvRearCamWaitInit()", "CBattery::SetLowVoltageLimit()", "AppAdasInit(",
               "CGps::SetSpeedCamSetting", "CGsensor::SetSetupHelpCarType(0)", "CTemp::SetOperationTemp("});
}

TEST_F(SettingsApplyTest, AdasInitFieldByField) {
  h_.State().options.adasDebug = 7;
  Set(SYSENV_ID_ADAS_HORIZON, 300);
  Set(SYSENV_ID_ADAS_BONNET, 400);
  Set(SYSENV_ID_ADAS_CENTER, 500);
  Set(SYSENV_ID_SETUP_HELPER, 1);  // SUV
  Set(SYSENV_ID_ADAS_LDWS_SENSE_LEFT, 2);
  Set(SYSENV_ID_ADAS_LDWS_SENSE_RIGHT, 3);
  Set(SYSENV_ID_ADAS_LDWS, 1);
  Set(SYSENV_ID_ADAS_STOP_GO, 0);
  Set(SYSENV_ID_LDWS_SPEED, 80);
  Set(SYSENV_ID_STOP_GO_SPEED, 12);
  Set(SYSENV_ID_ADAS_THIRD_SPEED, 40);
  int cw = 0, ch = 0, dw, dh, pw, ph;
  ASSERT_EQ(GetCameraResolution(0, &cw, &ch, &dw, &dh, &pw, &ph), 1);
  // The camera size must not be 0, or fields left at the zero of a{} would pass as correct.
  ASSERT_GT(cw, 0);
  ADAS_INIT a{};
  ASSERT_EQ(AppMakeAdasInit(&a), 1);
  // Values stand in the order in which ADAS_INIT declares its fields: entries 7, 8 and 9 are the
  // 300, 400 and 500 set above. A new field changes the size and stops the build until its value
  // is added here.
  const int32_t want[] = {7, cw, ch, 800, 480, 480, 320, 300, 400, 500, 34, 35, 1, 0, 80, 12, 40, 1, 10, 24, 44};
  static_assert(sizeof(want) == sizeof(ADAS_INIT), "one value a field");
  // Reading the struct as a plain run of int32_t holds only while its fields are 32-bit integers
  // with no padding.
  const int32_t* got = reinterpret_cast<const int32_t*>(&a);
  for (size_t i = 0; i < sizeof(want) / sizeof(want[0]); ++i) EXPECT_EQ(got[i], want[i]) << "field " << i;

  Apply(1);
  EXPECT_TRUE(Called("AppAdasInit(7, " + std::to_string(cw) + ", " + std::to_string(ch) + ")"));
  EXPECT_TRUE(Called("CGsensor::SetSetupHelpCarType(1)"));
}

TEST_F(SettingsApplyTest, TemperatureLimitsFromTheStore) {
  // 0x1f is logged in decimal, hence the 31 below.
  h_.Info().cpuInfo = 0x1f;
  h_.SetLogLevel(1);
  Apply(1);
  EXPECT_TRUE(Called("CTemp::SetOperationTemp(60, 100, 65, 70, 80, 75, 60000, 60000, 60000)"));
  EXPECT_TRUE(Logged("Temperature limits for cpu info 31"));
}

// ---- The drivers' start-up set-up ----

TEST_F(SettingsApplyTest, DriverSetUpFromStoredValuesOrDefaults) {
  // Stored: speaker off, brightness level 2, security LED off.
  Set(SYSENV_ID_SPEAKER_VOLUME, 0);
  Set(SYSENV_ID_LCD_BRIGHT, 1);
  Set(SYSENV_ID_SECURITY_LED, 0);
  ASSERT_EQ(SettingSave(1), 1);
  // A result above 0 means that a stored set was loaded. AppDrvSettingInit works from that loaded
  // set, so save and load have to come before it.
  ASSERT_GT(AppSettingBackupLoad(), 0);
  h_.Calls().Clear();
  EXPECT_EQ(AppDrvSettingInit(), 1);
  ExpectOrder({"CLcd::TurnOn()", "CLcd::SetAutoBrightness(0, 2, 2)", "CLed::SetSecurityMode(0)",
               "CSpeaker::Mute()", "CSpeaker::SetVolume(0)"});

  // No stored set: the defaults, whatever the working set holds.
  ASSERT_EQ(BoardUnlink(kSysenvFile), 1);
  // The backup has to go too, or it could still supply a stored set. The result is not asserted,
  // so the test does not depend on a backup being there.
  BoardUnlink(kSysenvBackupFile);
  EXPECT_EQ(AppSettingBackupLoad(), 0);
  // Values that differ from the defaults, so that the unmute, volume 70 and LED mode 1 expected
  // below cannot come from the working set.
  Set(SYSENV_ID_SPEAKER_VOLUME, 0);
  Set(SYSENV_ID_SECURITY_LED, 0);
  h_.Calls().Clear();
  EXPECT_EQ(AppDrvSettingInit(), 1);
  ExpectOrder({"CLcd::TurnOn()", "CLcd::SetAutoBrightness(1, 3, 1)", "CLed::SetSecurityMode(1)",
               "CSpeaker::Unmute()", "CSpeaker::SetVolume(70)"});
}

// ---- Factory reset ----

TEST_F(SettingsApplyTest, FactoryResetKeepsTheTimeZoneAndClearsTheHelperCount) {
  Set(SYSENV_ID_TIME_ZONE, 30);
  Set(SYSENV_ID_SPEAKER_VOLUME, 1);
  ASSERT_EQ(SetSetuphelperCounter(2), 1);
  // The count is held in the store and in the running state, and the reset has to clear both.
  h_.Info().setupHelperCount = 2;
  EXPECT_EQ(AppFactoryReset(), 0);
  EXPECT_EQ(GetNetTimeZoneSettingValue(), 30);
  EXPECT_EQ(GetSpeakerVolumeSettingValue(), 3);
  EXPECT_EQ(h_.Info().setupHelperCount, 0);
  EXPECT_EQ(GetSetuphelperCounter(), 0);
  EXPECT_TRUE(Logged("FACTORY RESET(videoBitrate:0, memoryAssign:0)"));
  EXPECT_TRUE(Called("AppClearUserNetConfig()"));
}

TEST_F(SettingsApplyTest, FactoryResetSavesOnlyWithAReadyCard) {
  for (int ready : {0, 1}) {
    SCOPED_TRACE(ready);
    // Removed in each pass, so that the file's existence shows whether this reset saved. The
    // memory setting is set again because the reset before it put the defaults back.
    BoardUnlink(kSysenvFile);
    Set(SYSENV_ID_MEMORY_ASSIGN, 2);
    h_.Calls().Answer("CSDcard::SDReady", ready);
    EXPECT_EQ(AppFactoryReset(), 1);  // computed either way
    EXPECT_EQ(h_.board().Exists(kSysenvFile), ready == 1);
  }
}

TEST_F(SettingsApplyTest, FactoryResetResultByMemoryAndRecordingClasses) {
  // format is the expected result: 1 when the memory split, a recording type or a frame rate
  // differs from the defaults, otherwise 0. It is worked out from the values in force before the
  // reset, as the memory row shows: 2 is logged and 1 returned.
  struct Row {
    const char* name;
    int bitrate, memory, driveType, driveFps, parkType, parkFps;
    int format;
  } rows[] = {
      {"defaults", 0, 0, 0, 30, 0, 30, 0},
      {"bit rate only logged", 1, 0, 0, 30, 0, 30, 0},
      {"memory split", 0, 2, 0, 30, 0, 30, 1},
      {"drive time-lapse", 0, 0, 1, 30, 0, 30, 1},
      {"drive 5 fps", 0, 0, 0, 5, 0, 30, 1},
      {"drive 15 fps", 0, 0, 0, 15, 0, 30, 1},
      {"park time-lapse", 0, 0, 0, 30, 1, 30, 1},
      {"park 5 fps", 0, 0, 0, 30, 0, 5, 1},
      {"park 15 fps", 0, 0, 0, 30, 0, 15, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts from the defaults, so exactly the value it names can change the result.
    MakeDefaultSetting();
    Set(SYSENV_ID_VIDEO_BITRATE, r.bitrate);
    Set(SYSENV_ID_MEMORY_ASSIGN, r.memory);
    Set(SYSENV_ID_DRIVE_MODE, r.driveType);
    Set(SYSENV_ID_PARK_TYPE, r.parkType);
    // These setters take the frame rate itself, such as 15, and return 1 when they accept it.
    ASSERT_EQ(SetNetDriveFPSValue(r.driveFps), 1);
    ASSERT_EQ(SetNetParkFPSValue(r.parkFps), 1);
    h_.ClearLog();
    EXPECT_EQ(AppFactoryReset(), r.format);
    EXPECT_TRUE(Logged("FACTORY RESET(videoBitrate:" + std::to_string(r.bitrate) +
                       ", memoryAssign:" + std::to_string(r.memory) + ")"));
  }
}

// ---- The user's network file ----

TEST_F(SettingsApplyTest, ClearUserNetConfig) {
  EXPECT_EQ(AppClearUserNetConfig(), 0);
  h_.board().WriteFile(kNetFile, "SSID=mine\n");
  EXPECT_EQ(AppClearUserNetConfig(), 1);
  EXPECT_FALSE(h_.board().Exists(kNetFile));
  EXPECT_TRUE(Logged("/mnt/userdata/network_ap.cfg clear file delete success."));
  // The second call finds no file and returns 0 again.
  EXPECT_EQ(AppClearUserNetConfig(), 0);
}

TEST_F(SettingsApplyTest, ClearUserNetConfigFailureIsLoggedAndGoesOn) {
  h_.board().WriteFile(kNetFile, "SSID=mine\n");
  h_.FailRemoval(kNetFile, EACCES);
  // The result is 1 although the removal failed: it tells that a file was there, not that it is
  // gone.
  EXPECT_EQ(AppClearUserNetConfig(), 1);
  EXPECT_TRUE(Logged("/mnt/userdata/network_ap.cfg clear file delete error:13(Permission denied)")) << h_.Log();
  EXPECT_TRUE(h_.board().Exists(kNetFile));
  // The factory reset goes on past it.
  EXPECT_EQ(AppFactoryReset(), 0);
  EXPECT_EQ(GetSetuphelperCounter(), 0);
}

TEST_F(SettingsApplyTest, SensorSettingDoesNothing) { EXPECT_EQ(AppSensorSetting(5), 1); }

}  // namespace

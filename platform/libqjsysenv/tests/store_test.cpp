// The working set: ids, ranges, defaults, what a change marks and what a
// save writes, and the further entries.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "sysenv_log.h"
#include "sysenv_test_support.h"

namespace {

using SysenvStoreTest = SysenvTest;

// Runs over the whole id space, including ids that have no name, so each of them needs a range and
// a default inside it. It also relies on the fixture having loaded nothing: the values read must
// be the defaults.
TEST_F(SysenvStoreTest, EveryDefaultLiesInItsRange) {
  int named = 0;
  for (int id = 0; id < SYSENV_ID_COUNT; ++id) {
    int min = 0, max = 0;
    ASSERT_EQ(SettingRange(id, &min, &max), 1);
    int def = GetSettingDefaultValue(id);
    EXPECT_LE(min, def) << "setting " << id;
    EXPECT_LE(def, max) << "setting " << id;
    EXPECT_EQ(GetSettingValue(id), def) << "a fresh working set holds the defaults";
    if (SettingIdName(id)) ++named;
  }
  // A lower bound, so naming further ids keeps the test passing while losing names below 44 fails
  // it.
  EXPECT_GE(named, 44);
}

// The calibration view of the GUI is 480 x 320: the horizon moves within
// h/4..3h/4, the bonnet line lies below the title bar (74) and above h - 24,
// the centre column within w/2 +- 480.
TEST_F(SysenvStoreTest, LaneLineDefaultsFitTheCalibrationView) {
  // With these sizes the horizon must lie in 80..240, the bonnet line in 75..295 and the centre
  // column in -240..720. The bonnet must also lie below the horizon, which means a larger y.
  const int w = 480, h = 320;
  int horizon = GetSettingDefaultValue(SYSENV_ID_ADAS_HORIZON);
  int bonnet = GetSettingDefaultValue(SYSENV_ID_ADAS_BONNET);
  int center = GetSettingDefaultValue(SYSENV_ID_ADAS_CENTER);
  EXPECT_GE(horizon, h / 4);
  EXPECT_LE(horizon, 3 * h / 4);
  EXPECT_GT(bonnet, 74);
  EXPECT_LT(bonnet, h - 24);
  EXPECT_GT(bonnet, horizon);
  EXPECT_GE(center, w / 2 - 480);
  EXPECT_LE(center, w / 2 + 480);
}

// The highest id is 130, so "131" is refused. "4" is accepted as a number although id 4 has no
// name, which the nullptr check further down confirms. Names match by exact case, with or without
// the prefix, and a number followed by letters is refused as a whole.
TEST_F(SysenvStoreTest, IdsAreFoundByNumberOrName) {
  struct Case {
    const char* text;
    int id;
  } cases[] = {
      {"115", SYSENV_ID_SPEAKER_VOLUME}, {"SYSENV_ID_SPEAKER_VOLUME", 115}, {"SPEAKER_VOLUME", 115},
      {"0", SYSENV_ID_VIDEO_BITRATE},    {"130", SYSENV_ID_SPEEDCAM_DISTANCE}, {"4", 4},
      {"131", -1},                       {"-1", -1},                        {"SYSENV_ID_", -1},
      {"speaker_volume", -1},            {"", -1},                          {"12abc", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingIdFromText(c.text), c.id) << c.text;
  EXPECT_STREQ(SettingIdName(SYSENV_ID_TIME_ZONE), "SYSENV_ID_TIME_ZONE");
  EXPECT_EQ(SettingIdName(4), nullptr);
  EXPECT_EQ(SettingIdName(SYSENV_ID_COUNT), nullptr);
}

// The getters answer 0 for an unknown id, which is also a legal value for many settings, so only
// the -1 of SaveSettingValue and SettingRange tells a caller that the id is wrong.
TEST_F(SysenvStoreTest, IdsOutsideTheTableAreRefused) {
  for (int id : {-1, static_cast<int>(SYSENV_ID_COUNT), 1000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(id);
    CaptureStdout out;
    EXPECT_EQ(SaveSettingValue(id, 1), -1);
    EXPECT_EQ(GetSettingValue(id), 0);
    EXPECT_EQ(GetSettingDefaultValue(id), 0);
    int min, max;
    EXPECT_EQ(SettingRange(id, &min, &max), -1);
    // Four calls are made for each id but exactly three log lines are expected, so a change to the
    // logging of one of them shows up here.
    EXPECT_EQ(CountLines(out.Take(), "no setting " + std::to_string(id)), 3);
  }
  EXPECT_EQ(SettingSave(1), 1);
  EXPECT_FALSE(Exists(kSysenvFile)) << "a refused id changes nothing";
}

// The pairs sit on both sides of a limit: 4 is the highest speaker volume and 5 is refused, 48 is
// the last time zone and 49 is refused, -240 is the lowest centre and -241 is refused. Id 4 has no
// name, and its range reaches down to INT_MIN.
TEST_F(SysenvStoreTest, ValuesOutOfRangeAreRefused) {
  struct Case {
    int id;
    int value;
    bool taken;
  } cases[] = {
      {SYSENV_ID_SPEAKER_VOLUME, 5, false},    {SYSENV_ID_SPEAKER_VOLUME, -1, false},
      {SYSENV_ID_SPEAKER_VOLUME, 4, true},     {SYSENV_ID_SPEAKER_VOLUME, 0, true},
      {SYSENV_ID_TIME_ZONE, 49, false},        {SYSENV_ID_TIME_ZONE, 48, true},
      {SYSENV_ID_SECRET_PASSWORD, 10000, false}, {SYSENV_ID_SECRET_PASSWORD, 9999, true},
      {SYSENV_ID_BATTERY_CUT_TIME, 6, false},  {SYSENV_ID_PARK_IMPACT_SENSE, 3, false},
      {SYSENV_ID_ADAS_CENTER, -240, true},     {SYSENV_ID_ADAS_CENTER, -241, false},
      {SYSENV_ID_LDWS_SPEED, 70, true},        {4, INT_MIN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " := " + std::to_string(c.value));
    // The rows share one working set, so the value is read again for each row. After speaker
    // volume 4 is taken, for example, the next row starts from 4. A refused value must leave this
    // one in place, neither clamped nor reset.
    int before = GetSettingValue(c.id);
    EXPECT_EQ(SaveSettingValue(c.id, c.value), c.taken ? 1 : -1);
    EXPECT_EQ(GetSettingValue(c.id), c.taken ? c.value : before);
  }
}

// A save writes only when a setting differs from what was held before. The test checks this twice:
// with no file yet, where none may appear, and with a file present, where it must stay the same
// file.
TEST_F(SysenvStoreTest, OnlyADifferentValueIsSaved) {
  ASSERT_EQ(SettingBackupLoad(), 0);
  int id = SYSENV_ID_VOICE_RECORD;
  ASSERT_EQ(SaveSettingValue(id, GetSettingValue(id)), 1);
  ASSERT_EQ(SettingSave(1), 1);
  EXPECT_FALSE(Exists(kSysenvFile)) << "an unchanged value writes nothing";

  // The setting is a 0 or 1 switch, so 1 minus the default is the other value whichever default
  // the model has.
  int other = 1 - GetSettingDefaultValue(id);
  ASSERT_EQ(SaveSettingValue(id, other), 1);
  ASSERT_EQ(SettingSave(1), 1);
  ASSERT_TRUE(Exists(kSysenvFile));
  ASSERT_TRUE(Exists(kSysenvBackupFile));
  // StoredValue asks sysenvtool in a process of its own, so it shows what is in the file and not
  // what this process holds in memory.
  EXPECT_EQ(StoredValue(id), other);

  struct stat first, again;
  ASSERT_EQ(stat(Host(kSysenvFile).c_str(), &first), 0);
  ASSERT_EQ(SaveSettingValue(id, other), 1);  // the same value again
  ASSERT_EQ(SettingSave(1), 1);
  ASSERT_EQ(stat(Host(kSysenvFile).c_str(), &again), 0);
  // A save puts a new file in place by a rename, which would change the inode number. An equal
  // inode therefore shows that no write took place, which a comparison of the contents could not.
  EXPECT_EQ(first.st_ino, again.st_ino) << "nothing dirty: the file was not replaced";
}

// The changed values are saved first, so that the file and the working set can be told apart after
// the reset: the file must keep the old values until the next SettingSave.
TEST_F(SysenvStoreTest, MakeDefaultSettingKeepsTheTimeZoneAndWorksInMemory) {
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, 0), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_MEMORY_ASSIGN, 2), 1);
  // The zone must differ from the default, or keeping it and resetting it would look the same. 42
  // is used unless it is the default itself, and then 10.
  int zone = GetSettingDefaultValue(SYSENV_ID_TIME_ZONE) == 42 ? 10 : 42;
  ASSERT_EQ(SetNetTimeZoneSettingValue(zone), 1);
  ASSERT_EQ(SetSetuphelperCounter(2), 1);
  ASSERT_EQ(SettingSave(1), 1);

  ASSERT_EQ(MakeDefaultSetting(), 1);
  EXPECT_EQ(GetSettingValue(SYSENV_ID_SPEAKER_VOLUME), GetSettingDefaultValue(SYSENV_ID_SPEAKER_VOLUME));
  EXPECT_EQ(GetSettingValue(SYSENV_ID_MEMORY_ASSIGN), GetSettingDefaultValue(SYSENV_ID_MEMORY_ASSIGN));
  EXPECT_EQ(GetNetTimeZoneSettingValue(), zone);
  EXPECT_EQ(GetSetuphelperCounter(), 2) << "the counter is the caller's to reset";
  EXPECT_EQ(StoredValue(SYSENV_ID_SPEAKER_VOLUME), 0) << "nothing written before SettingSave";

  ASSERT_EQ(SettingSave(1), 1);
  EXPECT_EQ(StoredValue(SYSENV_ID_SPEAKER_VOLUME), GetSettingDefaultValue(SYSENV_ID_SPEAKER_VOLUME));
  EXPECT_EQ(StoredValue(SYSENV_ID_MEMORY_ASSIGN), GetSettingDefaultValue(SYSENV_ID_MEMORY_ASSIGN));
  EXPECT_EQ(StoredValue(SYSENV_ID_TIME_ZONE), zone);
}

// Follows one setting through close, save and unload. Closing leaves the working set usable, while
// sysenv_unload drops it together with whatever was not saved.
TEST_F(SysenvStoreTest, CloseSavesAndTheStoreStaysUsable) {
  ASSERT_EQ(IsSystemSettingLoad(), 0);
  // The result 0 means that no stored file was loaded, not that the call failed; the working set
  // is still filled, as the next check shows.
  ASSERT_EQ(SettingBackupLoad(), 0);
  EXPECT_NE(IsSystemSettingLoad(), 0) << "the defaults count as loaded";

  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, 1), 1);
  ASSERT_EQ(CloseSetting(0), 1);
  EXPECT_FALSE(Exists(kSysenvFile)) << "CloseSetting(0) does not save";
  // The change made before CloseSetting(0) is still pending here, so this second close writes it
  // without another SaveSettingValue.
  ASSERT_EQ(CloseSetting(1), 1);
  EXPECT_EQ(StoredValue(SYSENV_ID_SPEAKER_VOLUME), 1);

  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, 2), 1);
  ASSERT_EQ(SettingSave(1), 1);
  EXPECT_EQ(StoredValue(SYSENV_ID_SPEAKER_VOLUME), 2);

  // The value 4 is never saved. After the unload the getter gives the default, the file still
  // holds 2 from the save before, and loading again brings that 2 back.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, 4), 1);
  ASSERT_EQ(sysenv_unload(), 1);
  EXPECT_EQ(IsSystemSettingLoad(), 0);
  EXPECT_EQ(GetSettingValue(SYSENV_ID_SPEAKER_VOLUME), GetSettingDefaultValue(SYSENV_ID_SPEAKER_VOLUME));
  EXPECT_EQ(StoredValue(SYSENV_ID_SPEAKER_VOLUME), 2) << "unload only frees";
  EXPECT_GT(SettingBackupLoad(), 0);
  EXPECT_EQ(GetSettingValue(SYSENV_ID_SPEAKER_VOLUME), 2);
}

// Ids 59 to 61 are the switches these two functions serve. The neighbours are tested because they
// are valid settings that must still be refused here.
TEST_F(SysenvStoreTest, AdasSwitchesAreOnlyIds59To61) {
  struct Case {
    int id;
    bool taken;
  } cases[] = {
      {SYSENV_ID_ADAS_CENTER, false}, {SYSENV_ID_ADAS_LDWS, true}, {SYSENV_ID_ADAS_STOP_GO, true},
      {SYSENV_ID_ADAS_FCWS, true},    {62, false},                  {-1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    int before = GetSettingValue(c.id);
    EXPECT_EQ(SetAdasTypeValue(c.id, 1), c.taken ? 1 : -1);
    // For a refused id the getter answers 0 even when the setting holds something else, so
    // GetSettingValue is used next to show that the setting itself was left alone.
    EXPECT_EQ(GetAdasTypeValue(c.id), c.taken ? 1 : 0);
    EXPECT_EQ(GetSettingValue(c.id), c.taken ? 1 : before);
  }
  EXPECT_EQ(SetAdasTypeValue(SYSENV_ID_ADAS_LDWS, 2), -1) << "a switch is 0 or 1";
}

// SetUp has already chosen a known model, and its volume default is read before the unknown one is
// tried. The unknown model returns 0 and logs one line, yet the default stays the same, so a
// caller can carry on after a 0.
TEST_F(SysenvStoreTest, UnknownModelGetsTheDefaultTable) {
  int volume = GetSettingDefaultValue(SYSENV_ID_SPEAKER_VOLUME);
  CaptureStdout out;
  EXPECT_EQ(SettingSetDebeg(1, "XX99", "APP-Config"), 0);
  EXPECT_EQ(CountLines(out.Take(), "unknown model \"XX99\""), 1);
  EXPECT_EQ(GetSettingDefaultValue(SYSENV_ID_SPEAKER_VOLUME), volume);
  EXPECT_EQ(SettingSetDebeg(1, "TZ84", "APP-Config"), 1);
}

// The tool loads the file, changes one setting and writes the file again. The counter and the
// passphrase must survive that round trip although the tool never touches them.
TEST_F(SysenvStoreTest, CounterAndPassphraseArePersisted) {
  EXPECT_EQ(SetSetuphelperCounter(-1), -1);
  ASSERT_EQ(SetSetuphelperCounter(2), 1);
  ASSERT_EQ(SettingSetWifipassword("correct-horse-9"), 1);
  ASSERT_EQ(SettingSave(1), 1);
  // Another process's save keeps them.
  int status = -1;
  Tool({"set", "SPEAKER_VOLUME", "1"}, &status);
  ASSERT_EQ(status, 0);

  ASSERT_GT(Reload(), 0);
  EXPECT_EQ(GetSetuphelperCounter(), 2);
  char pass[64];
  // The result is the length without the NUL, here 15 characters, so the smallest buffer that
  // works is 16 bytes and the 15 passed below is one too few.
  EXPECT_EQ(SettingGetWifipassword(pass, sizeof(pass)), 15);
  EXPECT_STREQ(pass, "correct-horse-9");
  EXPECT_EQ(SettingGetWifipassword(pass, 15), -1) << "no room for the NUL";
  EXPECT_EQ(SettingGetWifipassword(nullptr, 64), -1);
  EXPECT_EQ(GetSettingValue(SYSENV_ID_SPEAKER_VOLUME), 1);
}

// The HTTP password: default, rules, persisted, and read from the file by a
// process that has no working set loaded.
TEST_F(SysenvStoreTest, HttpPasswordIsASettingReadFromTheStore) {
  // 32 bytes hold the longest password of 31 characters and its NUL. SettingReadHttpPassword
  // insists on that size even for the 8-character default, which would fit in 16.
  char out[32];
  EXPECT_EQ(SettingReadHttpPassword(out, sizeof(out)), 8) << "no file: the default";
  EXPECT_STREQ(out, "40917263");
  EXPECT_EQ(SettingReadHttpPassword(out, 16), -1) << "the whole field is needed";
  struct Case {
    const char* what;
    std::string text;
    bool taken;
  } cases[] = {
      {"empty", "", false},          {"one character", "x", true},
      {"31 characters", std::string(31, 'p'), true}, {"32 characters", std::string(32, 'p'), false},
      {"line end", "pass\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again before each case, so that a refused text is compared with a known password and not
    // with the one the case before left behind.
    ASSERT_EQ(SettingSetHttpPassword("kept"), 1);
    EXPECT_EQ(SettingSetHttpPassword(c.text.c_str()), c.taken ? 1 : -1);
    ASSERT_GE(SettingGetHttpPassword(out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out), c.taken ? c.text : "kept");
  }
  EXPECT_EQ(SettingSetHttpPassword(nullptr), -1);
  ASSERT_EQ(SettingSetHttpPassword("phone-2468"), 1);
  // SettingGetHttpPassword reads the working set and SettingReadHttpPassword the file. Before the
  // save the file gives the default's length of 8, after it the 10 characters just set.
  EXPECT_EQ(SettingReadHttpPassword(out, sizeof(out)), 8) << "unsaved: the file still holds the default";
  ASSERT_EQ(SettingSave(1), 1);
  EXPECT_EQ(SettingReadHttpPassword(out, sizeof(out)), 10);
  EXPECT_STREQ(out, "phone-2468");
  ASSERT_EQ(MakeDefaultSetting(), 1);
  ASSERT_GT(Reload(), 0);
  EXPECT_EQ(SettingGetHttpPassword(out, sizeof(out)), 10);
}

// A passphrase is empty or has 8 to 63 ASCII characters without a line end. The limits are tried
// from both sides: 7 and 64 are refused, 8 and 63 are taken.
TEST_F(SysenvStoreTest, PassphrasesOutsideTheRulesAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    bool taken;
  } cases[] = {
      {"empty", "", true},
      {"7 characters", "1234567", false},
      {"8 characters", "12345678", true},
      {"63 characters", std::string(63, 'a'), true},
      {"64 characters", std::string(64, 'a'), false},
      {"line end", "passphrase\n", false},
      {"not ASCII", "pass\xc3\xa9phrase", false},
  };
  ASSERT_EQ(SettingSetWifipassword("kept-passphrase"), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SettingSetWifipassword(c.text.c_str()), c.taken ? 1 : -1);
    char out[64];
    ASSERT_GE(SettingGetWifipassword(out, sizeof(out)), 0);
    if (c.taken) {
      EXPECT_EQ(std::string(out), c.text);
      // Only a taken text replaces the kept passphrase, so only this branch has to put it back for
      // the next case.
      ASSERT_EQ(SettingSetWifipassword("kept-passphrase"), 1);
    } else {
      EXPECT_STREQ(out, "kept-passphrase");
    }
  }
  EXPECT_EQ(SettingSetWifipassword(nullptr), -1);
}

// The PIN and the Wi-Fi passphrase are in no log line, whatever the level and
// whatever path they take (saved, refused, loaded, found out of range).
TEST_F(SysenvStoreTest, PinAndPassphraseNeverReachALog) {
  setenv("BB_DEBUG_SYSENV", "9", 1);
  setenv("BB_DEBUG_BOARD", "9", 1);
  // The levels have to be set before this call, and the capture starts after it, so that
  // everything logged from the load onwards is examined.
  kSysenvLog.Reload();
  CaptureStdout out;
  SettingBackupLoad();
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SECRET_PASSWORD, 8642), 1);
  EXPECT_EQ(SaveSettingValue(SYSENV_ID_SECRET_PASSWORD, 97531), -1);
  ASSERT_EQ(SettingSetWifipassword("Tr0ub4dor-zebra"), 1);
  EXPECT_EQ(SettingSetWifipassword("Xq7-zz9"), -1);
  ASSERT_EQ(SettingSetHttpPassword("Phone-Kiwi-31"), 1);
  EXPECT_EQ(SettingSetHttpPassword("Bad\tKiwi"), -1);
  ASSERT_EQ(SettingSave(1), 1);
  ASSERT_EQ(SettingLoad(1), 0);  // this model's set
  char http[32];
  ASSERT_GT(SettingReadHttpPassword(http, sizeof(http)), 0);
  // A stored PIN out of range and a damaged passphrase, found on loading.
  SettingsImage image = DefaultImage();
  // 75319 is above the PIN's maximum of 9999, and the passphrase holds a control character. In the
  // literal the hex escape ends after 01 because the letter s is not a hex digit. Loading must
  // still succeed with both fields damaged.
  image.values[SYSENV_ID_SECRET_PASSWORD] = 75319;
  snprintf(image.passphrase, sizeof(image.passphrase), "Wq3\x01secretword");
  WriteRaw(kSysenvFile, EncodeSettings(image));
  EXPECT_GT(Reload(), 0);
  EXPECT_EQ(Tool({"get", "SECRET_PASSWORD"}), "****");
  std::string log = out.Take();
  // Without this check an empty log would pass all the searches below.
  EXPECT_NE(log.find("[SYSENV] "), std::string::npos) << "the test saw the log";
  // Parts of the secrets are searched for, so a shortened or cut passphrase is found as well.
  // "Kiwi" covers both the accepted and the refused HTTP password.
  for (const char* secret : {"8642", "97531", "75319", "Tr0ub4dor", "Xq7-zz9", "secretword", "Kiwi"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in:\n" << log;
}

// The named accessors read and write their one setting, within its range.
TEST_F(SysenvStoreTest, NamedAccessorsUseTheirSetting) {
  struct Accessor {
    int id;
    int (*get)();
    int (*set)(int);
  } accessors[] = {
      {SYSENV_ID_ADAS_HORIZON, GetAdasHorizonValue, SetAdasHorizonValue},
      {SYSENV_ID_ADAS_BONNET, GetAdasBonnetValue, SetAdasBonnetValue},
      {SYSENV_ID_ADAS_CENTER, GetAdasCenterValue, SetAdasCenterValue},
  };
  for (const Accessor& a : accessors) {
    SCOPED_TRACE(a.id);
    int min = 0, max = 0;
    ASSERT_EQ(SettingRange(a.id, &min, &max), 1);
    EXPECT_EQ(a.get(), GetSettingDefaultValue(a.id));
    EXPECT_EQ(a.set(max), 1);
    EXPECT_EQ(a.get(), max);
    EXPECT_EQ(GetSettingValue(a.id), max);
    // An accessor added to the table needs a range that stops short of the int limits, since max +
    // 1 or min - 1 would overflow otherwise.
    EXPECT_EQ(a.set(max + 1), -1);
    EXPECT_EQ(a.set(min - 1), -1);
    EXPECT_EQ(a.get(), max);
  }
  // A getter without a setter.
  EXPECT_EQ(GetAutoParkValue(), GetSettingDefaultValue(SYSENV_ID_AUTO_PARK));
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_AUTO_PARK, 0), 1);
  EXPECT_EQ(GetAutoParkValue(), 0);
}

// The event sound: one setting for every mode and kind; a mode or kind out of
// range gives 0 whatever the setting holds.
TEST_F(SysenvStoreTest, EventSoundServesEveryModeAndKind) {
  EXPECT_EQ(GetSettingDefaultValue(SYSENV_ID_EVENT_SOUND), 1);
  for (int value : {1, 0}) {
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_EVENT_SOUND, value), 1);
    for (int drive : {0, 1})
      for (int kind = 1; kind <= 4; ++kind) EXPECT_EQ(GetEventSoundValue(drive, kind), value) << drive << kind;
  }
  // The loop above ends with the setting at 0, so it is turned on again. Only then does a 0 below
  // come from the refused mode or kind and not from the setting.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_EVENT_SOUND, 1), 1);
  // Valid modes are 0 and 1 and valid kinds 1 to 4. The pairs break one limit each: kind 0, kind
  // 5, mode 2 and mode -1.
  const int bad[][2] = {{0, 0}, {1, 5}, {2, 1}, {-1, 3}};
  for (const auto& b : bad) EXPECT_EQ(GetEventSoundValue(b[0], b[1]), 0) << b[0] << b[1];
}

// The volume step goes up one step at a time and from the loudest back to off.
TEST_F(SysenvStoreTest, SpeakerVolumeStepWrapsAround) {
  struct Row {
    int before, after;
  } rows[] = {{0, 1}, {3, 4}, {4, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.before);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, r.before), 1);
    EXPECT_EQ(SetSpeakerVolumeStep(), r.after);
    EXPECT_EQ(GetSpeakerVolumeSettingValue(), r.after);
  }
}

// The volume is that of the stored step; step 0 is silence.
TEST_F(SysenvStoreTest, SpeakerVolumeFollowsTheStep) {
  // Indexed by the step, so step 2 gives 50. A step outside 0..4 gives 0 as well, which a caller
  // cannot tell from silence.
  const int volumes[] = {0, 30, 50, 70, 90};
  for (int step = 0; step <= 4; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(GetSpeakerVolumeValueParam(step), volumes[step]);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, step), 1);
    EXPECT_EQ(GetSpeakerVolumeValue(), volumes[step]);
  }
  for (int bad : {-1, 5}) EXPECT_EQ(GetSpeakerVolumeValueParam(bad), 0) << bad;
}

// Clearing the privacy mode clears the PIN too, and marks both to be saved.
TEST_F(SysenvStoreTest, SecretClearResetsModeAndPin) {
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SECRET_MODE, 1), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SECRET_PASSWORD, 4711), 1);
  // Saving here leaves nothing pending, so whatever the next SettingSave has to write comes from
  // SetClearSecretModeValue alone.
  ASSERT_EQ(SettingSave(1), 1);
  EXPECT_EQ(GetSecretModeValue(), 1);
  EXPECT_EQ(GetSecretPassword(), 4711);
  EXPECT_EQ(SetClearSecretModeValue(), 1);
  ASSERT_EQ(SettingSave(3), 1);
  ASSERT_EQ(SettingLoad(1), 0);  // this model's set
  EXPECT_EQ(GetSecretModeValue(), 0);
  EXPECT_EQ(GetSecretPassword(), 0);
}

}  // namespace

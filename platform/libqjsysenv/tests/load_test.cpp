// Loading: damaged or missing files, the backup, values out of range, and the
// files' mode.
#include <sys/stat.h>

#include <string>

#include "sysenv_test_support.h"

namespace {

using SysenvLoadTest = SysenvTest;

// The one setting whose value shows where a load got its data. The tests give the file, the backup
// and the unsaved change different values for it, so a value from the wrong source is noticed.
constexpr int kProbe = SYSENV_ID_SPEAKER_VOLUME;

// Changes one entry of a default image before encoding, so header and checksum agree with the
// value. The value is not range-checked here.
std::string WithValue(int value) {
  SettingsImage image = SysenvTest::DefaultImage();
  image.values[kProbe] = value;
  return EncodeSettings(image);
}

// Works on its own copy, so the caller's good bytes can be reused for the next row. The offset
// must lie inside the string. With fix_checksum false the checksum goes stale; with true it
// matches again, and the load has to object to the changed header field itself, such as version 3
// in byte 8.
std::string Damaged(std::string bytes, size_t at, char value, bool fix_checksum) {
  bytes[at] = value;
  if (fix_checksum) FixChecksum(&bytes);
  return bytes;
}

TEST_F(SysenvLoadTest, MissingOrDamagedFilesGiveTheDefaults) {
  const int def = GetSettingDefaultValue(kProbe);
  // Must differ from the default, or falling back to the defaults would look like a successful
  // load. A default of 3 gives 1, a default of 1 gives 2.
  const int stored = def == 1 ? 2 : 1;
  const std::string good = WithValue(stored);
  const std::string backup = WithValue(0);
  const char* kNone = nullptr;
  // For file and bak only null or not null counts; what gets written comes from bytes and
  // bak_bytes. That keeps an empty file, "" with no bytes, apart from a missing one.
  struct Case {
    const char* what;
    const char* file;    // content of sysenv.dat, null: missing
    std::string bytes;
    const char* bak;     // content of sysenv.bak, null: missing
    std::string bak_bytes;
    int result;          // SettingBackupLoad
    int value;           // the probe afterwards
    const char* log;     // a line that must be logged, or ""
  } cases[] = {
      {"no files", kNone, "", kNone, "", 0, def, "no stored settings"},
      {"good file", "", good, kNone, "", 1, stored, ""},
      {"empty file", "", "", kNone, "", 0, def, "empty file"},
      {"cut short", "", good.substr(0, 100), kNone, "", 0, def, "size 100 is not"},
      {"header only", "", good.substr(0, 10), kNone, "", 0, def, "file cut short"},
      {"a byte too many", "", good + "x", kNone, "", 0, def, "is not"},
      {"not a settings file", "", Damaged(good, 0, 'X', false), kNone, "", 0, def, "not a settings file"},
      {"flipped value byte", "", Damaged(good, 24 + 4 * kProbe, 3, false), kNone, "", 0, def, "checksum mismatch"},
      {"other version", "", Damaged(good, 8, 3, true), kNone, "", 0, def, "version 3 is not 2"},
      {"other count", "", Damaged(good, 12, 100, true), kNone, "", 0, def, "holds 100 settings"},
      {"damaged file, good backup", "", Damaged(good, 30, 9, false), "", backup, 1, 0, "using the backup"},
      {"missing file, good backup", kNone, "", "", backup, 1, 0, "missing; using the backup"},
      {"both damaged", "", "garbage", "", good.substr(0, 50), 0, def, "no stored settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one root directory, so files of the row before must go first, or a "missing"
    // row would find them.
    unlink(Host(kSysenvFile).c_str());
    unlink(Host(kSysenvBackupFile).c_str());
    if (c.file) WriteRaw(kSysenvFile, c.bytes);
    if (c.bak) WriteRaw(kSysenvBackupFile, c.bak_bytes);
    // The unsaved value, 4 or 3, also differs from the default, from stored (1 or 2) and from the
    // backup's 0, so it cannot pass for a loaded one.
    ASSERT_EQ(SaveSettingValue(kProbe, def == 4 ? 3 : 4), 1);  // an unsaved value is dropped by unload
    CaptureStdout out;
    EXPECT_EQ(Reload(), c.result);
    EXPECT_EQ(GetSettingValue(kProbe), c.value);
    // Falling back to the defaults counts as loaded too, so this holds even for rows with result
    // 0.
    EXPECT_NE(IsSystemSettingLoad(), 0);
    std::string log = out.Take();
    if (*c.log) {
      EXPECT_EQ(CountLines(log, c.log), 1) << log;
    }
    // Result 0 means neither file could be used; a load from the backup returns 1 and is not held
    // to this line.
    if (c.result == 0) {
      EXPECT_EQ(CountLines(log, "loading the defaults"), 1) << log;
    }
  }
}

// One bad value costs only that setting: the rest of the file is kept and the load still reports a
// stored set.
TEST_F(SysenvLoadTest, StoredValueOutOfRangeBecomesItsDefault) {
  struct Case {
    int id;
    int stored;
  } cases[] = {
      {SYSENV_ID_SPEAKER_VOLUME, 9},   {SYSENV_ID_TIME_ZONE, -3},     {SYSENV_ID_SECRET_PASSWORD, 123456},
      {SYSENV_ID_PARK_IMPACT_SENSE, 3}, {SYSENV_ID_ADAS_BONNET, 99999}, {SYSENV_ID_SPEEDCAM_DISTANCE, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SettingsImage image = DefaultImage();
    image.values[c.id] = c.stored;
    // A valid value that is not the default, 0 where the default is 1. If the load dropped the
    // whole file, this setting would read 1 and the check below would fail.
    image.values[SYSENV_ID_VOICE_RECORD] = 1 - GetSettingDefaultValue(SYSENV_ID_VOICE_RECORD);
    WriteRaw(kSysenvFile, EncodeSettings(image));
    CaptureStdout out;
    EXPECT_GT(Reload(), 0) << "the file is still the stored set";
    EXPECT_EQ(GetSettingValue(c.id), GetSettingDefaultValue(c.id));
    EXPECT_EQ(GetSettingValue(SYSENV_ID_VOICE_RECORD), image.values[SYSENV_ID_VOICE_RECORD]);
    // Exactly one line: the bad setting is reported once and the changed VOICE_RECORD, being in
    // range, not at all.
    EXPECT_EQ(CountLines(out.Take(), "is out of"), 1);
  }
}

// A file of the first version has no HTTP password: it loads whole and the
// password reads as the default; the next save writes the current version.
TEST_F(SysenvLoadTest, FirstVersionFileLoadsWithTheDefaultHttpPassword) {
  SettingsImage image = DefaultImage();
  image.values[kProbe] = GetSettingDefaultValue(kProbe) == 1 ? 2 : 1;
  std::string v2 = EncodeSettings(image);
  // The first version's payload is a leading part of the current one, so cutting the tail off is
  // enough to build it.
  std::string v1 = v2.substr(0, kSettingsHeaderSize + kSettingsPayloadSizeV1);
  v1[8] = 1;
  const uint32_t payload = static_cast<uint32_t>(kSettingsPayloadSizeV1);
  // The payload length sits in bytes 16 to 19, lowest byte first: a length of 600 (0x258) would be
  // stored as 0x58, 0x02, 0, 0. It has to match the shortened payload.
  for (int i = 0; i < 4; ++i) v1[16 + i] = static_cast<char>((payload >> (8 * i)) & 0xFF);
  // Comes after the version and length edits, since the checksum must match the finished bytes.
  FixChecksum(&v1);
  WriteRaw(kSysenvFile, v1);
  EXPECT_GT(Reload(), 0);
  EXPECT_EQ(GetSettingValue(kProbe), image.values[kProbe]);
  char http[32];
  EXPECT_EQ(SettingReadHttpPassword(http, sizeof(http)), 8);
  EXPECT_STREQ(http, "40917263");
}

TEST_F(SysenvLoadTest, BadFurtherEntriesAreReplaced) {
  SettingsImage image = DefaultImage();
  // A negative counter is replaced by 0 and the five-letter passphrase by an empty one, read back
  // as length 0. Neither makes the load reject the file.
  image.setup_counter = -4;
  snprintf(image.passphrase, sizeof(image.passphrase), "short");
  WriteRaw(kSysenvFile, EncodeSettings(image));
  EXPECT_GT(Reload(), 0);
  EXPECT_EQ(GetSetuphelperCounter(), 0);
  char pass[64];
  EXPECT_EQ(SettingGetWifipassword(pass, sizeof(pass)), 0);

  // Starts from a fresh image so that the tab in the HTTP password is the sole bad entry this
  // time. It brings back the eight-character default, not an empty password.
  image = DefaultImage();
  snprintf(image.http_password, sizeof(image.http_password), "bad\tone");
  WriteRaw(kSysenvFile, EncodeSettings(image));
  EXPECT_GT(Reload(), 0);
  EXPECT_EQ(SettingGetHttpPassword(pass, sizeof(pass)), 8);
  EXPECT_STREQ(pass, "40917263");
}

TEST_F(SysenvLoadTest, FilesAreReadableByTheOwnerOnly) {
  // With the mask at 0 the files get exactly the mode the library asks for. Under a mask of 077
  // even a request for 0666 would end as 0600 and the test would prove nothing.
  mode_t old_mask = umask(0);
  // Files that an older writer left readable are replaced by private ones.
  WriteRaw(kSysenvFile, EncodeSettings(DefaultImage()));
  WriteRaw(kSysenvBackupFile, EncodeSettings(DefaultImage()));
  WriteRaw(std::string(kSysenvFile) + ".tmp", "left over");
  for (const char* f : {kSysenvFile, kSysenvBackupFile})
    ASSERT_EQ(chmod(Host(f).c_str(), 0644), 0);
  // Opening an existing file keeps its old mode, so a save that simply reused this leftover would
  // carry 0666 over to the settings file.
  ASSERT_EQ(chmod(Host(std::string(kSysenvFile) + ".tmp").c_str(), 0666), 0);
  ASSERT_EQ(SettingBackupLoad(), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SECRET_PASSWORD, 2468), 1);
  ASSERT_EQ(SettingSave(1), 1);
  // The mask belongs to the whole process, so it is put back before the checks and later tests do
  // not inherit 0.
  umask(old_mask);
  for (const char* f : {kSysenvFile, kSysenvBackupFile, kSysenvLockFile}) {
    struct stat st;
    ASSERT_EQ(stat(Host(f).c_str(), &st), 0) << f;
    // Masking with 0777 leaves the permission bits and drops the file type that st_mode also
    // holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
  EXPECT_FALSE(Exists(std::string(kSysenvFile) + ".tmp"));
}

}  // namespace

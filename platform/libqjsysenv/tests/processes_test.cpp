// Several processes on one board: merged saves, a writer that dies before its
// rename, and the settings-changed flag.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sysenv_test_support.h"

namespace {

using SysenvProcessesTest = SysenvTest;

std::string Other(int id) { return std::to_string(GetSettingDefaultValue(id) == 1 ? 0 : 1); }

// Each process saves its own change on top of the other's, in both orders,
// though both loaded the file before either saved.
TEST_F(SysenvProcessesTest, SavesOfTwoProcessesMerge) {
  ASSERT_EQ(SettingBackupLoad(), 0);
  int status = -1;
  Tool({"set", "VOICE_RECORD", Other(SYSENV_ID_VOICE_RECORD)}, &status);
  ASSERT_EQ(status, 0);
  // This process still holds the old VOICE_RECORD; it saves another setting.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, 1), 1);
  ASSERT_EQ(SettingSave(1), 1);
  EXPECT_EQ(StoredValue(SYSENV_ID_VOICE_RECORD), std::stoi(Other(SYSENV_ID_VOICE_RECORD)));
  EXPECT_EQ(StoredValue(SYSENV_ID_SPEAKER_VOLUME), 1);
  EXPECT_EQ(GetSettingValue(SYSENV_ID_VOICE_RECORD), std::stoi(Other(SYSENV_ID_VOICE_RECORD)))
      << "the save took the other process's value into the working set";

  // The other order: this process saves first, then the other one.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_MEMORY_ASSIGN, 2), 1);
  ASSERT_EQ(SettingSave(1), 1);
  Tool({"set", "SPEAKER_VOLUME", "4"}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(StoredValue(SYSENV_ID_MEMORY_ASSIGN), 2);
  EXPECT_EQ(StoredValue(SYSENV_ID_SPEAKER_VOLUME), 4);
}

TEST_F(SysenvProcessesTest, WritersAtTheSameTimeLoseNothing) {
  // Three processes, each setting its own twelve spare settings one save at a
  // time, all at once.
  std::vector<int> spares;
  for (int id = 0; id < SYSENV_ID_COUNT && spares.size() < 36; ++id)
    if (!SettingIdName(id)) spares.push_back(id);
  ASSERT_EQ(spares.size(), 36u);
  std::vector<pid_t> writers;
  for (int w = 0; w < 3; ++w) {
    std::vector<std::string> args{"loop", std::to_string(100 + w)};
    for (int k = 0; k < 12; ++k) args.push_back(std::to_string(spares[w * 12 + k]));
    writers.push_back(Spawn(Host("/bin/sysenv_test_helper"), args, root_.path()));
  }
  for (pid_t p : writers) EXPECT_EQ(WaitChild(p), 0);
  ASSERT_GT(Reload(), 0);
  for (int w = 0; w < 3; ++w)
    for (int k = 0; k < 12; ++k) EXPECT_EQ(GetSettingValue(spares[w * 12 + k]), 100 + w) << spares[w * 12 + k];
}

TEST_F(SysenvProcessesTest, WriterKilledBeforeTheRenameLeavesTheOldFileWhole) {
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, 1), 1);
  ASSERT_EQ(SettingSave(1), 1);
  const std::string before = ReadRaw(kSysenvFile);

  pid_t writer = Spawn(Host("/bin/sysenv_test_helper"), {"hang", "SPEAKER_VOLUME", "4"}, root_.path());
  ASSERT_GT(writer, 0);
  ASSERT_TRUE(WaitFor([&] { return Exists("/hang.ready"); }, 20000));
  EXPECT_TRUE(Exists(std::string(kSysenvFile) + ".tmp")) << "it stopped with its new file written";
  kill(writer, SIGKILL);
  EXPECT_EQ(WaitChild(writer), 128 + SIGKILL);

  EXPECT_EQ(ReadRaw(kSysenvFile), before);
  ASSERT_GT(Reload(), 0);
  EXPECT_EQ(GetSettingValue(SYSENV_ID_SPEAKER_VOLUME), 1);

  // Its lock died with it: the next save goes through and clears the leftover.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_VOICE_RECORD, std::stoi(Other(SYSENV_ID_VOICE_RECORD))), 1);
  ASSERT_EQ(SettingSave(1), 1);
  EXPECT_FALSE(Exists(std::string(kSysenvFile) + ".tmp"));
  EXPECT_EQ(StoredValue(SYSENV_ID_SPEAKER_VOLUME), 1);
  EXPECT_EQ(StoredValue(SYSENV_ID_VOICE_RECORD), std::stoi(Other(SYSENV_ID_VOICE_RECORD)));
}

TEST_F(SysenvProcessesTest, ReloadKeepsUnsavedChangesAndTakesTheOthers) {
  ASSERT_EQ(SettingBackupLoad(), 0);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_MEMORY_ASSIGN, 3), 1);  // not saved
  int status = -1;
  Tool({"set", "SPEAKER_VOLUME", "0"}, &status);
  ASSERT_EQ(status, 0);
  Tool({"set", "MEMORY_ASSIGN", "1"}, &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(SettingLoad(1), 0);  // this model's set
  EXPECT_EQ(GetSettingValue(SYSENV_ID_SPEAKER_VOLUME), 0);
  EXPECT_EQ(GetSettingValue(SYSENV_ID_MEMORY_ASSIGN), 3);
  ASSERT_EQ(SettingSave(1), 1);
  EXPECT_EQ(StoredValue(SYSENV_ID_MEMORY_ASSIGN), 3) << "the unsaved change is still this process's to save";
}

TEST_F(SysenvProcessesTest, SettingsChangedFlagIsSharedByTheBoard) {
  EXPECT_EQ(IsSettingUpdate(), 0);
  EXPECT_EQ(Tool({"flag"}), "0");
  int status = -1;
  Tool({"flag", "set"}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(IsSettingUpdate(), 1) << "raised by another process";
  ASSERT_EQ(ClearSettingUpdate(), 1);
  EXPECT_EQ(Tool({"flag"}), "0") << "cleared for the other process too";
  EXPECT_EQ(ClearSettingUpdate(), 1) << "clearing a cleared flag is fine";

  ASSERT_EQ(SetSettingUpdate(), 1);
  ASSERT_EQ(SetSettingUpdate(), 1);
  EXPECT_EQ(Tool({"flag"}), "1");
  Tool({"flag", "clear"}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(IsSettingUpdate(), 0);
}

TEST_F(SysenvProcessesTest, ToolRefusesWhatTheStoreRefuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"set", "131", "1"}, 1},
      {{"set", "SPEAKER_VOLUME", "5"}, 1},
      {{"set", "SPEAKER_VOLUME", "x"}, 1},
      {{"get", "NO_SUCH"}, 1},
      {{"get"}, 2},
      {{"frobnicate"}, 2},
      {{"get", "SPEAKER_VOLUME"}, 0},
  };
  for (const Case& c : cases) {
    int status = -1;
    Tool(c.args, &status);
    EXPECT_EQ(status, c.status) << c.args[0];
  }
  EXPECT_FALSE(Exists(kSysenvFile));
  EXPECT_EQ(IsSettingUpdate(), 0);
}

}  // namespace

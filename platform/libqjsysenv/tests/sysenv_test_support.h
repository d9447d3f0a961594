// Fixture of the settings-store tests: a fresh board root per test, with the
// command-line tool and the test helper in the root's /bin.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libqjsysenv/libqjsysenv.h"
#include "settings_file.h"
#include "test_support.h"

class SysenvTest : public ::testing::Test {
 public:
  // The defaults as a file image.
  static SettingsImage DefaultImage();

 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs sysenvtool with args on this board; its standard output without
  // the last line end. *status gets the exit status.
  std::string Tool(const std::vector<std::string>& args, int* status = nullptr);
  // The value sysenvtool reads from the stored file (another process's view).
  int StoredValue(int id);

  std::string Host(const std::string& board_path) const { return root_.path() + board_path; }
  void WriteRaw(const std::string& board_path, const std::string& bytes) const;
  std::string ReadRaw(const std::string& board_path) const;
  bool Exists(const std::string& board_path) const;

  // Forgets the working set and loads it again; SettingBackupLoad's result.
  static int Reload();

  UseTempRoot root_;
};

// Recomputes the header checksum of a settings file after a test changed it.
void FixChecksum(std::string* bytes);

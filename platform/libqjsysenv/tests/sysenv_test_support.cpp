/*
 * Builds a throwaway board for each test and gives the tests two views of its settings: the
 * working set in this process, and the file as sysenvtool reads it in another. SetUp must lay out
 * the directories and tool links before a test runs a command, and TearDown unloads the working
 * set so that nothing passes to the next test. The raw file functions let tests plant or damage a
 * settings file.
 */
#include "sysenv_test_support.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>

#include "board/board.h"
#include "board/host_file.h"
#include "board/board_command.h"

void SysenvTest::SetUp() {
  // With an empty root, Host would return the machine's own /bin and /tmp paths.
  ASSERT_FALSE(root_.path().empty());
  root_.MakeDir("/bin");
  root_.MakeDir("/tmp");
  root_.MakeDir("/mnt/userdata");
  ASSERT_EQ(symlink(SYSENV_TOOL, Host("/bin/sysenvtool").c_str()), 0);
  ASSERT_EQ(symlink(SYSENV_HELPER, Host("/bin/sysenv_test_helper").c_str()), 0);
  SettingSetDebeg(0, "TZ84", "test");
}

void SysenvTest::TearDown() { sysenv_unload(); }

std::string SysenvTest::Tool(const std::vector<std::string>& args, int* status) {
  BoardCommand cmd("sysenvtool");
  cmd.Args(args).Timeout(20000);
  std::string out;
  BoardResult r;
  cmd.Capture(&out, 1 << 16, &r);
  if (status) *status = r.status;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int SysenvTest::StoredValue(int id) {
  int status = -1;
  std::string out = Tool({"get", std::to_string(id)}, &status);
  EXPECT_EQ(status, 0) << "sysenvtool get " << id;
  // Not usable for the PIN: the tool prints "****" for it, which atoi turns into 0.
  return atoi(out.c_str());
}

void SysenvTest::WriteRaw(const std::string& board_path, const std::string& bytes) const {
  std::ofstream out(Host(board_path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string SysenvTest::ReadRaw(const std::string& board_path) const {
  return HostFileText(Host(board_path));
}

bool SysenvTest::Exists(const std::string& board_path) const {
  return access(Host(board_path).c_str(), F_OK) == 0;
}

SettingsImage SysenvTest::DefaultImage() {
  SettingsImage image{};
  for (int i = 0; i < SYSENV_ID_COUNT; ++i) image.values[i] = GetSettingDefaultValue(i);
  snprintf(image.http_password, sizeof(image.http_password), "%s", kSysenvHttpPasswordDefault);
  return image;
}

int SysenvTest::Reload() {
  sysenv_unload();
  return SettingBackupLoad();
}

// The checksum covers bytes 0 to 19 and everything from 24 on, skipping its own four bytes, which
// are stored lowest byte first. The text must have at least 24 bytes, or the size passed for the
// second part wraps around.
void FixChecksum(std::string* bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes->data()), 20);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes->data()) + 24, static_cast<uInt>(bytes->size() - 24));
  for (int i = 0; i < 4; ++i) (*bytes)[20 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
}

// Test helper of the settings store, run on the board of BB_ROOT.
//   sysenv_test_helper hang ID VALUE    saves the value but stops for good just
//                                       before the file's rename, after creating
//                                       the board file /hang.ready
//   sysenv_test_helper loop VALUE ID... sets each id to VALUE, saving after each
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "libqjsysenv/libqjsysenv.h"
#include "sysenv_hooks.h"

namespace {

void StopBeforeRename(const char* board_path) {
  if (strcmp(board_path, kSysenvFile) != 0) return;
  int fd = BoardOpen("/hang.ready", O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  BoardInit();
  SettingSetDebeg(0, "TZ84", "test helper");
  SettingBackupLoad();
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "hang" && argc == 4) {
    SysenvSetBeforeRenameHook(StopBeforeRename);
    if (SaveSettingValue(SettingIdFromText(argv[2]), atoi(argv[3])) <= 0) return 1;
    SettingSave(1);
    return 1;  // not reached
  }
  if (cmd == "loop" && argc >= 4) {
    int value = atoi(argv[2]);
    for (int i = 3; i < argc; ++i) {
      if (SaveSettingValue(SettingIdFromText(argv[i]), value) <= 0 || SettingSave(1) <= 0) return 1;
    }
    return 0;
  }
  return 2;
}

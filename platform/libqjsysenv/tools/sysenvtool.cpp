// sysenvtool: the settings store of the board (BB_ROOT) from the command line.
//
//   sysenvtool get ID          the stored value
//   sysenvtool default ID      the factory value
//   sysenvtool set ID VALUE    stores the value and raises the settings-changed flag
//   sysenvtool flag [set|clear]  shows, raises or clears the settings-changed flag
//   sysenvtool list            every setting: id, name, value
//
// ID is a number (0-130) or a name (SYSENV_ID_SPEAKER_VOLUME or
// SPEAKER_VOLUME). Results go to standard output, log lines to standard
// error. The PIN is shown as "****". Exit status 0, 1 on a refusal, 2 on
// wrong usage.
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "common/decimal.h"
#include "libqjsysenv/libqjsysenv.h"

namespace {

int g_out = STDOUT_FILENO;

int Usage() {
  dprintf(STDERR_FILENO,
          "usage: sysenvtool get ID | default ID | set ID VALUE | flag [set|clear] | list\n"
          "  ID: 0-%d or a name such as SYSENV_ID_SPEAKER_VOLUME\n",
          SYSENV_ID_COUNT - 1);
  return 2;
}

std::string Shown(int id, int value) {
  return id == SYSENV_ID_SECRET_PASSWORD ? "****" : std::to_string(value);
}

int IdArg(const char* text) {
  int id = SettingIdFromText(text);
  if (id < 0) dprintf(STDERR_FILENO, "sysenvtool: no setting \"%s\"\n", text);
  return id;
}

int Flag(int argc, char** argv) {
  if (argc == 2) {
    dprintf(g_out, "%d\n", IsSettingUpdate());
    return 0;
  }
  if (argc == 3 && strcmp(argv[2], "set") == 0) return SetSettingUpdate() > 0 ? 0 : 1;
  if (argc == 3 && strcmp(argv[2], "clear") == 0) return ClearSettingUpdate() > 0 ? 0 : 1;
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // Log lines to standard error, so that standard output holds only results.
  g_out = dup(STDOUT_FILENO);
  if (g_out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
  BoardInit();
  SettingSetDebeg(0, "TZ84", "sysenvtool");
  std::string cmd = argv[1];
  if (cmd == "flag") return Flag(argc, argv);
  SettingBackupLoad();
  if (cmd == "list" && argc == 2) {
    for (int id = 0; id < SYSENV_ID_COUNT; ++id) {
      const char* name = SettingIdName(id);
      dprintf(g_out, "%d %s %s\n", id, name ? name : "-", Shown(id, GetSettingValue(id)).c_str());
    }
    return 0;
  }
  if ((cmd == "get" || cmd == "default") && argc == 3) {
    int id = IdArg(argv[2]);
    if (id < 0) return 1;
    int value = cmd == "get" ? GetSettingValue(id) : GetSettingDefaultValue(id);
    dprintf(g_out, "%s\n", Shown(id, value).c_str());
    return 0;
  }
  if (cmd == "set" && argc == 4) {
    int id = IdArg(argv[2]);
    int value = 0;
    if (id < 0) return 1;
    if (!bb::ParseDecimal(argv[3], &value)) {
      dprintf(STDERR_FILENO, "sysenvtool: \"%s\" is not a number\n", argv[3]);
      return 1;
    }
    int before = GetSettingValue(id);
    if (SaveSettingValue(id, value) <= 0 || SettingSave(1) <= 0) return 1;
    if (before != value) SetSettingUpdate();
    return 0;
  }
  return Usage();
}

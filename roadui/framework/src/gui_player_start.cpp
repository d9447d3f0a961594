// Starting roadplay for a play request while no player runs: the request goes
// on the player's command line, one argument per option, never through a shell.
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/board_command.h"
#include "common/process.h"
#include "roadui/gui.h"
#include "roadui/gui_log.h"
#include "roadui/gui_player.h"

namespace {

// The path of one slot: its length, or -1 when it is not NUL-terminated
// within its 64 bytes or holds a ",".
int SlotLength(const char* slot, int index) {
  const void* end = memchr(slot, '\0', kPlayerPathSize);
  if (!end) {
    GuiDebugPrint(-1, "GuiPlayFileList: path %d is not terminated within %d bytes; not played\n", index + 1,
                  kPlayerPathSize);
    return -1;
  }
  if (strchr(slot, ',')) {
    GuiDebugPrint(-1, "GuiPlayFileList: path %d (%s) holds a \",\"; not played\n", index + 1, slot);
    return -1;
  }
  return static_cast<int>(static_cast<const char*>(end) - slot);
}

}  // namespace

int GuiPlayFileList(const ROADPLAY_INFO& info, std::string* list) {
  list->clear();
  std::string out;
  for (int i = 0; i < kPlayerTracks; ++i) {
    int length = SlotLength(info.filePath[i], i);
    if (length < 0) return 0;
    if (i == 0 && length == 0) {
      GuiDebugPrint(-1, "GuiPlayFileList: no first path; not played\n");
      return 0;
    }
    if (length == 0) continue;
    if (i > 0) out += ',';
    out.append(info.filePath[i], static_cast<size_t>(length));
  }
  *list = out;
  return 1;
}

std::vector<std::string> GuiPlayArgs(const ROADPLAY_INFO& info, const std::string& list) {
  const ROADPLAY_ZOOM& z = info.zoom;
  std::vector<std::string> args{"-f" + list};
  const struct {
    const char* option;
    int value;
  } numbers[] = {{"-s", info.playSpeed}, {"-z", z.step}, {"-x", z.x},  {"-y", z.y},  {"-w", z.sw},
                 {"-h", z.sh},           {"-d", z.dw},   {"-e", z.dh}, {"-c", info.pipType}};
  for (const auto& n : numbers) args.push_back(n.option + std::to_string(n.value));
  return args;
}

int GuiStartPlayer(const ROADPLAY_INFO& info) {
  std::string list;
  if (!GuiPlayFileList(info, &list)) return 0;
  const ROADPLAY_ZOOM& z = info.zoom;
  const char* dir = GetCurrPath();
  char line[1024];
  snprintf(line, sizeof(line), "%s/%s -f%s -s%d -z%d -x%d -y%d -w%d -h%d -d%d -e%d -c%d &", dir, kProgRoadPlay,
           list.c_str(), info.playSpeed, z.step, z.x, z.y, z.sw, z.sh, z.dw, z.dh, info.pipType);
  GuiDebugPrint(0, "%s\n", line);
  if (!dir[0]) {
    GuiDebugPrint(-1, "GuiStartPlayer: no program directory; %s not started\n", kProgRoadPlay);
    return 0;
  }
  // "%s/%s" without doubling the "/" of "/mnt/blackbox/bin/" (both name the
  // same file); a host folder inside the board root as its board path.
  std::string program = BoardDirOfHost(dir);
  if (program.back() != '/') program += '/';
  program += kProgRoadPlay;
  BoardCommand command(program);
  command.Args(GuiPlayArgs(info, list));
  if (command.Start() <= 0) {
    GuiDebugPrint(-1, "GuiStartPlayer: %s could not be started\n", command.Text().c_str());
    return 0;
  }
  return 1;
}

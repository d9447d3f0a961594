// Still capture of the current frame. Any local process can write to queue
// 3000, so the picture goes only to a memory card: the path, with ".." and
// links resolved, must lie inside "/mnt/mmc" or "/mnt/mmc1".
#include <sys/stat.h>

#include <string>

#include "board/board_file.h"
#include "board/board_path.h"
#include "player_state.h"
#include "roadplay/player.h"
#include "roadplay/player_vp.h"

namespace {

constexpr const char* kCardMounts[] = {"/mnt/mmc", "/mnt/mmc1"};

// The board path with every link resolved is a card's mount (when the mount
// itself may be meant) or lies below it.
bool OnCard(const std::string& path, bool mountItself) {
  std::string resolved;
  if (BoardRealPath(path, &resolved) != 1) return false;
  for (const char* mount : kCardMounts) {
    std::string card;
    if (BoardRealPath(mount, &card) != 1) continue;
    if ((mountItself || resolved != card) && PathIsUnder(resolved, card)) return true;
  }
  return false;
}

}  // namespace

bool PlayerCapturePathAllowed(const char* path) {
  if (!path || path[0] != '/') return false;
  std::string base = PathBase(path);
  if (base.empty() || base == "." || base == "..") return false;
  struct stat st;
  // An existing name is resolved itself: a link counts by its target.
  if (BoardLstat(path, &st) == 1) return OnCard(path, false);
  return OnCard(PathDir(path), true);
}

int Capture(const char* path) {
  PlayerLog(0, "Capture: %s\n", path);
  if (!PlayerCapturePathAllowed(path)) {
    PlayerLog(-1, "[ERROR] capture path is not on a memory card: %s\n", path);
    return -1;
  }
  return PLAYER_VP_Capture(path, kPlayerCaptureQuality);
}

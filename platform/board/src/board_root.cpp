/*
 * Holds the board root and translates between board paths and host paths. BoardRoot reads BB_ROOT
 * on its first call and keeps the result, unless BoardSetRootForTest puts another in its place.
 * BoardPath and BoardDirOfHost build on it, and with an empty root both leave paths as they are.
 */
#include <limits.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <mutex>

#include "board/board.h"
#include "board/board_sound.h"
#include "board_log.h"

namespace {

std::mutex g_root_lock;
std::string g_root;
bool g_root_read = false;

bool ValidRoot(const std::string& root) {
  if (root.empty()) return true;
  if (root[0] != '/') return false;
  struct stat st;
  return stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string TrimSlashes(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // A root of "/" counts as none. "/tmp/r/" becomes "/tmp/r", so BoardPath can simply append a
  // path.
  if (root == "/") root.clear();
  return root;
}

}  // namespace

const std::string& BoardRoot() {
  std::lock_guard<std::mutex> lock(g_root_lock);
  if (!g_root_read) {
    const char* env = getenv("BB_ROOT");
    std::string root = env ? env : "";
    if (!ValidRoot(root)) {
      kBoardLog.Print(-1, "BB_ROOT \"%s\" is not an existing absolute folder\n", root.c_str());
      // Going on without the asked root would send board paths to the host's own files.
      _Exit(1);
    }
    g_root = TrimSlashes(root);
    g_root_read = true;
  }
  return g_root;
}

bool BoardHasRoot() { return !BoardRoot().empty(); }

int BoardInit() {
  // The board keeps local time in its clock; under a board root the programs
  // read that clock without a zone unless the caller chose one.
  if (BoardHasRoot() && !getenv("TZ")) {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  BoardSoundInit(false);
  return 1;
}

std::string BoardPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  return BoardRoot() + path;
}

namespace {

// dir with root in front as a folder: the rest (a board path), else "".
std::string BelowRoot(const std::string& dir, const std::string& root) {
  if (root.empty() || dir.compare(0, root.size(), root) != 0) return "";
  // With the root /tmp/r, /tmp/r/etc gives /etc, while /tmp/r2 only shares the letters and gives
  // "".
  if (dir.size() == root.size()) return "/";
  return dir[root.size()] == '/' ? dir.substr(root.size()) : "";
}

}  // namespace

std::string BoardDirOfHost(const std::string& dir) {
  if (!BoardHasRoot() || dir.empty() || dir[0] != '/') return dir;
  std::string below = BelowRoot(dir, BoardRoot());
  if (below.empty()) {
    char real[PATH_MAX];
    if (realpath(BoardRoot().c_str(), real)) below = BelowRoot(dir, real);
  }
  return below.empty() ? dir : below;
}

void BoardSetRootForTest(const std::string& root) {
  std::lock_guard<std::mutex> lock(g_root_lock);
  g_root = TrimSlashes(root);
  g_root_read = true;
}

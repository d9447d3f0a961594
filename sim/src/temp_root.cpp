#include "sim/temp_root.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "libcomponent/libcomponent.h"
#include "sim_log.h"

namespace sim {

namespace {

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  int r = type == FTW_DP ? rmdir(path) : unlink(path);
  if (r != 0) kSimLog.Print(-1, "RemoveTree: cannot remove %s\n", path);
  return 0;
}

// Below the top folder only.
int RemoveBelow(const char* path, const struct stat* st, int type, struct FTW* ftw) {
  if (ftw->level == 0) return 0;
  return RemoveEntry(path, st, type, ftw);
}

}  // namespace

int ClearFolder(const std::string& path) {
  if (path.empty() || path == "/") return -1;
  return nftw(path.c_str(), RemoveBelow, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) == 0 ? 1 : -1;
}

int RemoveTree(const std::string& path) {
  if (path.empty() || path == "/") return -1;
  if (nftw(path.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) != 0) return -1;
  return access(path.c_str(), F_OK) == 0 ? -1 : 1;
}

TempRoot::TempRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  std::string tmpl = base + "/bbroot.XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (mkdtemp(name.data())) {
    path_ = name.data();
  } else {
    kSimLog.Print(-1, "TempRoot: cannot make a folder under %s\n", base.c_str());
  }
}

TempRoot::~TempRoot() {
  if (path_.empty()) return;
  // The root's queues go with it (also when the folder is kept): a program or
  // test that ended without removing them would otherwise leave them behind.
  // Before the folder goes, so that the keys come from the same resolved path.
  IPCMessageRemoveRoot(path_.c_str());
  const char* keep = getenv("KEEP_BOARD");
  if (keep && std::string(keep) == "1") {
    fprintf(stderr, "board root kept: %s\n", path_.c_str());
    return;
  }
  RemoveTree(path_);
}

std::string TempRoot::Host(const std::string& board_path) const { return path_ + board_path; }

}  // namespace sim

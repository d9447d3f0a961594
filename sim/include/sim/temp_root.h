// A fresh board root for one test or demo run.
#pragma once

#include <string>

namespace sim {

// Makes a unique empty folder under $TMPDIR (or /tmp); the destructor removes
// the root's message queues and the folder, unless KEEP_BOARD=1 is set (then
// the folder stays and it says where it is).
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // path() + board path.
  std::string Host(const std::string& board_path) const;

 private:
  std::string path_;
};

// Removes a folder and all below it, never following a link and never
// crossing into another file system. 1, or -1.
int RemoveTree(const std::string& path);
// The same for everything below path; the folder itself stays.
int ClearFolder(const std::string& path);

}  // namespace sim

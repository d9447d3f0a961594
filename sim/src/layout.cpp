#include "sim/layout.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "board/board_command.h"
#include "board/host_file.h"
#include "sim/board_data.h"
#include "device.h"
#include "sim_log.h"

namespace sim {

namespace {

// CheckRoot accepts a folder that is not empty only when this file is in it.
constexpr const char* kMarker = "/sim/boardsim.root";

// PlaceLink makes no folders, so a folder named in StandinFolders or SimTools has to be listed
// here as well.
const char* const kFolders[] = {
    "/bin", "/sbin", "/usr/bin", "/usr/sbin", "/dev", "/tmp", "/proc", "/sim", "/sim/status",
    "/sim/cards", "/sim/uevent.d",
    "/mnt/mmc", "/mnt/mmc1", "/mnt/userdata", "/mnt/blackbox/bin", "/mnt/blackbox/res",
    "/mnt/blackbox/upgrade", "/mnt/blackbox/adas", "/sys/class/gpio",
};

// A board of 128 MB with its CMA pool, as the kernel shows it.
// A quiet board: the counters stand still, so the CPU usage reads 0.
const char kStat[] =
    "cpu  4705 150 1120 16250 520 0 41 0 0 0\n"
    "cpu0 4705 150 1120 16250 520 0 41 0 0 0\n"
    "intr 114930 0 0 0\n"
    "ctxt 1990473\n"
    "btime 1700000000\n"
    "processes 2800\n"
    "procs_running 1\n"
    "procs_blocked 0\n";

// Some lines are sums of others and have to change together: Active is 16572 + 13956 = 30528 kB,
// Inactive is 100 + 13860 = 13960 kB and Slab is 2312 + 4328 = 6640 kB. With no high memory, the
// Low lines repeat MemTotal and MemFree.
const char kMeminfo[] =
    "MemTotal:         118676 kB\n"
    "MemFree:           38212 kB\n"
    "MemAvailable:      61540 kB\n"
    "Buffers:            2084 kB\n"
    "Cached:            25932 kB\n"
    "SwapCached:            0 kB\n"
    "Active:            30528 kB\n"
    "Inactive:          13960 kB\n"
    "Active(anon):      16572 kB\n"
    "Inactive(anon):      100 kB\n"
    "Active(file):      13956 kB\n"
    "Inactive(file):    13860 kB\n"
    "Unevictable:           0 kB\n"
    "Mlocked:               0 kB\n"
    "HighTotal:             0 kB\n"
    "HighFree:              0 kB\n"
    "LowTotal:         118676 kB\n"
    "LowFree:           38212 kB\n"
    "SwapTotal:             0 kB\n"
    "SwapFree:              0 kB\n"
    "Dirty:                 8 kB\n"
    "Writeback:             0 kB\n"
    "AnonPages:         16488 kB\n"
    "Mapped:            11204 kB\n"
    "Shmem:               200 kB\n"
    "Slab:               6640 kB\n"
    "SReclaimable:       2312 kB\n"
    "SUnreclaim:         4328 kB\n"
    "KernelStack:         776 kB\n"
    "PageTables:          412 kB\n"
    "NFS_Unstable:          0 kB\n"
    "Bounce:                0 kB\n"
    "WritebackTmp:          0 kB\n"
    "CommitLimit:       59336 kB\n"
    "Committed_AS:      64420 kB\n"
    "VmallocTotal:     245760 kB\n"
    "VmallocUsed:           0 kB\n"
    "VmallocChunk:          0 kB\n"
    "CmaTotal:          49152 kB\n"
    "CmaFree:           20480 kB\n";

// Where the board keeps each command.
const std::map<std::string, std::string>& StandinFolders() {
  // A command missing here goes to /usr/bin (see Standins); an entry that BoardMachineCommands()
  // does not name places no link.
  static const std::map<std::string, std::string> dirs{
      {"dd", "/bin"},          {"mount", "/bin"},      {"umount", "/bin"},          {"stty", "/bin"},
      {"reboot", "/sbin"},     {"insmod", "/sbin"},    {"ifconfig", "/sbin"},       {"mkfs.fat", "/sbin"},
      {"mount.exfat", "/sbin"}, {"dhcpcd", "/sbin"},   {"killall", "/usr/bin"},     {"fuser", "/usr/bin"},
      {"amixer", "/usr/bin"},  {"aplay", "/usr/bin"},  {"control_ap", "/usr/bin"},
      {"iwgetid", "/sbin"},     {"dmesg", "/bin"},
  };
  return dirs;
}

int WriteFixture(const std::string& root, const std::string& board_path, const std::string& text) {
  if (HostReplaceFile(HostPath(root, board_path), text, true, 0644) > 0) return 1;
  kSimLog.Print(-1, "InitRoot: cannot write %s: %s\n", HostPath(root, board_path).c_str(), strerror(errno));
  return -1;
}

// Puts a link at path to target, replacing a link or file that is there.
int PlaceLink(const std::string& target, const std::string& path) {
  // symlink() fails on a name that exists, so the link is made under a second name and renamed
  // over path, which at no moment leaves path missing. The first unlink clears what an interrupted
  // run may have left.
  std::string tmp = path + ".boardsim-new";
  unlink(tmp.c_str());
  if (symlink(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
    kSimLog.Print(-1, "cannot link %s to %s: %s\n", path.c_str(), target.c_str(), strerror(errno));
    unlink(tmp.c_str());
    return -1;
  }
  return 1;
}

// A font as a link to the host's font; without one the board has no such
// font (logged), which its users handle.
int LinkFont(const std::string& root, const char* board_path, const char* host_font, const char* what) {
  std::string host = HostPath(root, board_path);
  if (HostMakeFolders(host.substr(0, host.rfind('/')), 0755) <= 0) {
    kSimLog.Print(-1, "InitRoot: cannot make the font folder of %s: %s\n", host.c_str(), strerror(errno));
    return -1;
  }
  // A missing host font counts as success, so it does not make InitRoot fail.
  if (access(host_font, R_OK) != 0) {
    kSimLog.Print(0, "InitRoot: no host font %s: the board has no %s font\n", host_font, what);
    return 1;
  }
  return PlaceLink(host_font, host);
}

// Links every file below tree + board into the root at the same board path:
// folders are made, files are links (PlaceLink), so a board program or a
// command that replaces one replaces the link and never the generated file.
int LinkTree(const std::string& root, const std::string& tree, const std::string& board, int* count) {
  DIR* d = opendir((tree + board).c_str());
  if (!d) return -1;
  int ok = 1;
  std::vector<std::string> names;
  // The names are collected and the folder closed before the recursion, so only one folder is open
  // at a time however deep the tree is. Skipping names with a leading dot also keeps "." and ".."
  // out, which would recurse without end.
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  for (const std::string& n : names) {
    std::string from = tree + board + "/" + n;
    struct stat st;
    // stat() follows links, so a link to a file counts as a file; an entry that leads nowhere is
    // passed over without failing the tree.
    if (stat(from.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (HostMakeFolders(HostPath(root, board + "/" + n), 0755) <= 0 ||
          LinkTree(root, tree, board + "/" + n, count) <= 0)
        ok = -1;
    } else if (S_ISREG(st.st_mode)) {
      // With tree "/b/gen", board "/res" and the name "a.png", the root's /res/a.png becomes a
      // link to /b/gen/res/a.png. A failure is kept in ok and the remaining names are still
      // linked.
      if (PlaceLink(from, HostPath(root, board + "/" + n)) <= 0)
        ok = -1;
      else
        ++*count;
    }
  }
  return ok;
}

bool IsEmptyFolder(const std::string& path) {
  DIR* d = opendir(path.c_str());
  // A folder that cannot be read counts as not empty, so CheckRoot then asks for the marker.
  if (!d) return false;
  bool empty = true;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(d);
  return empty;
}

// The root may be used: absolute, not "/", and missing, empty or ours.
int CheckRoot(const std::string& root) {
  // The last test catches paths made of slashes alone, such as "//".
  if (root.empty() || root[0] != '/' || root.find_first_not_of('/') == std::string::npos) {
    kSimLog.Print(-1, "InitRoot: \"%s\" is not an absolute folder other than /\n", root.c_str());
    return -1;
  }
  struct stat st;
  if (stat(root.c_str(), &st) != 0) {
    // A missing root is created here, so a successful check leaves an existing folder. Errors
    // other than ENOENT refuse the root.
    if (errno == ENOENT && HostMakeFolders(root, 0755) > 0) return 1;
    kSimLog.Print(-1, "InitRoot: cannot make %s: %s\n", root.c_str(), strerror(errno));
    return -1;
  }
  if (!S_ISDIR(st.st_mode)) {
    kSimLog.Print(-1, "InitRoot: %s is not a folder\n", root.c_str());
    return -1;
  }
  // Keeps a mistyped path to a folder in use from being filled with board files.
  if (!IsEmptyFolder(root) && access(HostPath(root, kMarker).c_str(), F_OK) != 0) {
    kSimLog.Print(-1, "InitRoot: %s is neither empty nor a board root (no %s)\n", root.c_str(), kMarker);
    return -1;
  }
  return 1;
}

}  // namespace

int LinkBuildTree(const std::string& root, const std::string& standin_exe, const char* tree_name,
                  const std::string& board, const char* what, const char* without) {
  size_t slash = standin_exe.rfind('/');
  std::string folder = slash == std::string::npos ? "." : standin_exe.substr(0, slash);
  // A link's target is resolved from the folder of the link, so the tree needs an absolute path; a
  // relative one would point into the board root. If realpath() fails, the folder is used as
  // given.
  char* real = realpath(folder.c_str(), nullptr);
  std::string tree = std::string(real ? real : folder.c_str()) + "/" + tree_name;
  free(real);
  struct stat st;
  // A tree that was not built is no failure: the log tells what the board does without it, and the
  // result is 1.
  if (stat((tree + board).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    kSimLog.Print(0, "InitRoot: no %s in %s: %s\n", what, tree.c_str(), without);
    return 1;
  }
  int count = 0;
  // LinkTree makes the folders below board but not board itself.
  if (HostMakeFolders(HostPath(root, board), 0755) <= 0 || LinkTree(root, tree, board, &count) <= 0) return -1;
  kSimLog.Print(1, "InitRoot: %d %s from %s\n", count, what, tree.c_str());
  return 1;
}

const std::vector<Standin>& SimTools() {
  static const std::vector<Standin> tools{{"/usr/bin", "holdtest"}};
  return tools;
}

const std::vector<Standin>& Standins() {
  // Built once, on the first call, and shared afterwards. A name with an entry in StandinFolders
  // takes that folder, as "reboot" takes /sbin.
  static const std::vector<Standin> list = [] {
    std::vector<Standin> out;
    for (const std::string& name : BoardMachineCommands()) {
      auto it = StandinFolders().find(name);
      out.push_back({it == StandinFolders().end() ? "/usr/bin" : it->second, name});
    }
    return out;
  }();
  return list;
}

// Plain joining: board_path has to begin with a slash and root must not end in one, as in "/tmp/b"
// + "/dev".
std::string HostPath(const std::string& root, const std::string& board_path) { return root + board_path; }

int InitRoot(const std::string& root_in, const std::string& standin_exe) {
  // "/tmp/b//" becomes "/tmp/b", as HostPath needs; a lone "/" stays and is refused by CheckRoot.
  std::string root = root_in;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (CheckRoot(root) <= 0) return -1;
  // The marker comes before the rest, so a root whose layout broke off halfway is still accepted
  // by the next run.
  if (HostMakeFolders(HostPath(root, "/sim"), 0755) <= 0 ||
      WriteFixture(root, kMarker, "board root laid out by boardsim\n") <= 0)
    return -1;
  for (const char* dir : kFolders) {
    if (HostMakeFolders(HostPath(root, dir), 0755) <= 0) {
      kSimLog.Print(-1, "InitRoot: cannot make %s: %s\n", HostPath(root, dir).c_str(), strerror(errno));
      return -1;
    }
  }
  // From here on a failure only sets ok, so one run goes through all the remaining steps.
  int ok = 1;
  for (const char* f : {"/sys/class/gpio/export", "/sys/class/gpio/unexport"})
    if (WriteFixture(root, f, "") <= 0) ok = -1;
  // Each line gets its folder already here, and Board::Impl::InitLines takes an existing folder to
  // mean that the line is exported.
  for (const LineInfo& line : BoardLines()) {
    std::string dir = GpioDir(line.number);
    const char* direction = line.dir == LineDir::kIn ? "in\n" : "out\n";
    if (HostMakeFolders(HostPath(root, dir), 0755) <= 0 || WriteFixture(root, dir + "/direction", direction) <= 0 ||
        WriteFixture(root, dir + "/value", std::to_string(line.idle) + "\n") <= 0)
      ok = -1;
  }
  for (const DeviceFile& f : BoardDeviceFiles()) {
    std::string host = HostPath(root, f.path);
    // These paths come from the board data and may lie outside kFolders, so the parent folder is
    // made first.
    if (HostMakeFolders(host.substr(0, host.rfind('/')), 0755) <= 0 || WriteFixture(root, f.path, f.text) <= 0)
      ok = -1;
  }
  for (const ResourceFile& f : BoardResourceFiles()) {
    std::string host = HostPath(root, f.path);
    if (HostMakeFolders(host.substr(0, host.rfind('/')), 0755) <= 0 || WriteFixture(root, f.path, f.text) <= 0)
      ok = -1;
  }
  // A device kind without a lay_out function has nothing to add.
  for (const DeviceKind* k : DeviceKinds())
    if (k->lay_out && k->lay_out(root, standin_exe) <= 0) ok = -1;
  if (LinkFont(root, kOverlayFontPath, kHostOverlayFont, "overlay") <= 0) ok = -1;
  if (LinkFont(root, kGuiFontPath, kHostGuiFont, "GUI") <= 0) ok = -1;
  if (WriteFixture(root, "/proc/meminfo", kMeminfo) <= 0) ok = -1;
  if (WriteFixture(root, "/proc/stat", kStat) <= 0) ok = -1;
  // All these links lead to the one executable. Its path goes into them as given, so it has to be
  // absolute.
  for (const Standin& s : Standins())
    if (PlaceLink(standin_exe, HostPath(root, s.dir + "/" + s.name)) <= 0) ok = -1;
  for (const Standin& s : SimTools())
    if (PlaceLink(standin_exe, HostPath(root, s.dir + "/" + s.name)) <= 0) ok = -1;
  if (ok > 0) kSimLog.Print(1, "InitRoot: board root %s laid out\n", root.c_str());
  return ok;
}

int LinkHostTool(const std::string& root, const std::string& name) {
  const char* env = getenv("PATH");
  std::string path = env && *env ? env : "/usr/bin:/bin";
  size_t i = 0;
  // Takes PATH entry by entry, and the first match wins. For "/usr/bin:/bin", 13 characters long,
  // i is 0, then 9, then 14, which ends the loop.
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos) j = path.size();
    std::string candidate = path.substr(i, j - i) + "/" + name;
    // A relative entry is passed over, because a link to it would be resolved from the root's
    // /bin.
    if (!candidate.empty() && candidate[0] == '/' && access(candidate.c_str(), X_OK) == 0) {
      if (HostMakeFolders(HostPath(root, "/bin"), 0755) <= 0) return -1;
      return PlaceLink(candidate, HostPath(root, "/bin/" + name));
    }
    i = j + 1;
  }
  kSimLog.Print(-1, "LinkHostTool: no host program \"%s\"\n", name.c_str());
  return -1;
}

}  // namespace sim

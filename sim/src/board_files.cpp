// The engine's own writes of board files, and where a board write goes.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "board/host_file.h"
#include "device.h"
#include "sim_log.h"

namespace sim {

namespace {

std::string Dir(const std::string& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

bool Board::Impl::WriteSim(const std::string& board_path, const std::string& text) {
  std::string host = HostOf(board_path);
  // The folders must exist before the file can be put in place; when they cannot be made, the
  // replace is not tried and errno still tells of the folders.
  if (HostMakeFolders(Dir(host), 0755) <= 0 || HostReplaceFileAs(host, text, true, 0644, "sim") <= 0) {
    kSimLog.Print(-1, "WriteSim: %s: %s\n", host.c_str(), strerror(errno));
    return false;
  }
  return true;
}

void Board::Impl::RemoveSim(const std::string& board_path) {
  // A file that is already gone counts as removed, so only other errors are logged.
  if (unlink(HostOf(board_path).c_str()) != 0 && errno != ENOENT)
    kSimLog.Print(-1, "RemoveSim: %s: %s\n", HostOf(board_path).c_str(), strerror(errno));
}

bool Board::Impl::ReadBoardFile(const std::string& board_path, std::string* text) const {
  text->clear();
  int fd = open(HostOf(board_path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  ssize_t n;
  while (text->size() < sizeof(buf) && (n = read(fd, buf, sizeof(buf))) != 0) {
    // An interrupted read is tried again; any other error ends the loop and keeps what was read so
    // far.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

void Board::Impl::OnBoardWrite(const std::string& dir, const std::string& name) {
  std::string path = dir + "/" + name;
  std::string text;
  if (!ReadBoardFile(path, &text)) return;
  std::string gpio_prefix = std::string(kGpioBase) + "/gpio";
  if (dir == kGpioBase) {
    if (name == "export" || name == "unexport") OnExport(text, name == "unexport");
  } else if (dir.compare(0, gpio_prefix.size(), gpio_prefix) == 0) {
    long n;
    if ((name == "value" || name == "direction") && ParseNumber(dir.substr(gpio_prefix.size()), &n))
      OnLineWrite(static_cast<int>(n), name, text);
  } else {
    for (auto& d : devices)
      if (d->OnWrite(path, text)) return;
  }
}

}  // namespace sim

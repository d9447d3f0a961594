// The kernel's hot-plug messages: the sender socket sim/uevent.src and the
// delivery to every board socket in sim/uevent.d/ (board_mount.h).
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board_mount.h"
#include "board/host_file.h"
#include "device.h"
#include "sim_log.h"

namespace sim {

// On failure only a log line is written and the simulator goes on.
void Board::Impl::StartUevents() {
  HostMakeFolders(HostOf(kBoardUeventDir), 0755);
  uevent_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un a;
  memset(&a, 0, sizeof(a));
  a.sun_family = AF_UNIX;
  std::string path = HostOf(kBoardUeventSender);
  if (uevent_fd < 0 || path.size() >= sizeof(a.sun_path)) {
    kSimLog.Print(-1, "uevent: no sender at %s\n", path.c_str());
    return;
  }
  // The size check leaves at least one byte of the zeroed array, which ends the path.
  memcpy(a.sun_path, path.c_str(), path.size());
  // A socket file left by an earlier run would make bind fail.
  unlink(path.c_str());
  if (bind(uevent_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
    kSimLog.Print(-1, "uevent: cannot bind %s: %s\n", path.c_str(), strerror(errno));
}

void Board::Impl::StopUevents() {
  if (uevent_fd >= 0) close(uevent_fd);
  uevent_fd = -1;
  unlink(HostOf(kBoardUeventSender).c_str());
}

// Sends msg to each socket in the folder and emits one event with the number reached, even when
// that is 0.
void Board::Impl::SendUeventText(const std::string& msg) {
  int sent = 0;
  std::string dir = HostOf(kBoardUeventDir);
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // The name needs at least one character before ".sock".
      if (n.size() < 6 || n.compare(n.size() - 5, 5, ".sock") != 0) continue;
      std::string path = dir + "/" + n;
      sockaddr_un a;
      memset(&a, 0, sizeof(a));
      a.sun_family = AF_UNIX;
      if (path.size() >= sizeof(a.sun_path) || uevent_fd < 0) continue;
      memcpy(a.sun_path, path.c_str(), path.size());
      // MSG_DONTWAIT keeps a receiver with a full queue from stalling the simulator. Refused or
      // missing means that nobody listens there any more, so the stale file is removed; other
      // errors leave it.
      if (sendto(uevent_fd, msg.data(), msg.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), sizeof(a)) >= 0)
        ++sent;
      else if (errno == ECONNREFUSED || errno == ENOENT)
        unlink(path.c_str());
    }
    closedir(d);
  }
  Json f;
  f.Set("what", msg.substr(0, msg.find('\0'))).Set("receivers", static_cast<long>(sent));
  Emit("uevent", std::move(f));
}

// Turns newlines into the NUL separators of a kernel message and adds a final one: "add@/x\nA=1"
// is sent as "add@/x\0A=1\0".
Reply Board::Uevent(const std::string& text) {
  std::string msg = text;
  for (char& c : msg)
    if (c == '\n') c = '\0';
  msg += '\0';
  SIM_COMMAND_LOCK(*impl_);
  impl_->SendUeventText(msg);
  return Reply();
}

}  // namespace sim

/*
 * Creates a pseudo-terminal pair, makes its slave raw and links the slave's name to a path in the
 * board root. Open must succeed before a device uses the master, and the destructor closes both
 * ends and removes the link. Settings prefers the note's text over the terminal's own state.
 */
#include "serial_pty.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "board/board_serial.h"
#include "device.h"

namespace sim {

SerialPty::~SerialPty() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  if (!link_.empty()) unlink(link_.c_str());
}

std::string SerialPty::Open(Board::Impl& board, const char* port, const char* note) {
  note_ = note;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const char* name = nullptr;
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || !(name = ptsname(master_)))
    return std::string("no pseudo-terminal: ") + strerror(errno);
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return std::string("pseudo-terminal slave: ") + strerror(errno);
  struct termios tio {};
  tcgetattr(slave_, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave_, TCSANOW, &tio);
  // A note from an earlier run would otherwise pass for this line's settings.
  board.RemoveSim(note);
  mkdir(board.HostOf("/dev").c_str(), 0755);
  link_ = board.HostOf(port);
  // symlink fails when the path exists, so a leftover goes first.
  unlink(link_.c_str());
  if (symlink(name, link_.c_str()) != 0) {
    // Keeps the destructor from unlinking a path not made here.
    link_.clear();
    return std::string("link ") + port + ": " + strerror(errno);
  }
  return "";
}

std::string SerialPty::Settings(const Board::Impl& board) const {
  struct termios tio {};
  if (master_ < 0 || tcgetattr(master_, &tio) != 0) return "";
  std::string text = BoardSerialText(tio), noted;
  if (board.ReadBoardFile(note_, &noted) && !Trim(noted).empty()) text = Trim(noted);
  return text;
}

}  // namespace sim

/*
 * Sets up a serial line and, under a board root, also notes the asked settings for the simulator.
 * BoardSerialText makes the text, such as "115200 8N1", and BoardSerialSetAttr writes it below
 * /sim/serial, in a file named after the last part of the device path.
 */
#include "board/board_serial.h"

#include <errno.h>
#include <fcntl.h>

#include "board/board.h"
#include "board/board_file.h"
#include "board/host_file.h"
#include "board_log.h"

std::string BoardSerialText(const struct termios& tio) {
  speed_t s = cfgetospeed(&tio);
  const char* speed = s == B9600 ? "9600" : s == B19200 ? "19200" : s == B38400 ? "38400" : s == B57600 ? "57600"
                      : s == B115200 ? "115200" : "other";
  tcflag_t size = tio.c_cflag & CSIZE;
  int bits = size == CS8 ? 8 : size == CS7 ? 7 : size == CS6 ? 6 : 5;
  char parity = !(tio.c_cflag & PARENB) ? 'N' : (tio.c_cflag & PARODD) ? 'O' : 'E';
  return std::string(speed) + " " + std::to_string(bits) + parity + ((tio.c_cflag & CSTOPB) ? "2" : "1");
}

int BoardSerialSetAttr(int fd, const std::string& path, const struct termios& tio) {
  if (!BoardHasRoot()) return tcsetattr(fd, TCSANOW, &tio) == 0 ? 1 : -1;
  struct termios line = tio;
  // Parity stays off the descriptor under a root. The note is made from tio, not line, so it still
  // tells the parity asked for.
  line.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
  if (tcsetattr(fd, TCSANOW, &line) != 0) return -1;
  size_t slash = path.rfind('/');
  std::string note = "/sim/serial/" + (slash == std::string::npos ? path : path.substr(slash + 1));
  // Replaced whole: the simulator never reads half a note.
  if (BoardMkdirs("/sim/serial") != 1 || HostReplaceFile(BoardPath(note), BoardSerialText(tio) + "\n", true, 0644) != 1)
    kBoardLog.Print(-1, "BoardSerialSetAttr: cannot note the settings of %s in %s\n", path.c_str(), note.c_str());
  return 1;
}

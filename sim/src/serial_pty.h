// A serial line of the board that a simulated device plays: a pseudo-terminal
// whose slave the simulator holds open (raw; a master reads EIO once no slave
// is open) and links into the root at the line's board path; the device
// reads and writes the master (non-blocking).
#pragma once

#include <string>

#include "board_impl.h"

namespace sim {

class SerialPty {
 public:
  SerialPty() = default;
  ~SerialPty();
  SerialPty(const SerialPty&) = delete;
  SerialPty& operator=(const SerialPty&) = delete;

  // Makes the line at port (a board path); note is the board layer's
  // settings note of it (board/board_serial.h), removed. "" or the error.
  std::string Open(Board::Impl& board, const char* port, const char* note);
  int master() const { return master_; }
  // The line's settings as the board set them: the note's text when there
  // is one, else the pseudo-terminal's own ("115200 8N1").
  std::string Settings(const Board::Impl& board) const;

 private:
  int master_ = -1, slave_ = -1;
  std::string link_, note_;
};

}  // namespace sim

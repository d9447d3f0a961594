// Serial line settings by board path.
//
// On the board this is tcsetattr(2). Under a board root the line is the
// simulator's pseudo-terminal, which holds no parity (the kernel refuses
// PARENB on it): the settings are applied without the parity bits, and what
// was asked for is noted in "/sim/serial/<name>" ("9600 8E1", one line), which
// the simulator reads as the line's settings.
#pragma once

#include <termios.h>

#include <string>

// The settings text of tio: speed, data bits, parity (N, E, O), stop bits.
std::string BoardSerialText(const struct termios& tio);

// Sets the line opened from path (a board path) as tio says, at once
// (TCSANOW). 1, or -1 with errno set.
int BoardSerialSetAttr(int fd, const std::string& path, const struct termios& tio);

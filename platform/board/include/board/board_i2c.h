// I2C transfers through a bus node ("/dev/i2c-2"), as the i2c-dev interface
// offers them: open the node, one combined transfer of one or more messages,
// close.
//
// On the board the node is the kernel's i2c-dev device: open read-write and
// the I2C_RDWR ioctl. Under a board root it is a Unix seqpacket socket that
// the simulator serves at <root>/dev/i2c-N (board/board_sim_i2c.h): one
// datagram carries the request with every message, one the answer with the
// status and the bytes read. A development machine without a board root
// refuses (logged, errno EPERM).
#pragma once

#include <stdint.h>

// Flag of a read message (as the kernel's I2C_M_RD).
constexpr uint16_t kBoardI2cRead = 0x0001;

// One message of a transfer.
struct BoardI2cMsg {
  uint16_t addr;   // 7-bit slave address
  uint16_t flags;  // 0 write, kBoardI2cRead read
  uint16_t len;    // bytes to write, or to read into buf
  uint8_t* buf;
};

// Opens a bus node (board path): a descriptor, or -1 with errno.
int BoardI2cOpen(const char* node);

// One combined transfer of count messages on an open node: the messages are
// done in order, and a message that is not acknowledged ends the transfer.
// The number of messages done (0 or more: success), or -1 with errno (ENXIO:
// no acknowledge; EINVAL: a bad message, more than 42 messages or, under a
// board root, more than 8192 bytes each way; ETIMEDOUT: the simulator did
// not answer within 5 s).
int BoardI2cTransfer(int fd, BoardI2cMsg* msgs, int count);

// Closes an open node: 1, or -1.
int BoardI2cClose(int fd);

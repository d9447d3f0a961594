// The simulated I2C buses of a board root, shared by the board layer (the
// client, board/board_i2c.h) and the simulator (the server).
//
// A bus node <root>/dev/i2c-N is a Unix seqpacket socket. Each transfer is
// one request datagram and one answer datagram, in host byte order:
//   request: SimI2cRequestHead, count SimI2cWireMsg, then the bytes of the
//            write messages one after the other;
//   answer:  SimI2cAnswerHead, then (on success) the bytes of the read
//            messages one after the other.
// A connection may carry several transfers, one after the other.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/un.h>

#include <string>

constexpr uint32_t kSimI2cMagic = 0x31433249;  // "I2C1"
// As the kernel's i2c-dev: at most 42 messages a transfer.
constexpr int kSimI2cMaxMessages = 42;
// Bytes written, and bytes read, in one transfer.
constexpr size_t kSimI2cMaxBytes = 8192;
constexpr size_t kSimI2cMaxPacket = 16 + kSimI2cMaxMessages * 8 + kSimI2cMaxBytes;

struct SimI2cRequestHead {
  uint32_t magic;
  uint32_t count;
};

struct SimI2cWireMsg {
  uint16_t addr;
  uint16_t flags;  // kBoardI2cRead for a read
  uint16_t len;
  uint16_t reserved;
};

struct SimI2cAnswerHead {
  uint32_t magic;
  int32_t error;  // 0, or the errno of the failed message
  int32_t done;   // messages done
};

// The socket address of a host path; a path too long for sun_path goes
// through a descriptor of its folder (*dir_fd, to be closed by the caller,
// -1 when not needed). False (errno set) when neither works.
bool SimI2cAddress(const std::string& host_path, struct sockaddr_un* addr, int* dir_fd);

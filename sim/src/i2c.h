// The board's I2C buses: /dev/i2c-2 (the clock chip) and /dev/i2c-3 (the
// accelerometer). Each bus node is a Unix seqpacket socket in the board root
// that the engine serves (board/board_sim_i2c.h); the chips are devices of
// their own (sim/src/devices/) that attach themselves at their addresses:
//
//   class Chip : public Device, public I2cChip {
//     void Start() override { board_.AttachI2c(3, 0x18, this); }
//     int I2cWrite(int bus, int addr, const uint8_t* data, size_t len, bool more) override { ... }
//     int I2cRead(int bus, int addr, uint8_t* data, size_t len) override { ... }
//   };
//
// An address without a chip fails like a missing acknowledge (ENXIO).
// `i2c fail BUS ADDR [N|off]` makes the next N transfers that reach ADDR
// (every one without N) fail with EIO. Transfers that end in a read are
// counted in the bus's status member; the others and every failure are
// events {"src":"i2c","bus":N,"what":"write"|"fail","msgs":...}, the
// messages written as "w0x32[01 02]" (write, bytes) and "r0x32(7)" (read,
// length).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace sim {

// A chip on a bus. Both calls run with the engine's lock held and give 0,
// or an errno (ENXIO: no acknowledge).
class I2cChip {
 public:
  virtual ~I2cChip() = default;
  // A write message to addr; more: further messages follow in the same
  // transfer (a register pointer before a read, usually).
  virtual int I2cWrite(int bus, int addr, const uint8_t* data, size_t len, bool more) = 0;
  // A read message of len bytes from addr into data.
  virtual int I2cRead(int bus, int addr, uint8_t* data, size_t len) = 0;
};

// The buses the board has.
constexpr int kI2cBusNumbers[] = {2, 3};
// "/dev/i2c-N".
std::string I2cNode(int bus);

// The engine's side of one bus (Board::Impl::i2c_buses).
struct I2cBus {
  int number = 0;
  int listen_fd = -1;
  // By 7-bit address; the rest under the engine's lock.
  std::map<int, I2cChip*> chips;
  std::map<int, int> failing;  // address -> transfers still to fail, -1 every one
  long reads = 0, writes = 0, fails = 0;
  std::string last;  // the messages of the last transfer
};

// A connection of a board program to a bus (the I2C thread's own).
struct I2cClient {
  int fd;
  size_t bus;  // index into the buses
};

}  // namespace sim

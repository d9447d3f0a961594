// CI2C: single I2C transfers to one slave of one bus node, through the
// board layer (board/board_i2c.h). Not a driver: the drivers of the chips on
// the buses (the clock chip, the accelerometer) create one per slave.
//
// Each transfer opens the node, makes one combined transfer and closes the
// node; 0 on success, -1 on failure (logged at level -1 with the 8-bit
// address). Lines go to standard output as "[/dev/i2c-2] text", debug level
// from BB_DEBUG_I2C; above level 2 every read and write dumps its bytes.
#pragma once

class CI2C {
 public:
  // Logs "device. addr - %x" with the 8-bit address (address * 2).
  CI2C(const char* path, unsigned address);
  ~CI2C();
  CI2C(const CI2C&) = delete;
  CI2C& operator=(const CI2C&) = delete;

  // [write reg][read length]: a register read.
  int Read(unsigned char reg, unsigned char* data, unsigned length);
  // [read length].
  int Read2(unsigned char* data, unsigned length);
  // [write reg, data...].
  int Write(unsigned char reg, unsigned char* data, unsigned length);
  // [write data...].
  int Write2(unsigned char* data, unsigned length);

  // A line "[path] text" when level is not above the debug level.
  void DrvDebug(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

  unsigned Address() const { return address; }

 private:
  // One transfer of count messages: 0, -2 when the node could not be
  // opened, or -1.
  int Transfer(struct BoardI2cMsg* msgs, int count);
  // The result of a transfer rc: a failure logged (-1), or the bytes dumped
  // above debug level 2 (0). reg: the register written first, -1 none.
  int Report(bool isRead, int rc, int reg, const unsigned char* data, unsigned length);
  // Whether length bytes (and extra in front) fit one message.
  bool Fits(bool isRead, const unsigned char* data, unsigned length, unsigned extra);

  char* path;
  unsigned address;
  int fd = -1;
  int debugLevel;
  char* printBuffer;
};

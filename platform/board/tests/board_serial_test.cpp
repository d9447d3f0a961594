// Serial settings under a board root, on a pseudo-terminal as the simulator
// lays it out: applied without parity, what was asked for noted for the
// simulator.
#include "board/board_serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "board/host_file.h"
#include "sim/temp_root.h"

namespace {

// Builds the 9600 baud, 8 data bit settings the tests share; extra adds parity and stop bits.
// VTIME counts tenths of a second, so 10 is one second.
struct termios Settings(tcflag_t extra) {
  struct termios tio {};
  tio.c_cflag = B9600 | CS8 | CLOCAL | CREAD | extra;
  tio.c_iflag = IGNPAR;
  tio.c_cc[VTIME] = 10;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  return tio;
}

TEST(BoardSerialTest, SettingsText) {
  EXPECT_EQ(BoardSerialText(Settings(0)), "9600 8N1");
  EXPECT_EQ(BoardSerialText(Settings(PARENB)), "9600 8E1");
  // PARENB alone means even parity, PARODD turns it into odd, and CSTOPB asks for two stop bits.
  EXPECT_EQ(BoardSerialText(Settings(PARENB | PARODD | CSTOPB)), "9600 8O2");
}

TEST(BoardSerialTest, PseudoTerminalTakesTheSettingsAndTheNoteTheParity) {
  sim::TempRoot root;
  ASSERT_TRUE(root.ok());
  BoardSetRootForTest(root.path());
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  ASSERT_EQ(BoardMkdirs("/dev"), 1);
  // The link gives the slave side of the pseudo-terminal the board's device name, so BoardOpen
  // reaches it under the root.
  ASSERT_EQ(symlink(ptsname(master), root.Host("/dev/ttyAMA2").c_str()), 0);
  int fd = BoardOpen("/dev/ttyAMA2", O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  // Even parity comes first, so the second pass also shows that the note is replaced and not
  // appended to.
  for (tcflag_t parity : {tcflag_t(PARENB), tcflag_t(0)}) {
    SCOPED_TRACE(parity ? "even" : "none");
    EXPECT_EQ(BoardSerialSetAttr(fd, "/dev/ttyAMA2", Settings(parity)), 1);
    struct termios now {};
    ASSERT_EQ(tcgetattr(fd, &now), 0);
    EXPECT_EQ(now.c_cc[VTIME], 10);
    EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B9600));
    EXPECT_EQ(HostFileText(root.Host("/sim/serial/ttyAMA2")), parity ? "9600 8E1\n" : "9600 8N1\n");
  }
  close(fd);
  close(master);
  BoardSetRootForTest("");
}

}  // namespace

// I2C transfers of the board layer on the simulator's bus sockets, and their
// refusal on a development machine without a board root.
#include "board/board_i2c.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_sim_i2c.h"
#include "sim/board.h"

namespace {

class BoardI2cTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::BoardOptions o;
    o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
    board_ = std::make_unique<sim::Board>(o);
    ASSERT_TRUE(board_->ok()) << board_->error();
    BoardSetRootForTest(board_->root());
  }
  void TearDown() override {
    board_.reset();
    BoardSetRootForTest("");
  }
  // One transfer on its own connection: the result, errno in *err.
  int Transfer(const char* node, std::vector<BoardI2cMsg> msgs, int* err = nullptr) {
    int fd = BoardI2cOpen(node);
    if (fd < 0) {
      if (err) *err = errno;
      return -2;
    }
    errno = 0;
    int r = BoardI2cTransfer(fd, msgs.data(), static_cast<int>(msgs.size()));
    if (err) *err = errno;
    BoardI2cClose(fd);
    return r;
  }

  std::unique_ptr<sim::Board> board_;
};

// The status register of the clock chip at 0x30: 24-hour mode, no power-on.
TEST_F(BoardI2cTest, ATransferGivesTheMessagesDoneAndTheBytesRead) {
  uint8_t status = 0, reg = 0x30, seven[7] = {};
  EXPECT_EQ(Transfer("/dev/i2c-2", {{0x30, kBoardI2cRead, 1, &status}}), 1);
  EXPECT_EQ(status, 0x40);
  EXPECT_EQ(Transfer("/dev/i2c-2", {{0x32, 0, 0, nullptr}, {0x32, kBoardI2cRead, 7, seven}}), 2);
  status = 0;
  // A combined transfer: the pointer byte lands in status 1, as on the chip.
  EXPECT_EQ(Transfer("/dev/i2c-2", {{0x30, 0, 1, &reg}, {0x30, kBoardI2cRead, 1, &status}}), 2);
  EXPECT_EQ(status, 0x30);
}

TEST_F(BoardI2cTest, FailuresComeWithTheirErrno) {
  uint8_t b[2] = {};
  std::vector<uint8_t> big(kSimI2cMaxBytes + 1);
  std::vector<BoardI2cMsg> many(kSimI2cMaxMessages + 1, BoardI2cMsg{0x30, kBoardI2cRead, 1, b});
  struct Case {
    const char* name;
    const char* node;
    std::vector<BoardI2cMsg> msgs;
    int result, err;
  };
  const Case cases[] = {
      {"no chip at the address", "/dev/i2c-2", {{0x50, kBoardI2cRead, 1, b}}, -1, ENXIO},
      {"bus 3 beside its accelerometers", "/dev/i2c-3", {{0x19, 0, 1, b}}, -1, ENXIO},
      {"the second message", "/dev/i2c-2", {{0x30, 0, 1, b}, {0x51, kBoardI2cRead, 1, b}}, -1, ENXIO},
      {"no messages", "/dev/i2c-2", {}, -1, EINVAL},
      {"more than 42", "/dev/i2c-2", many, -1, EINVAL},
      {"no buffer", "/dev/i2c-2", {{0x30, kBoardI2cRead, 1, nullptr}}, -1, EINVAL},
      {"too many bytes", "/dev/i2c-2", {{0x30, kBoardI2cRead, static_cast<uint16_t>(big.size()), big.data()}}, -1,
       EINVAL},
      {"no such bus", "/dev/i2c-7", {{0x30, kBoardI2cRead, 1, b}}, -2, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int err = 0;
    EXPECT_EQ(Transfer(c.node, c.msgs, &err), c.result);
    EXPECT_EQ(err, c.err);
  }
  EXPECT_EQ(BoardI2cTransfer(-1, nullptr, 1), -1);
  EXPECT_EQ(errno, EBADF);
}

// A request the bus cannot read is answered EINVAL; the bus serves on, and a
// connection kept open does not hold up another.
TEST_F(BoardI2cTest, TheBusServesOnAfterGarbageAndBesideOpenConnections) {
  int idle = BoardI2cOpen("/dev/i2c-2");
  ASSERT_GE(idle, 0);
  int fd = BoardI2cOpen("/dev/i2c-2");
  ASSERT_GE(fd, 0);
  const char garbage[] = "not a request";
  ASSERT_EQ(send(fd, garbage, sizeof(garbage), 0), static_cast<ssize_t>(sizeof(garbage)));
  SimI2cAnswerHead answer{};
  ASSERT_EQ(recv(fd, &answer, sizeof(answer), 0), static_cast<ssize_t>(sizeof(answer)));
  EXPECT_EQ(answer.magic, kSimI2cMagic);
  EXPECT_EQ(answer.error, EINVAL);
  // The same connection carries the next transfer.
  uint8_t status = 0;
  BoardI2cMsg m{0x30, kBoardI2cRead, 1, &status};
  EXPECT_EQ(BoardI2cTransfer(fd, &m, 1), 1);
  EXPECT_EQ(status, 0x40);
  BoardI2cClose(fd);
  EXPECT_EQ(Transfer("/dev/i2c-2", {{0x30, kBoardI2cRead, 1, &status}}), 1);
  BoardI2cClose(idle);
}

TEST(BoardI2cHost, RefusedWithoutBoardRoot) {
  BoardSetRootForTest("");
  ::testing::internal::CaptureStdout();
  errno = 0;
  EXPECT_EQ(BoardI2cOpen("/dev/i2c-2"), -1);
  EXPECT_EQ(errno, EPERM);
  uint8_t b = 0;
  BoardI2cMsg m{0x30, kBoardI2cRead, 1, &b};
  EXPECT_EQ(BoardI2cTransfer(0, &m, 1), -1);
  EXPECT_EQ(errno, EPERM);
  std::string text = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("BoardI2cOpen: refused to use an I2C bus on a development machine without a board root"),
            std::string::npos)
      << text;
}

}  // namespace

// Listening sockets: published loopback ports under a board root, loopback
// without one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "board/board_net.h"
#include "sim/temp_root.h"

namespace {

// Asks the kernel which address and port a socket is bound to, which is how the tests learn a port
// they did not choose.
struct sockaddr_in LocalAddress(int fd) {
  struct sockaddr_in sa;
  socklen_t len = sizeof sa;
  memset(&sa, 0, sizeof sa);
  getsockname(fd, reinterpret_cast<struct sockaddr*>(&sa), &len);
  return sa;
}

// True when a TCP connect to the loopback port succeeds. No accept is needed, since the kernel
// completes the handshake for a listening socket by itself.
bool Connects(int host_port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(uint16_t(host_port));
  bool ok = connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}

class BoardNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    BoardSetRootForTest(root_.path());
  }
  void TearDown() override { BoardSetRootForTest(""); }
  sim::TempRoot root_;
};

// Board port 80 is served from some loopback port. BoardNetTcpAddress, the text in /sim/net/tcp/80
// and the socket's own address must all name the same one.
TEST_F(BoardNetTest, UnderARootThePortIsPublishedOnLoopback) {
  int fd = BoardListenTcp("wlan0", 80, 4);
  ASSERT_GE(fd, 0);
  struct sockaddr_in sa = LocalAddress(fd);
  EXPECT_EQ(ntohl(sa.sin_addr.s_addr), INADDR_LOOPBACK);
  std::string address;
  ASSERT_EQ(BoardNetTcpAddress(80, &address), 1);
  EXPECT_EQ(address, "127.0.0.1:" + std::to_string(ntohs(sa.sin_port)));
  std::string line;
  EXPECT_EQ(BoardReadLine("/sim/net/tcp/80", &line), 1);
  EXPECT_EQ(line, address);
  EXPECT_TRUE(Connects(ntohs(sa.sin_port)));

  // One listener per board port; another port is free.
  errno = 0;
  EXPECT_EQ(BoardListenTcp("wlan0", 80, 4), -1);
  EXPECT_EQ(errno, EADDRINUSE);
  int other = BoardListenTcp("", 554, 4);
  EXPECT_GE(other, 0);

  // Closing takes back the entry of port 80 only; 554 stays published, and 80 can be listened on
  // again at once.
  EXPECT_EQ(BoardCloseListen(fd, 80), 1);
  EXPECT_EQ(BoardNetTcpAddress(80, &address), 0);
  EXPECT_EQ(BoardNetTcpAddress(554, &address), 1);
  int again = BoardListenTcp("wlan0", 80, 4);
  EXPECT_GE(again, 0);
  EXPECT_EQ(BoardCloseListen(again, 80), 1);
  EXPECT_EQ(BoardCloseListen(other, 554), 1);
  EXPECT_EQ(BoardCloseListen(-1, 80), -1);
}

TEST_F(BoardNetTest, PortOfADeadListenerCanBeTakenAgain) {
  // A listener that died left its file (not its lock) behind.
  ASSERT_EQ(BoardMkdirs("/sim/net/tcp"), 1);
  ASSERT_EQ(BoardWriteText("/sim/net/tcp/80", "127.0.0.1:1\n", O_WRONLY | O_CREAT), 1);
  int fd = BoardListenTcp("", 80, 4);
  ASSERT_GE(fd, 0);
  std::string address;
  ASSERT_EQ(BoardNetTcpAddress(80, &address), 1);
  // The stale entry must be replaced by the address of the new listener, not returned as it was.
  EXPECT_NE(address, "127.0.0.1:1");
  BoardCloseListen(fd, 80);
}

TEST_F(BoardNetTest, BadPortsAreRefused) {
  // The values just outside the valid range 1 to 65535 on both sides, plus a negative one.
  for (int port : {0, -1, 65536}) {
    errno = 0;
    EXPECT_EQ(BoardListenTcp("", port, 4), -1) << port;
    EXPECT_EQ(errno, EINVAL) << port;
  }
}

TEST(BoardNetNoRootTest, WithoutARootOnlyLoopbackListens) {
  BoardSetRootForTest("");
  // A port that is free now.
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0 from the memset, so the kernel picks a free port; the probe is closed
  // before BoardListenTcp takes that number.
  ASSERT_EQ(bind(probe, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa), 0);
  int port = ntohs(LocalAddress(probe).sin_port);
  close(probe);

  int fd = BoardListenTcp("", port, 4);
  ASSERT_GE(fd, 0);
  struct sockaddr_in got = LocalAddress(fd);
  EXPECT_EQ(ntohl(got.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(got.sin_port), port);
  std::string address;
  // Without a root the listener uses the requested port itself, and there is no published address
  // to look up.
  EXPECT_EQ(BoardNetTcpAddress(port, &address), 0);
  EXPECT_EQ(BoardCloseListen(fd, port), 1);
}

}  // namespace

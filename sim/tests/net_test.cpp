// The board's published ports: `net` lists them, power-off clears them.
#include <unistd.h>

#include "board/board_net.h"
#include "sim_fixture.h"

namespace {

using simtest::Power;
using simtest::SimBoardTest;

// Checks that a port opened with BoardListenTcp appears in the `net` status with its address, and
// that the power-off of a reset makes the lookup return 0 and removes /sim/net.
TEST_F(SimBoardTest, NetListsThePublishedPortsUntilPowerOff) {
  Start();
  ASSERT_TRUE(Next(Power("power on")));
  EXPECT_EQ(b().Execute("net").Text(), "{\"ok\":true,\"status\":{\"tcp\":{}}}");
  int fd = BoardListenTcp("", 80, 4);
  ASSERT_GE(fd, 0);
  std::string address;
  ASSERT_EQ(BoardNetTcpAddress(80, &address), 1);
  EXPECT_EQ(b().Execute("net").Text(), "{\"ok\":true,\"status\":{\"tcp\":{\"80\":\"" + address + "\"}}}");
  // `net` takes no argument, so a port after it is refused.
  EXPECT_FALSE(b().Execute("net 80"));

  ASSERT_TRUE(b().Reset("test"));
  ASSERT_TRUE(Next(Power("power off")));
  EXPECT_EQ(BoardNetTcpAddress(80, &address), 0);
  EXPECT_EQ(access(b().Host("/sim/net").c_str(), F_OK), -1);
  BoardCloseListen(fd, 80);
}

}  // namespace

// For tests that run a driver's own threads against the simulator of a board
// in the test's own process: the board (with the stand-in program), its root
// in use, the controller's private queue; `Ctl` sends a control command.
// A derived fixture's members (the driver) end before the board.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "libcomponent/libcomponent.h"
#include "sim/board.h"

namespace drvtest {

class LiveBoardTest : public ::testing::Test {
 protected:
  LiveBoardTest() : board_(Options()) {
    BoardSetRootForTest(board_.root());
    SystemMessageInit(43214321, "RoadCtl");
  }
  ~LiveBoardTest() override {
    SystemMessageRemove();
    BoardSetRootForTest("");
  }
  static sim::BoardOptions Options() {
    sim::BoardOptions o;
    o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
    return o;
  }
  void Ctl(const std::string& line) { ASSERT_TRUE(board_.Execute(line).ok) << line; }

  sim::Board board_;
};

}  // namespace drvtest

// A simulator in the test process on a fresh root, with the board layer of
// the test pointed at it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "sim/board.h"

namespace simtest {

// Short model times, so that power tests take a second or two.
inline sim::BoardOptions QuickOptions() {
  sim::BoardOptions o;
  o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
  o.config.bootgrace_s = 10;
  o.config.bootdelay_s = 0.2;
  o.config.supercap_s = 0.5;
  return o;
}

inline std::function<bool(const sim::Event&)> Power(const char* what) {
  return [what](const sim::Event& e) { return e.Is("power", what); };
}

class SimBoardTest : public ::testing::Test {
 protected:
  void Start(sim::BoardOptions o = QuickOptions()) {
    board_ = std::make_unique<sim::Board>(std::move(o));
    ASSERT_TRUE(board_->ok()) << board_->error();
    BoardSetRootForTest(board_->root());
  }
  void TearDown() override {
    board_.reset();
    BoardSetRootForTest("");
  }
  sim::Board& b() { return *board_; }
  // Waits for the next event (after the last one waited for) that matches.
  bool Next(const std::function<bool(const sim::Event&)>& pred, int ms = 5000, sim::Event* found = nullptr) {
    return board_->WaitEvent(pred, ms, &cursor_, found);
  }
  void Skip() { cursor_ = board_->EventCount(); }
  // The first line of a board file, or "<missing>".
  std::string Read(const std::string& board_path) {
    std::string line;
    return BoardReadLine(board_path, &line) < 0 ? "<missing>" : line;
  }
  // Polls until the board file's first line is text.
  bool ReadsSoon(const std::string& board_path, const std::string& text, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 10) {
      if (Read(board_path) == text) return true;
      usleep(10000);
    }
    return Read(board_path) == text;
  }

  std::unique_ptr<sim::Board> board_;
  size_t cursor_ = 0;
};

}  // namespace simtest

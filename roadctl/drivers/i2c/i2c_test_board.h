// For the tests of CI2C and of the drivers of the chips on the I2C buses: a
// simulated board in the test's own process (its buses and chips), used as
// the board root, with the board's time zone.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "sim/board.h"

namespace drvtest {

class I2cBoardTest : public ::testing::Test {
 protected:
  I2cBoardTest() {
    setenv("TZ", "UTC0", 1);
    tzset();
    sim::BoardOptions o;
    o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
    o.config.bootgrace_s = 600;
    board_ = std::make_unique<sim::Board>(o);
    EXPECT_TRUE(board_->ok()) << board_->error();
    BoardSetRootForTest(board_->root());
  }
  ~I2cBoardTest() override {
    board_.reset();
    BoardSetRootForTest("");
  }

  sim::Board& b() { return *board_; }

  // A control command that must be taken.
  void Sim(const std::string& line) {
    sim::Reply r = board_->Execute(line);
    ASSERT_TRUE(r.ok) << line << ": " << r.error;
  }
  // The data of a command's answer ("" for none).
  std::string Answer(const std::string& line) { return board_->Execute(line).data; }

  // The value of the first member key in a JSON text: a string without its
  // quotes, anything else as written; "" when missing.
  static std::string Member(const std::string& json, const std::string& key) {
    std::string tag = "\"" + key + "\":";
    size_t at = json.find(tag);
    if (at == std::string::npos) return "";
    at += tag.size();
    if (json[at] == '"') {
      size_t end = json.find('"', at + 1);
      return json.substr(at + 1, end - at - 1);
    }
    size_t end = json.find_first_of(",}", at);
    return json.substr(at, end - at);
  }
  // A member of bus N's part of the `i2c` answer.
  std::string Bus(int bus, const std::string& key) {
    std::string all = Answer("i2c");
    size_t at = all.find("\"" + std::to_string(bus) + "\":{");
    return at == std::string::npos ? "" : Member(all.substr(at), key);
  }

  // The "i2c" events from *mark on (moved past them): "what msgs" each.
  std::vector<std::string> I2cEvents(size_t* mark) {
    std::vector<std::string> out;
    std::vector<sim::Event> all = board_->Events();
    for (const sim::Event& e : all) {
      if (e.index < *mark || e.src != "i2c") continue;
      std::string text = e.Str("what");
      if (e.Has("msgs")) text += " " + e.Str("msgs");
      if (e.Has("error")) text += " " + e.Str("error");
      out.push_back(text);
    }
    *mark = board_->EventCount();
    return out;
  }

 private:
  std::unique_ptr<sim::Board> board_;
};

}  // namespace drvtest

// The roadplay program on a fresh board root, with the test as the GUI: it
// makes the queues, starts the program from the root's "/mnt/blackbox/bin"
// with its output in a file, sends requests and reads the answers.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "common/records_player.h"
#include "sim/temp_root.h"

struct ProgramAnswer {
  int id = 0;
  ROADPLAY_INFO info{};
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts roadplay with args: its pid.
  pid_t Start(const std::vector<std::string>& args);
  // Its exit status within timeout_ms (128 + signal), or -1 (then it is killed).
  int WaitExit(int timeout_ms = 20000);
  // What it printed so far.
  std::string Output() const;
  bool WaitOutput(const std::string& text, int timeout_ms = 20000) const;
  // The next answer of that id on queue 2000 within timeout_ms (others
  // before it are kept in seen_); false when none came.
  bool WaitAnswer(int id, ProgramAnswer* out, int timeout_ms = 20000);
  void Send(int id);
  void SendInt(int id, int32_t value);
  void SendBytes(int id, const void* data, int size);

  sim::TempRoot root_;
  pid_t pid_ = -1;
  std::string out_file_;
  std::vector<ProgramAnswer> seen_;
};

// Text positions: each of parts found after the one before it.
bool InOrder(const std::string& text, const std::vector<std::string>& parts, std::string* missing);

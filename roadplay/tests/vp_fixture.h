// The wrapper's tests: a fresh board root with its shared queue, the fake
// library reset, the log captured at level 4 and the wrapper started.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/ipc_message.h"
#include "pvxplayer_fake.h"
#include "roadplay/player_vp.h"
#include "test_support.h"

class VpTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the wrapper logged since the start (or the last Take), and forgets it.
  std::string Take();
  // The records of every call of that name, in order.
  template <class T>
  std::vector<T> Records(const std::string& name) {
    std::vector<T> out;
    for (const pvxfake::Call& c : pvxfake::CallsNamed(name)) out.push_back(pvxfake::As<T>(c));
    return out;
  }
  // Every message waiting on queue 3000.
  std::vector<IPC_MESSAGE> Posts();

  // Starts the wrapper (SetUp does unless start_ is false).
  bool start_ = true;
  bool started_ = false;
  UseTempRoot root_;
  std::unique_ptr<CaptureStdout> out_;
  // The test framework's own lines go to the real standard output, past the
  // capture of the wrapper's.
  FILE* test_out_ = nullptr;
  FILE* saved_stdout_ = nullptr;
};

// The wrapper's lines of log, without the other libraries'.
std::string VpLines(const std::string& log);
// Occurrences of text in log.
int Count(const std::string& log, const std::string& text);

/*
 * Surrounds each wrapper test with a fresh queue, a reset fake library and a captured log. SetUp
 * points stdout at a copy of the real output before the capture begins, then starts the wrapper if
 * start_ is set. TearDown undoes this, stopping the wrapper first.
 */
#include "vp_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include "libcomponent/libcomponent.h"

void VpTest::SetUp() {
  setenv("BB_DEBUG_PLAYER_VP", "4", 1);
  ASSERT_GT(IPCMessageInit(1, "vp-test"), 0);
  pvxfake::Reset();
  // Pushes out buffered text now, so it cannot end up in the capture.
  fflush(stdout);
  test_out_ = fdopen(dup(STDOUT_FILENO), "w");
  ASSERT_NE(test_out_, nullptr);
  saved_stdout_ = stdout;
  stdout = test_out_;
  out_ = std::make_unique<CaptureStdout>();
  if (start_) {
    ASSERT_EQ(PLAYER_VP_Init(), 1);
    started_ = true;
    // Drops the start-up log, so a test sees only its own lines.
    Take();
  }
}

void VpTest::TearDown() {
  if (started_) PLAYER_VP_DeInit();
  out_.reset();
  pvxfake::Reset();
  IPCMessageRemove();
  if (test_out_) {
    fflush(test_out_);
    // Restored before the close, so stdout never names a closed stream.
    stdout = saved_stdout_;
    fclose(test_out_);
    test_out_ = nullptr;
  }
}

std::string VpTest::Take() {
  std::string text = out_->Take();
  out_ = std::make_unique<CaptureStdout>();
  return text;
}

std::vector<IPC_MESSAGE> VpTest::Posts() {
  std::vector<IPC_MESSAGE> out;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, IPC_MSG_TYPE_ROADPLAY, 1) > 0) out.push_back(m);
  return out;
}

std::string VpLines(const std::string& log) {
  std::string out;
  size_t at = 0;
  // The tag is 12 characters long; a last line without a newline is left out.
  for (size_t nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1)
    if (log.compare(at, 12, "[PLAYER VP] ") == 0) out += log.substr(at, nl + 1 - at);
  return out;
}

int Count(const std::string& log, const std::string& text) {
  int n = 0;
  // Matches do not overlap: "aa" counts twice in "aaaa". text must not be empty, or the search
  // would not advance.
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
  return n;
}

// Output for fatal-signal handlers: async-signal-safe calls only.
//
// A SignalLine collects text and numbers in a fixed buffer and writes it with
// one write(2) to standard output, so that the lines of other threads never
// land inside it. Text past the buffer is dropped.
#pragma once

#include <cstddef>

namespace bb {

// Writes all of text to standard output, going on after EINTR.
void SignalWrite(const char* text, size_t length);
void SignalWrite(const char* text);

class SignalLine {
 public:
  SignalLine& Add(const char* text);
  SignalLine& Add(int value);  // decimal
  void Write() const { SignalWrite(buf_, used_); }

 private:
  char buf_[256];
  size_t used_ = 0;
};

// "SIGINT", "SIGTERM", "SIGSEGV", ... for the signals the programs catch;
// null for another.
const char* SignalName(int sig);

}  // namespace bb

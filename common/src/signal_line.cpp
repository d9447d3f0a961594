/*
 * Builds and writes short lines with plain memory work and write(2), without allocation, locks or
 * stdio, so that it can run inside a signal handler. Add appends to the buffer and returns the
 * line for chaining; nothing is output until Write.
 */
#include "common/signal_line.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bb {

void SignalWrite(const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void SignalWrite(const char* text) { SignalWrite(text, strlen(text)); }

SignalLine& SignalLine::Add(const char* text) {
  if (!text) return *this;
  while (*text && used_ < sizeof(buf_)) buf_[used_++] = *text++;
  return *this;
}

SignalLine& SignalLine::Add(int value) {
  char digits[16];
  int i = sizeof(digits) - 1;
  digits[i] = '\0';
  // Negating in unsigned arithmetic gives INT_MIN its magnitude 2147483648, which an int cannot
  // hold.
  unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  // Digits are filled from the right; the do-while makes 0 print as one digit.
  do {
    digits[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && i > 1);
  if (value < 0) digits[--i] = '-';
  return Add(digits + i);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGKILL: return "SIGKILL";
    case SIGSEGV: return "SIGSEGV";
    case SIGTERM: return "SIGTERM";
    default: return nullptr;
  }
}

}  // namespace bb

#include "common/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bb {

int ReadDebugLevel(const char* env_name) {
  const char* text = env_name ? getenv(env_name) : nullptr;
  if (!text || !*text) return 0;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno != 0 || end == text || v < INT_MIN / 2 || v > INT_MAX / 2) return 0;
  return static_cast<int>(v);
}

int LogModule::Level() const {
  int v = level_.load(std::memory_order_relaxed);
  if (v == kUnread) {
    v = ReadDebugLevel(env_name_);
    level_.store(v, std::memory_order_relaxed);
  }
  return v;
}

int LogModule::Format(char* out, size_t size, const char* fmt, va_list ap) const {
  if (!out || size == 0) return 0;
  // The line, newline included, holds at most max_line bytes (and size - 1).
  size_t cap = size - 1;
  if (max_line_ > 0 && static_cast<size_t>(max_line_) < cap) cap = static_cast<size_t>(max_line_);
  out[0] = '\0';
  if (cap == 0) return 0;
  size_t want = 0;
  int n = snprintf(out, cap + 1, "%s", prefix_ ? prefix_ : "");
  if (n > 0) want = static_cast<size_t>(n);
  if (want < cap && fmt) {
    int m = vsnprintf(out + want, cap + 1 - want, fmt, ap);
    if (m > 0) want += static_cast<size_t>(m);
  }
  size_t len = want < cap ? want : cap;
  // One call, one line: a line always ends with its newline, also when cut.
  if (len == 0 || want > cap || out[len - 1] != '\n') {
    if (len == cap) --len;
    out[len++] = '\n';
  }
  out[len] = '\0';
  return static_cast<int>(len);
}

void LogModule::VPrint(int level, const char* fmt, va_list ap) const {
  if (!Enabled(level)) return;
  // Each call builds its own line, so lines of different threads never share
  // a buffer, and writes it with one write(2).
  std::vector<char> line(static_cast<size_t>(max_line_ > 1 ? max_line_ : 2) + 1);
  int len = Format(line.data(), line.size(), fmt, ap);
  const char* p = line.data();
  while (len > 0) {
    ssize_t w = write(STDOUT_FILENO, p, static_cast<size_t>(len));
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    len -= static_cast<int>(w);
  }
}

void LogModule::Print(int level, const char* fmt, ...) const {
  if (!Enabled(level)) return;
  va_list ap;
  va_start(ap, fmt);
  VPrint(level, fmt, ap);
  va_end(ap);
}

}  // namespace bb

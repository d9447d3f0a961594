/*
 * Formats driver debug lines in a stack buffer and sends them straight to stdout, bypassing stdio.
 * Both DrvDebug overloads end in WriteLine; the one with a level returns before formatting when
 * the level is too high.
 */
#include "libcomponent/driver_base.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr int kLine = 1024;

// One line, ending in a newline, written at once so lines of threads never mix.
void WriteLine(const char* fmt, va_list ap) {
  char line[kLine];
  int n = vsnprintf(line, sizeof(line) - 1, fmt, ap);
  if (n < 0) return;
  // vsnprintf returns the length it wanted, not what it stored, so the stored text is measured. At
  // most 1022 characters fit, which leaves room for the newline.
  size_t len = strnlen(line, sizeof(line) - 1);
  if (len == 0 || line[len - 1] != '\n') line[len++] = '\n';
  size_t done = 0;
  while (done < len) {
    ssize_t w = write(STDOUT_FILENO, line + done, len - done);
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

}  // namespace

CDriverBase::CDriverBase() {
  pthread_mutex_init(&mutex, nullptr);
  pthread_cond_init(&cond, nullptr);
}

CDriverBase::~CDriverBase() {
  pthread_cond_destroy(&cond);
  pthread_mutex_destroy(&mutex);
}

void CDriverBase::DrvDebug(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  WriteLine(fmt, ap);
  va_end(ap);
}

void CDriverBase::DrvDebug(int level, const char* fmt, ...) {
  if (level > debugLevel) return;
  va_list ap;
  va_start(ap, fmt);
  WriteLine(fmt, ap);
  va_end(ap);
}

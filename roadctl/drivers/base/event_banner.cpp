/*
 * Formats the event text into a 512-byte buffer, where a longer text is cut, and logs it between
 * two dashed lines through the given driver.
 */
#include "drivers/base/event_banner.h"

#include <stdarg.h>
#include <stdio.h>

#include "libcomponent/driver_base.h"

namespace {
constexpr char kDashes[] = "\033[1;31m----------------------------------------\033[0m\n";
}

void DrvEventBanner(CDriverBase* driver, const char* fmt, ...) {
  if (!driver) return;
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  driver->DrvDebug(-1, kDashes);
  driver->DrvDebug(-1, "\033[1;31m%s\033[0m\n", text);
  driver->DrvDebug(-1, kDashes);
}

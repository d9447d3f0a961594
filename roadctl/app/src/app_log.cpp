/*
 * Formats the controller's log lines and its plain console output. Levelled messages, and the
 * calls that reload, read or set the level, all go through one shared log module, while plain
 * output goes straight to stdout.
 */
#include <cstdarg>
#include <cstdio>

#include "app_internal.h"

#include "common/log.h"
#include "roadctl/app.h"
#include "roadctl/posts/app_log_module.h"

void AppDebug(int level, const char* format, ...) {
  // Checked first, so a disabled level costs no formatting.
  if (!AppLogModule().Enabled(level)) return;
  va_list ap;
  va_start(ap, format);
  AppLogModule().VPrint(level, format, ap);
  va_end(ap);
}

void AppDebugReload() { AppLogModule().Reload(); }

int AppDebugLevel() { return AppLogModule().Level(); }

void AppDebugSetLevel(int level) { AppLogModule().SetLevel(level); }

void AppPrint(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(stdout, format, ap);
  va_end(ap);
  fflush(stdout);
}

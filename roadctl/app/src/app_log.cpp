#include <cstdarg>
#include <cstdio>

#include "app_internal.h"

#include "common/log.h"
#include "roadctl/app.h"

namespace {

constexpr bb::LogModule kAppLog{"[APP] ", "BB_DEBUG_APP"};

}  // namespace

void AppDebug(int level, const char* format, ...) {
  if (!kAppLog.Enabled(level)) return;
  va_list ap;
  va_start(ap, format);
  kAppLog.VPrint(level, format, ap);
  va_end(ap);
}

void AppDebugReload() { kAppLog.Reload(); }

int AppDebugLevel() { return kAppLog.Level(); }

void AppDebugSetLevel(int level) { kAppLog.SetLevel(level); }

void AppPrint(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(stdout, format, ap);
  va_end(ap);
  fflush(stdout);
}

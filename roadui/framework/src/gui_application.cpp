// The application base: its buffers, the derived constructors' common steps
// and the two AppDebug forms.
#include "roadui/gui_application.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "libcomponent/libcomponent.h"

namespace {

// "[name] " and the text, cut at kAppDebugSize, in one write.
void Emit(const char* name, const char* format, va_list ap) {
  char line[kAppDebugSize];
  int n = 0;
  // snprintf returns the length the whole prefix needed, even when it was cut. A name too long for
  // the line therefore gives an n past its end, and the test before vsnprintf keeps sizeof(line) -
  // n from wrapping round.
  if (name) n = snprintf(line, sizeof(line), "[%s] ", name);
  if (n < 0) n = 0;
  if (n < static_cast<int>(sizeof(line))) vsnprintf(line + n, sizeof(line) - n, format, ap);
  size_t len = strnlen(line, sizeof(line) - 1);
  // Text still buffered in stdio goes out first, or this direct write would overtake earlier
  // printf output.
  fflush(stdout);
  ssize_t w = write(STDOUT_FILENO, line, len);
  (void)w;
}

}  // namespace

CApplicationBase::CApplicationBase() { debugBuffer = static_cast<char*>(bbMemAlloc(kAppDebugSize)); }

CApplicationBase::~CApplicationBase() {
  bbMemFree(debugBuffer);
  debugBuffer = nullptr;
}

void CApplicationBase::Construct(int appId, const char* appName, const char* envName, SDL_Surface* s,
                                 TTF_Font** f) {
  // The level and the name must be set before the AppDebug call below, which filters by one and
  // prints the other.
  debugLevel = bb::ReadDebugLevel(envName);
  name = static_cast<char*>(bbMemAlloc(kAppNameSize));
  snprintf(name, kAppNameSize, "%s", appName ? appName : "");
  id = appId;
  AppDebug(0, "%s, ID:%d, Dbg:%d\n", name, id, debugLevel);
  exited = 1;
  surface = s;
  fonts = f;
}

void CApplicationBase::Destruct() {
  // A null name marks the object as already destructed, so a second call does nothing.
  if (!name) return;
  bbMemFree(name);
  name = nullptr;
}

void CApplicationBase::AppDebug(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  Emit(name, format, ap);
  va_end(ap);
}

void CApplicationBase::AppDebug(int level, const char* format, ...) {
  // Lower levels matter more: with debugLevel 0, lines at -1 and 0 print and a line at 3 is
  // dropped.
  if (!debugBuffer || level > debugLevel) return;
  va_list ap;
  va_start(ap, format);
  Emit(name, format, ap);
  va_end(ap);
}

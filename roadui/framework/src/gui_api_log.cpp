/*
 * Formats the drawing layer's messages and passes them to the log modules at level -1, with the
 * prefix or without it. The null-surface and rectangle reports are fixed formats built on the
 * prefixed form, so their wording stays the same for every operation.
 */
#include "gui_api_log.h"

#include <cstdarg>

#include "common/log.h"

namespace {

// No variable: every line prints.
constexpr bb::LogModule kGuiApiLog{"[GuiApi] ", nullptr};
constexpr bb::LogModule kGuiApiPlain{"", nullptr};

}  // namespace

void GuiApiPrint(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  kGuiApiLog.VPrint(-1, format, ap);
  va_end(ap);
}

void GuiApiPlain(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  kGuiApiPlain.VPrint(-1, format, ap);
  va_end(ap);
}

void GuiApiNullSurface(const char* operation) { GuiApiPrint("%s - Null surface\n", operation); }

void GuiApiRectError(const char* operation, int x, int y, int w, int h) {
  GuiApiPrint("%s - Rect error. x:%d,y:%d,w:%d,h:%d\n", operation, x, y, w, h);
}

// grabencode's bus handler.
#include "grabencode_bus.h"

#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"

// Traces the pipe's errors and ignores codes of zero or more. Encoder errors get one of three
// fixed texts chosen by their detail; other categories are traced with their raw values.
int test_pvx_handler(pvx_pipe*, void*, uint32_t param, const char* text, int32_t code, const char* str) {
  if (code >= 0) return 0;
  const char* module = grab_tool.module;
  const char* source = grab_tool.source;
  if (PVX_ERROR_CATEGORY(code) == PVX_CAT_ENCODER) {
    int detail = PVX_ERROR_DETAIL(code);
    const char* what = detail == PVX_ENCODER_API_ERROR      ? "encoder api error.\n"
                       : detail == PVX_ENCODER_BUFFER_ERROR ? "buffer error.\n"
                                                            : "encoder error.\n";
    JNX_Trace(module, 0, source, "test_pvx_handler", "%s", what);
    return 0;
  }
  // Null strings are replaced because "%s" must not be given a null pointer.
  JNX_Trace(module, 0, source, "test_pvx_handler", "Unknown category [%s] code:%d str:%s (param:%X)\n",
            text ? text : "", code, str ? str : "", param);
  return 0;
}

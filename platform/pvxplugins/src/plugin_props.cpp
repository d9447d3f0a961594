/*
 * Reads properties into C++ types and posts messages, leaving the target untouched when a key is
 * absent so that callers keep their defaults.
 */
#include "plugin_props.h"

#include <cstdarg>
#include <cstdio>

#include "doruvizizi/doruvizizi.h"

namespace pvxplug {

bool ReadNumber(const pvx_structure* s, const char* key, int64_t* value) {
  int32_t i = 0;
  uint32_t u = 0;
  if (pvx_structure_getvar1(PVX_TYPE_INT, s, key, sizeof i, &i) == 0) {
    *value = i;
    return true;
  }
  // Tried second and widened from unsigned, so a counter of 3000000000 stays positive.
  if (pvx_structure_getvar1(PVX_TYPE_COUNTER, s, key, sizeof u, &u) == 0) {
    *value = u;
    return true;
  }
  return false;
}

bool ReadText(const pvx_structure* s, const char* key, std::string* value) {
  const char* text = pvx_structure_get_string(s, key);
  if (!text) return false;
  *value = text;
  return true;
}

void Post(void* instance, const char* module, uint32_t param, int32_t code, const char* fmt, ...) {
  // Longer texts are cut to 511 characters; trace and bus message get the same cut text.
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  const char* name = pvx_plugin_get_name(static_cast<pvx_plugin_base*>(instance)->plugin);
  JNX_Trace(module, code < 0 ? 0 : 1, module, name ? name : "?", "%s\n", text);
  pvx_plugin_post(instance, param, code, text);
}

}  // namespace pvxplug

// Reading the properties of the plug-ins: numbers given as integer or
// counter, texts, and the posting of bus messages with a formatted text.
#pragma once

#include <cstdint>
#include <string>

#include "libpvxcore/libpvxcore.h"

namespace pvxplug {

// The number under key (integer or counter) into *value; false when absent.
bool ReadNumber(const pvx_structure* s, const char* key, int64_t* value);
// The text under key into *value; false when absent.
bool ReadText(const pvx_structure* s, const char* key, std::string* value);

// Posts code with a text built like printf, and traces it under module.
void Post(void* instance, const char* module, uint32_t param, int32_t code, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace pvxplug

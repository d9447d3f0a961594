#include "common/decimal.h"

#include <cerrno>
#include <cstdlib>

namespace bb {

bool ParseDecimalRange(const std::string& text, long long lo, long long hi, long long* out) {
  if (text.empty()) return false;
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(start, &end, 10);
  // A NUL inside the text is a stray character too.
  if (errno != 0 || end == start || static_cast<size_t>(end - start) != text.size()) return false;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace bb

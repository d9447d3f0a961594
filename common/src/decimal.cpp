/*
 * Reads decimal text: one whole integer within given bounds, or a dotted group of small numbers.
 * Both parsers succeed only when the text is used up to its end.
 */
#include "common/decimal.h"

#include <cerrno>
#include <cstdlib>

namespace bb {

bool ParseDecimalRange(const std::string& text, long long lo, long long hi, long long* out) {
  if (text.empty()) return false;
  const char* start = text.c_str();
  char* end = nullptr;
  // strtoll signals overflow through errno and does not reset it, so a leftover value would refuse
  // a good number.
  errno = 0;
  long long v = strtoll(start, &end, 10);
  // A NUL inside the text is a stray character too.
  if (errno != 0 || end == start || static_cast<size_t>(end - start) != text.size()) return false;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseDotted(const std::string& text, unsigned parts, unsigned* values) {
  unsigned n = 0;
  size_t i = 0;
  while (n < parts) {
    size_t start = i;
    // A part takes at most three digits, so in "0001.2.3.4" the fourth digit stands where a dot is
    // due.
    unsigned v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) v = v * 10 + unsigned(text[i++] - '0');
    if (i == start || v > 255) return false;
    if (values) values[n] = v;
    ++n;
    if (n < parts) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  return i == text.size();
}

}  // namespace bb

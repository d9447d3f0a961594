// Decimal numbers from texts (settings values, command arguments, board
// files): the whole text is one number, or it is refused.
#pragma once

#include <limits>
#include <string>
#include <type_traits>

namespace bb {

namespace decimal_detail {
template <typename T>
struct Same {
  using type = T;
};
}  // namespace decimal_detail

// Blanks before the number and a sign are allowed, as strtoll takes them;
// nothing may follow the digits. true with *out set when the number lies in
// [lo, hi]; false (and *out untouched) for an empty text, a stray character,
// an overflow or a number outside the range.
bool ParseDecimalRange(const std::string& text, long long lo, long long hi, long long* out);

template <typename T>
bool ParseDecimal(const std::string& text, typename decimal_detail::Same<T>::type lo,
                  typename decimal_detail::Same<T>::type hi, T* out) {
  static_assert(std::is_integral<T>::value && std::is_signed<T>::value, "a signed integer type");
  long long v = 0;
  if (!ParseDecimalRange(text, lo, hi, &v)) return false;
  *out = static_cast<T>(v);
  return true;
}

// The same within the range of T.
template <typename T>
bool ParseDecimal(const std::string& text, T* out) {
  return ParseDecimal<T>(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), out);
}

// Exactly `parts` numbers 0-255 of at most three digits, joined by dots
// ("192.168.1" for 3, an IPv4 address for 4); the numbers go to values when
// given.
bool ParseDotted(const std::string& text, unsigned parts, unsigned* values = nullptr);

}  // namespace bb

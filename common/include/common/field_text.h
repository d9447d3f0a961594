// Fixed-width text fields of the wire records: a text may fill its field
// without a NUL, so it is always read bounded by the field's width.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// The text of a field, up to its first NUL or its width.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Zero-fills the field and copies at most N - 1 characters, so a NUL follows.
template <size_t N>
void SetFieldText(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  if (text) std::memcpy(field, text, strnlen(text, N - 1));
}

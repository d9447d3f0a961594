// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#include <cstdint>
#include <cstdlib>

#include "libjnxhttp/libjnxhttp.h"

// Encodes the input in one pass into a malloc'd buffer, three bytes to four characters, and pads a
// last group of one or two bytes.
char* b64_encode(const void* data, size_t size, size_t* length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (!data && size > 0) return nullptr;
  // Keeps the length computed below, with its NUL, from overflowing size_t.
  if (size > SIZE_MAX / 4 * 3 - 3) return nullptr;
  // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
  size_t out_len = (size + 2) / 3 * 4;
  char* out = static_cast<char*>(malloc(out_len + 1));
  if (!out) return nullptr;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  size_t o = 0, i = 0;
  for (; i + 3 <= size; i += 3) {
    uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  if (i < size) {
    uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < size ? uint32_t(in[i + 1]) << 8 : 0);
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    // One byte left over ends in "==", two end in a single "=".
    out[o++] = i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  out[o] = '\0';
  if (length) *length = o;
  return out;
}

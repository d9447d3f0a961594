/*
 * Finds the part between two marks with strrchr and strchr and checks that it fits before copying;
 * "/a.b/c.txt" with '/' and '.' gives "c".
 */
#include <cstring>

#include "doruvizizi/doruvizizi.h"

int JNX_strtrim(const char* text, char from, char to, char* out, int size) {
  if (!out || size <= 0) return -1;
  out[0] = '\0';
  if (!text) return -1;
  const char* start = strrchr(text, from);
  if (!start) return -1;
  ++start;
  const char* end = strchr(start, to);
  if (!end || end == start || end - start > size - 1) return -1;
  size_t n = size_t(end - start);
  memcpy(out, start, n);
  out[n] = '\0';
  return int(n);
}

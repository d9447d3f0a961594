// Compile-time checks of wire layouts.
#pragma once

#include <cstddef>

// BB_AT(ROADREC_INFO, pip.front, 524): the field lies at that byte offset.
#define BB_AT(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type "." #field " lies at " #offset)
// BB_SIZE(ROADREC_INFO, 772): the record has that size.
#define BB_SIZE(type, size) static_assert(sizeof(type) == (size), #type " is " #size " bytes")

/*
 * Checks the keyed, typed structures that carry settings to plug-ins: values put under a key must
 * come back unchanged, and only under the same key and type. Tables of cases drive the put and get
 * calls, and refused calls must leave both the structure and the caller's output alone. String
 * handling and repeated keys follow, and a last test pins the size of the plug-in base.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "libpvxcore/libpvxcore.h"

namespace {

int Callback(void*, void*, pvx_buffer*) { return 0; }

// One row serves both directions: size is what the put passes and also how many bytes the get must
// return.
struct TypeCase {
  int type;
  const char* key;
  uint32_t size;
  const void* value;
};

TEST(PvxStructure, RoundTripOfEveryType) {
  // Above the largest int32_t, 2147483647, so the value uses the top bit of the word.
  uint32_t counter = 4000000000u;
  int32_t integer = -1440;
  uint8_t flag = 1;
  pvx_rect rect{10, 20, 800, 480};
  pvx_callback cb{reinterpret_cast<pvx_func>(&Callback), &counter};
  const TypeCase cases[] = {
      {PVX_TYPE_COUNTER, "buffers", 4, &counter}, {PVX_TYPE_INT, "height", 4, &integer},
      {PVX_TYPE_FLAG, "sync", 1, &flag},          {PVX_TYPE_RECT, "disprect", 16, &rect},
      {PVX_TYPE_CALLBACK, "data-callback", sizeof cb, &cb},
  };
  pvx_structure* s = pvx_structure_new("v4l2fmt");
  EXPECT_STREQ(pvx_structure_get_format(s), "v4l2fmt");
  for (const TypeCase& c : cases) EXPECT_EQ(pvx_structure_putvar1(c.type, s, c.key, c.size, c.value), 0) << c.key;
  // The 12 bytes are the 11 characters and the NUL.
  EXPECT_EQ(pvx_structure_putvar1(PVX_TYPE_STRING, s, "device", 12, "/dev/video0"), 0);
  EXPECT_EQ(pvx_structure_get_count(s), 6);
  for (const TypeCase& c : cases) {
    uint8_t out[32];
    // The fill marks untouched bytes. For the flag, one byte is written, so out[1] must still be
    // 0xEE; the buffer must stay larger than the largest type for this check to work.
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(pvx_structure_getvar1(c.type, s, c.key, sizeof out, out), 0) << c.key;
    EXPECT_EQ(memcmp(out, c.value, c.size), 0) << c.key;
    EXPECT_EQ(out[c.size], 0xEE) << c.key << ": nothing beyond the type's size";
  }
  char text[32];
  EXPECT_EQ(pvx_structure_getvar1(PVX_TYPE_STRING, s, "device", sizeof text, text), 0);
  EXPECT_STREQ(text, "/dev/video0");
  EXPECT_STREQ(pvx_structure_get_string(s, "device"), "/dev/video0");
  EXPECT_EQ(pvx_object_delete(s), 0);
}

TEST(PvxStructure, LookupNeedsThePresentKeyWithItsType) {
  pvx_structure* s = pvx_structure_new("encfmt");
  int32_t width = 1920;
  pvx_structure_putvar1(PVX_TYPE_INT, s, "width", 4, &width);
  struct Case {
    int type;
    const char* key;
    int result;
  } cases[] = {
      {PVX_TYPE_INT, "width", 0},      {PVX_TYPE_COUNTER, "width", -1}, {PVX_TYPE_STRING, "width", -1},
      {PVX_TYPE_INT, "height", -1},    {PVX_TYPE_INT, "Width", -1},     {99, "width", -1},
      {PVX_TYPE_INT, nullptr, -1},
  };
  for (const Case& c : cases) {
    // 77 is neither the stored value nor zero, so a miss that wrote or cleared the output would
    // show.
    int32_t out = 77;
    EXPECT_EQ(pvx_structure_getvar1(c.type, s, c.key, 4, &out), c.result) << c.type << " " << (c.key ? c.key : "");
    EXPECT_EQ(out, c.result == 0 ? 1920 : 77) << "untouched on a miss";
  }
  EXPECT_EQ(pvx_structure_getvar1(PVX_TYPE_INT, s, "width", 4, nullptr), 0) << "a plain presence check";
  // Two bytes cannot take a four-byte integer, and the get fails rather than cutting the value.
  int16_t small;
  EXPECT_EQ(pvx_structure_getvar1(PVX_TYPE_INT, s, "width", 2, &small), -1) << "no room";
  EXPECT_EQ(pvx_structure_getvar1(PVX_TYPE_INT, nullptr, "width", 4, &width), -1);
  EXPECT_EQ(pvx_structure_get_string(s, "width"), nullptr);
  pvx_object_delete(s);
}

TEST(PvxStructure, BadPutsAreRefused) {
  pvx_structure* s = pvx_structure_new(nullptr);
  EXPECT_STREQ(pvx_structure_get_format(s), "");
  int32_t v = 1;
  struct Case {
    int type;
    const char* key;
    uint32_t size;
    const void* value;
  } cases[] = {
      {PVX_TYPE_INT, "a", 8, &v}, {PVX_TYPE_INT, "a", 2, &v}, {PVX_TYPE_RECT, "r", 4, &v},
      {PVX_TYPE_FLAG, "f", 4, &v}, {5, "x", 4, &v},           {PVX_TYPE_INT, "", 4, &v},
      {PVX_TYPE_INT, nullptr, 4, &v}, {PVX_TYPE_INT, "a", 4, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(pvx_structure_putvar1(c.type, s, c.key, c.size, c.value), -1);
  EXPECT_EQ(pvx_structure_putvar1(PVX_TYPE_INT, nullptr, "a", 4, &v), -1);
  // Still zero, so no refused put left a half-made entry behind.
  EXPECT_EQ(pvx_structure_get_count(s), 0);
  EXPECT_EQ(pvx_structure_get_count(nullptr), -1);
  pvx_object_delete(s);
  EXPECT_EQ(pvx_structure_putvar1(PVX_TYPE_INT, s, "a", 4, &v), -1) << "a deleted structure";
  EXPECT_EQ(pvx_object_delete(s), -1);
}

TEST(PvxStructure, StringsAndRepeatedKeys) {
  pvx_structure* s = pvx_structure_new("filefmt");
  pvx_structure_putvar1(PVX_TYPE_STRING, s, "a", 3, "abcdef");  // size cuts
  pvx_structure_putvar1(PVX_TYPE_STRING, s, "b", 0, "whole");   // 0: up to the NUL
  pvx_structure_putvar1(PVX_TYPE_STRING, s, "c", 64, "short");  // the NUL ends it
  EXPECT_STREQ(pvx_structure_get_string(s, "a"), "abc");
  EXPECT_STREQ(pvx_structure_get_string(s, "b"), "whole");
  EXPECT_STREQ(pvx_structure_get_string(s, "c"), "short");
  char small[4];
  EXPECT_EQ(pvx_structure_getvar1(PVX_TYPE_STRING, s, "b", sizeof small, small), 0);
  // Four bytes hold three characters and the NUL, so "whole" is cut to "who" and the call still
  // succeeds. With size 0 not even the NUL fits, and the call fails.
  EXPECT_STREQ(small, "who");
  EXPECT_EQ(pvx_structure_getvar1(PVX_TYPE_STRING, s, "b", 0, small), -1);
  int32_t n = 5;
  EXPECT_EQ(pvx_structure_putvar1(PVX_TYPE_INT, s, "a", 4, &n), 0) << "a key set again may change its type";
  EXPECT_EQ(pvx_structure_get_string(s, "a"), nullptr);
  // Setting "a" again replaced its entry instead of adding a fourth.
  EXPECT_EQ(pvx_structure_get_count(s), 3);
  pvx_object_delete(s);
}

}  // namespace

namespace {

// A plug-in of the board's usual shape: the base, a data callback with its
// user word and five words of its own makes a 152-byte instance on 64 bits.
struct UsualInstance {
  pvx_plugin_base base;
  void* user;
  void (*callback)(void);
  // On 64 bits 112 + 8 + 8 + 20 gives 148 bytes, which the 8-byte alignment of the pointers pads
  // to 152.
  uint32_t words[5];
};

TEST(PvxPluginBase, SizeOfTheBase) {
  EXPECT_EQ(offsetof(pvx_plugin_base, plugin), 0u);
  // The figures hold for 8-byte pointers only, so other builds check just the offset. Adding a
  // field to the base would change the instance size and fail here.
  if (sizeof(void*) == 8) {
    EXPECT_EQ(sizeof(pvx_plugin_base), 112u);
    EXPECT_EQ(sizeof(UsualInstance), 152u);
  }
}

}  // namespace

/*
 * Checks JNX_strtrim, which copies the part of a path between two marker characters and returns
 * its length, or -1 on failure. A table covers typical names, missing markers and buffer limits;
 * null arguments follow separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "doruvizizi/doruvizizi.h"

namespace {

struct TrimCase {
  const char* text;
  int size;
  int result;
  const char* out;
};

TEST(DoruviziziText, StrtrimCutsBetweenTheLastFromAndTheNextTo) {
  // The size includes the terminator: 7 bytes hold the six letters of "abcdef", while "abcdefg"
  // would need 8.
  const TrimCase cases[] = {
      {"/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp", 65, 23, "20240301-09h05m07s_FO_N"},
      {"/a/b.c/name.tar.gz", 65, 4, "name"},  // the last '/', the first '.' behind it
      {"name.avi", 65, -1, ""},               // no '/'
      {"/mnt/mmc/Normal/noextension", 65, -1, ""},
      {"/mnt/mmc/Normal/.hidden", 65, -1, ""},  // empty part
      {"/x/abcdef.avi", 7, 6, "abcdef"},        // just fits
      {"/x/abcdefg.avi", 7, -1, ""},            // one too many
      {"/x/a.avi", 0, -1, nullptr},
  };
  for (const TrimCase& c : cases) {
    // The junk shows that a failing call empties the buffer instead of leaving old text in it.
    char out[80] = "junk";
    EXPECT_EQ(JNX_strtrim(c.text, '/', '.', out, c.size), c.result) << c.text;
    // With size 0 there is no room even for a terminator, so the buffer's content is not checked.
    if (c.out) {
      EXPECT_EQ(std::string(out), c.out) << c.text;
    }
  }
  char out[8];
  EXPECT_EQ(JNX_strtrim(nullptr, '/', '.', out, sizeof out), -1);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(JNX_strtrim("/a.b", '/', '.', nullptr, 8), -1);
}

}  // namespace

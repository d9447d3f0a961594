/*
 * Checks the number parsers with tables of accepted and refused texts. Besides the result, the
 * tests pin down that a refused number leaves the output variable alone, that the limits are
 * inclusive and that the output type narrows the accepted range.
 */
#include "common/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Case {
  const char* text;
  bool ok;
  long long value;
};

// Leading white space and a sign pass because strtoll takes them, while anything after the digits
// fails. The last rows lie on and beyond the 64-bit limits.
TEST(DecimalTest, WholeNumbersOnly) {
  const Case cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"-17", true, -17},
      {"+5", true, 5},
      {" 7", true, 7},
      {"\t-3", true, -3},
      {"007", true, 7},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"12abc", false, 0},
      {"12 ", false, 0},
      {"12\n", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
      {"abc", false, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -999, so a write on refusal would show.
    long long v = -999;
    EXPECT_EQ(bb::ParseDecimal(c.text, &v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : -999) << '"' << c.text << "\": untouched when refused";
  }
}

TEST(DecimalTest, EmbeddedNulIsRefused) {
  int v = 0;
  // The explicit length keeps the NUL and the 3 behind it. The literal is split because \03 would
  // be read as one octal escape.
  EXPECT_FALSE(bb::ParseDecimal(std::string("12\0" "3", 4), &v));
}

TEST(DecimalTest, RangeAndType) {
  int v = 0;
  EXPECT_TRUE(bb::ParseDecimal("359", 0, 359, &v));
  EXPECT_EQ(v, 359);
  EXPECT_FALSE(bb::ParseDecimal("360", 0, 359, &v));
  EXPECT_FALSE(bb::ParseDecimal("-1", 0, 359, &v));
  // Still 359 from the first call, since both refusals left it alone.
  EXPECT_EQ(v, 359);
  EXPECT_FALSE(bb::ParseDecimal("2147483648", &v)) << "beyond int";
  EXPECT_TRUE(bb::ParseDecimal("-2147483648", &v));
  EXPECT_EQ(v, INT32_MIN);
  long l = 0;
  EXPECT_TRUE(bb::ParseDecimal("255", 0, 255, &l));
  EXPECT_EQ(l, 255);
  int64_t big = 0;
  EXPECT_TRUE(bb::ParseDecimal("-5000000000", &big));
  EXPECT_EQ(big, -5000000000LL);
}

}  // namespace

TEST(DecimalTest, DottedNumbers) {
  struct Case {
    const char* text;
    unsigned parts;
    bool ok;
  };
  // The count of parts must match exactly: "192.168.1" passes for three and fails for four.
  const Case cases[] = {
      {"192.168.1.1", 4, true},  {"0.0.0.0", 4, true},    {"255.255.255.255", 4, true},
      {"192.168.1", 3, true},    {"192.168.1", 4, false}, {"192.168.1.1", 3, false},
      {"256.1.1.1", 4, false},   {"1.2.3.4 ", 4, false},  {"1..3.4", 4, false},
      {"0001.2.3.4", 4, false},  {"1.2.3.4;x", 4, false}, {"", 4, false},
  };
  // No output array is passed here, so this covers validation alone.
  for (const Case& c : cases) EXPECT_EQ(c.ok, bb::ParseDotted(c.text, c.parts)) << c.text;
  unsigned v[4] = {0, 0, 0, 0};
  ASSERT_TRUE(bb::ParseDotted("10.20.30.40", 4, v));
  EXPECT_EQ(40u, v[3]);
}

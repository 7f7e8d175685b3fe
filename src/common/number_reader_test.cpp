// The number-reading rule, whole-number rounding and capitals.
#include "common/number_reader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace {

// Checks number reading, rounding to whole numbers and capitals, mostly from tables of an input
// and its wanted result. Doubles are compared exactly, so a result off by its last bit fails. The
// range tests use long digit strings and huge exponents to reach the slower decimal path, its
// digit limit and its clamps.
TEST(ReadNumber, Texts) {
  struct Case {
    const char* text;
    double want;
  };
  const Case cases[] = {
      {" 34 ", 34},
      {"5 G", 5},
      {"1 0", 10},
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {"7", 7},
      {"-12", -12},
      {"+3", 3},
      {"- 1 2", -12},
      {"\t4\r\n2", 42},
      {"1.5", 1.5},
      {".25", 0.25},
      {"5.", 5},
      {"1.2.3", 1.2},
      {"007", 7},
      {"0.05", 0.05},
      {"1E3", 1000},
      {"1e3", 1000},
      {"2D2", 200},
      {"2d-2", 0.02},
      {"1.5E+2", 150},
      {"1 E - 2", 0.01},
      {"3E", 3},
      {"3E+", 3},
      {"3Ex", 3},
      {"E5", 0},
      {"--5", 0},
      {"12abc", 12},
      {"1,000", 1},
      {"&H1F", 31},
      {"&hff", 255},
      {"&H", 0},
      {"&HG", 0},
      {"&O17", 15},
      {"&o777", 511},
      {"&17", 15},
      {"&8", 0},
      {"&X1", 0},
      {"& H 1 0", 16},
      {"-&H10", -16},
      {"&H10.5", 16},
      {"30 days", 30},
      {"THIRTY", 0},
      {"(12345 bytes)", 0},
      {"12345 bytes)", 12345},
      {"-0", 0},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      // Where whole numbers stop being read directly: 15 digits, leading zeros not
      // counted, and a point or exponent seen only after blanks.
      {"999999999999999", 999999999999999},
      {"0000000000000000001", 1},
      {"1234567890123456", 1234567890123456},
      {"12 D", 12},
      {"5 e2", 500},
      {"4 .5", 4.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadNumber(c.text), c.want);
  }
  // -0 equals 0 in the table's comparison, so only the sign bit can show a negative zero.
  EXPECT_FALSE(std::signbit(ReadNumber("-0")));
}

TEST(ReadNumber, Ranges) {
  // The largest single's decimal form stays itself, so the single range can be tested.
  EXPECT_EQ(ReadNumber("3.4028235E+38"), 3.4028235e38);
  EXPECT_GT(ReadNumber("3.4028236E+38"), ReadNumber("3.4028235E+38"));
  EXPECT_EQ(ReadNumber("1E308"), 1e308);
  EXPECT_EQ(ReadNumber("1E309"), HUGE_VAL);
  // The exponent stops growing once it reaches 100000 and the total is clamped, so twenty nines
  // can't overflow the integer.
  EXPECT_EQ(ReadNumber("-1E99999999999999999999"), -HUGE_VAL);
  EXPECT_EQ(ReadNumber("1E-99999999999999999999"), 0);
  EXPECT_EQ(ReadNumber("4.9E-324"), 4.9e-324);
  // The 5000 zeros and the 1 after the point give a scale of -5001; with the exponent 5000 that
  // leaves 1e-1.
  std::string many_digits = "0." + std::string(5000, '0') + "1E5000";
  EXPECT_EQ(ReadNumber(many_digits), 0.1);
  // Of 2001 digits 800 are kept and 1201 dropped, so the power is 1201 - 2000 = -799, which the
  // 799 kept zeros cancel.
  std::string long_whole = "1" + std::string(2000, '0') + "E-2000";
  EXPECT_EQ(ReadNumber(long_whole), 1);
  // A tie between two doubles decided by a digit far out: 2^53 + 1 + a tiny bit.
  std::string tie = "9007199254740993." + std::string(1500, '0') + "1";
  // The final 1 lies past the 800 kept digits; it still breaks the tie upward because a dropped
  // nonzero digit is recorded as one extra 1. Without it, the next line's tie goes to the even
  // neighbour.
  EXPECT_EQ(ReadNumber(tie), 9007199254740994.0);
  EXPECT_EQ(ReadNumber("9007199254740993"), 9007199254740992.0);
  // Hex digits are gathered in a double, so 400 of them run up to infinity and don't wrap.
  EXPECT_EQ(ReadNumber("&H" + std::string(400, 'F')), HUGE_VAL);
}

TEST(ReadNumber, AnyBytes) {
  // Every short text of interesting bytes reads without failing.
  const char alphabet[] = {'1', '.', 'E', 'D', '&', 'H', 'O', '-', '+', ' ', '\0', '\xff', '9'};
  std::string text(4, ' ');
  for (char a : alphabet)
    for (char b : alphabet)
      for (char c : alphabet)
        for (char d : alphabet) {
          // A brace list keeps the zero byte as a real character, where a C string would end at
          // it.
          text = {a, b, c, d};
          EXPECT_FALSE(std::isnan(ReadNumber(text)));
        }
}

TEST(RoundHalfEven, Values) {
  struct Case {
    double value;
    double want;
  };
  // -2.5 has the floor -3 and the fraction 0.5; -3 is odd, so the result is -2. The last two
  // values are already whole and must come back unchanged, 1e300 by way of the library floor().
  const Case cases[] = {
      {2.5, 2},
      {3.5, 4},
      {-2.5, -2},
      {-3.5, -4},
      {0.5, 0},
      {1.5, 2},
      {2.4, 2},
      {2.6, 3},
      {-2.6, -3},
      {-0.4, 0},
      {7, 7},
      {1e300, 1e300},
      {4503599627370497.0, 4503599627370497.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RoundHalfEven(c.value), c.want);
  }
  EXPECT_EQ(RoundHalfEven(HUGE_VAL), HUGE_VAL);
}

TEST(ToCapitals, OnlyAtoZ) {
  // The bytes {, ` and @ border the letter ranges, and those above 0x7F may be negative as char;
  // all must pass through.
  EXPECT_EQ(ToCapitals("Number_of_Days=7 z{`@\x81\xe1"), "NUMBER_OF_DAYS=7 Z{`@\x81\xe1");
  EXPECT_EQ(ToCapital('q'), 'Q');
  EXPECT_EQ(ToCapital('\x84'), '\x84');
}

}  // namespace

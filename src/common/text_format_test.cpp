// Number, picture and title texts of the reports, byte for byte.
#include "common/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "common/number_reader.h"

namespace {

// Compares the formatting functions' results with exact strings, so that a single blank or sign
// out of place fails. Most tests walk a table of values and expected texts, and SCOPED_TRACE names
// the row that failed. Two tests draw 20000 values from a seeded generator instead: one reads each
// text back as a number, the other builds the expected picture from std::round and snprintf. The
// tests share no state and can run in any order.
TEST(NumberText, Singles) {
  struct Case {
    float value;
    const char* want;
  };
  // Plain form needs at most seven places on either side of the point once the value is cut to
  // seven digits. 0.0000015 is 15 times 10^-7 and stays plain; 0.00000012 is 12 times 10^-8 and
  // takes an exponent. 16777215 has eight digits, so it rounds up to 1.677722E+07.
  const Case cases[] = {
      {0.0f, " 0 "},
      {30.0f, " 30 "},
      {-1.0f, "-1 "},
      {0.5f, " .5 "},
      {-0.5f, "-.5 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      {0.15f, " .15 "},
      {123.456f, " 123.456 "},
      {1234567.0f, " 1234567 "},
      {12345678.0f, " 1.234568E+07 "},
      {10000000.0f, " 1E+07 "},
      {0.0000015f, " .0000015 "},
      {0.0000001f, " .0000001 "},
      {0.00000012f, " 1.2E-07 "},
      {0.00000001f, " 1E-08 "},
      {1500.0f, " 1500 "},
      {2.675f, " 2.675 "},
      {-0.0f, " 0 "},
      {9999999.0f, " 9999999 "},
      {99999999.0f, " 1E+08 "},
      {16777215.0f, " 1.677722E+07 "},
      {-12345678.0f, "-1.234568E+07 "},
      {3.4028235e38f, " 3.402823E+38 "},
      {1.0e-40f, " 9.999946E-41 "},
      {1.0e20f, " 1E+20 "},
      {123.0e-10f, " 1.23E-08 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FreeNumber(c.value), c.want);
    EXPECT_EQ(NumberText(c.value) + " ", c.want);
  }
}

TEST(NumberText, WholeNumbers) {
  struct Case {
    int32_t value;
    const char* want;
  };
  // The smallest int32_t has no positive counterpart in 32 bits, so NumberText negates it as an
  // int64_t. The table writes it as a subtraction because 2147483648 doesn't fit an int.
  const Case cases[] = {
      {0, " 0"},
      {30, " 30"},
      {-1, "-1"},
      {12345678, " 12345678"},
      {2147483647, " 2147483647"},
      {-2147483647 - 1, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(NumberText(c.value), c.want);
    EXPECT_EQ(FreeNumber(c.value), std::string(c.want) + " ");
  }
  const int16_t calls = -32768;
  EXPECT_EQ(NumberText(calls), "-32768");
  EXPECT_EQ(TrimLeft(NumberText(int16_t{12})), "12");
}

TEST(NumberText, NotFinite) {
  EXPECT_EQ(NumberText(std::numeric_limits<float>::infinity()), " inf");
  EXPECT_EQ(NumberText(-std::numeric_limits<float>::infinity()), "-inf");
  EXPECT_EQ(NumberText(std::numeric_limits<float>::quiet_NaN()), " nan");
}

TEST(NumberText, ReadsBack) {
  // Any single, written and read back, is within the 7-digit rounding of itself.
  std::mt19937 random(7);
  // These powers of ten stay finite and above zero as singles, yet reach down into the subnormal
  // ones.
  std::uniform_real_distribution<double> exponent(-44, 38);
  for (int i = 0; i < 20000; ++i) {
    float value = static_cast<float>(std::pow(10.0, exponent(random)) * (i % 2 ? -1 : 1));
    std::string text = NumberText(value);
    SCOPED_TRACE(text);
    double back = ReadNumber(text);
    // Half a unit in the seventh digit weighs most when the digits are near 1000000: 0.5 in
    // 1000000 is 5e-7. The small excess leaves room for double arithmetic.
    EXPECT_LE(std::fabs(back - value), std::fabs(value) * 5.0000001e-7);
    EXPECT_EQ(text[0], value < 0 ? '-' : ' ');
    // The longest form, such as "-1.234568E+07", has 13 characters.
    EXPECT_LE(text.size(), 14u);
  }
}

TEST(PictureNumber, Pictures) {
  struct Case {
    const char* picture;
    double value;
    const char* want;
  };
  // The exponent form rounds the original digits, not those already rounded for the field:
  // 1499999.5 in "##" gives 1E+06, where going through 1500000 would give 2E+06. Ties are judged
  // on 16 digits, so 2.675 counts as a tie and rounds up, while 9.995 reads 9.994999999999999 and
  // stays at 9.99.
  const Case cases[] = {
      {"###", 2.5, "  3"},
      {"###", 3.5, "  4"},
      {"###", 0.4, "  0"},
      {"###", 0, "  0"},
      {"###", -5, " -5"},
      {"###", -0.4, " -0"},
      {"###", 1000, "%1000"},
      {"###", -100, "%-100"},
      {"###", 123456789, "% 12E+07"},
      {"##", 59.5, "60"},
      {"##", 9.6, "10"},
      {"#", 9.6, "%10"},
      {"#", 7, "7"},
      {"####", 12, "  12"},
      {"#####", 12345, "12345"},
      {"#.##", 0.125, "0.13"},
      {"#.##", 0.5, "0.50"},
      {"#.##", 0, "0.00"},
      {"#.##", -0.5, "-.50"},
      // More edges: ties away from zero, carries, the "%" forms and their limits.
      {"###", -2.5, " -3"},
      {"###", 999.5, "%1000"},
      {"###", 9999999, "%9999999"},
      {"###", 10000000, "% 10E+06"},
      {"###", -999999, "%-999999"},
      {"###", -1000000, "%-10E+05"},
      {"###", -10000000, "%-10E+06"},
      {"###", 100000000, "% 10E+07"},
      {"##", 999999, "%999999"},
      {"##", 1000000, "% 1E+06"},
      {"##", 9600000, "% 1E+07"},
      {"##", 1499999.5, "% 1E+06"},
      {"#####", 1234567890, "% 1235E+06"},
      {"#####", 123456789, "%123456789"},
      {"####", 0.4999, "   0"},
      {"#", -0.4, "-"},
      {"#", -1, "%-1"},
      {"#", 0, "0"},
      {"#.##", 9.9951, "%10.00"},
      {"#.##", 9.995, "9.99"},
      {"#.##", -9.5, "%-9.50"},
      {"#.##", 12345.678, "%12345.68"},
      {"#.##", 1e-300, "0.00"},
      {"#.##", -0.001, "-.00"},
      {"#.##", 2.675, "2.68"},
      {"###", 1e300, "% 10E+299"},
      {"###", 5e-324, "  0"},
      // Beyond P + 4 for "#" and "#.##": one digit, and for "#.##" its two decimals.
      {"#", 123456, "% 1E+05"},
      {"#.##", 123456, "% 1.23E+05"},
      {"#.##", -99999.999, "%-1.00E+05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.value));
    EXPECT_EQ(PictureNumber(c.picture, c.value), c.want);
  }
}

TEST(PictureNumber, FittingValuesRoundHalfAway) {
  std::mt19937 random(3);
  // Rounded values run from -99 to 999, so sign and digits fit the three positions and no "%" form
  // appears.
  std::uniform_real_distribution<double> values(-99.4, 999.4);
  for (int i = 0; i < 20000; ++i) {
    double value = values(random);
    double rounded = std::round(value);
    std::string want = std::to_string(static_cast<int>(rounded));
    // An int has no negative zero, but the picture keeps the sign: -0.4 shows as " -0".
    if (rounded == 0 && value < 0) want = "-0";
    want = std::string(want.size() < 3 ? 3 - want.size() : 0, ' ') + want;
    SCOPED_TRACE(value);
    EXPECT_EQ(PictureNumber("###", value), want);
    double hundredths = std::round(value * 100) / 100;
    // From 10.00 on, the value needs a second position. Near a tie, value * 100 may fall on the
    // other side of the half than the 16 digits do, so those values are left out.
    if (std::fabs(hundredths) < 9.995 &&
        std::fabs(value * 100 - std::trunc(value * 100) - 0.5) > 1e-6) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", hundredths);
      std::string two = text;
      if (two.rfind("-0.", 0) == 0) {
        two.erase(1, 1);  // "-0.25" reads "-.25"
      } else if (two[0] == '-') {
        two = "%" + two;  // the sign takes the only position
      }
      EXPECT_EQ(PictureNumber("#.##", value), two);
    }
  }
}

TEST(PictureNumber, Singles) {
  struct Case {
    const char* picture;
    float value;
    const char* want;
  };
  // A float is widened to double before its digits are taken: 2.675f becomes 2.67499995 and rounds
  // down, unlike the double 2.675.
  const Case cases[] = {
      {"#.##", 0.006f, "0.01"},   {"#.##", 0.0004f, "0.00"}, {"#.##", 2.675f, "2.67"},
      {"#.##", 9.999f, "%10.00"}, {"###", 2.5f, "  3"},      {"###", 100.0f / 3.0f, " 33"},
      {"###", 66.66667f, " 67"},  {"##", 0.05f, " 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.value));
    EXPECT_EQ(PictureNumber(c.picture, c.value), c.want);
  }
}

TEST(PictureNumber, WholeNumbers) {
  EXPECT_EQ(PictureNumber("###", int32_t{0}), "  0");
  EXPECT_EQ(PictureNumber("###", int32_t{-5}), " -5");
  EXPECT_EQ(PictureNumber("###", int32_t{1000}), "%1000");
  EXPECT_EQ(PictureNumber("###", int32_t{123456789}), "% 12E+07");
  EXPECT_EQ(PictureNumber("#####", int32_t{-2147483647 - 1}), "%-2147E+06");
  EXPECT_EQ(PictureNumber("#.##", int32_t{7}), "7.00");
  EXPECT_EQ(PictureNumber("#####", int64_t{1} << 62), "% 4612E+15");
  // The magnitude 2^63 is formed in uint64_t, since negating this value as int64_t would overflow.
  // It has 19 digits; one is shown, which leaves the exponent 18.
  EXPECT_EQ(PictureNumber("##", std::numeric_limits<int64_t>::min()), "%-9E+18");
  EXPECT_EQ(PictureNumber("##", int16_t{-9}), "-9");
}

TEST(PictureNumber, NotFinite) {
  EXPECT_EQ(PictureNumber("###", std::numeric_limits<double>::infinity()), "% inf");
  EXPECT_EQ(PictureNumber("#.##", -std::numeric_limits<float>::infinity()), "%-inf");
  EXPECT_EQ(PictureNumber("##", std::nan("")), "% nan");
}

TEST(CentreTitle, Lengths) {
  struct Case {
    int length;
    int before;
    size_t total;
  };
  // Padding stops at 77 columns but never cuts: 18 characters get 31 blanks before and 28 after,
  // while 76 get 2 before and end at 78.
  const Case cases[] = {
      {0, 40, 77}, {1, 39, 77}, {2, 39, 77}, {13, 33, 77}, {18, 31, 77}, {74, 3, 77},   {75, 2, 77},
      {76, 2, 78}, {77, 1, 78}, {78, 1, 79}, {79, 0, 79},  {80, 0, 80},  {100, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'x');
    std::string got = CentreTitle(text);
    std::string want = std::string(c.before, ' ') + text;
    // The subtraction is unsigned, so a row's total must be at least before + length.
    want += std::string(c.total - want.size(), ' ');
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(CentreTitle("  "), std::string(77, ' '));
}

TEST(TextFormat, TrimLeftAndBlanks) {
  EXPECT_EQ(TrimLeft("   12 "), "12 ");
  // Only the blank character is trimmed; a tab stays.
  EXPECT_EQ(TrimLeft("\t1"), "\t1");
  EXPECT_EQ(TrimLeft("   "), "");
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Blanks(77), std::string(77, ' '));
  // A negative count must become 0 before it turns into a size, or it would ask for a huge string.
  EXPECT_EQ(Blanks(-3), "");
}

}  // namespace

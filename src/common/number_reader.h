// The number-reading rule used wherever a number is taken from text, the conversion of
// a floating value to a whole number, and conversion to capitals.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

// Blanks, tabs, CR and LF are ignored wherever they stand; sign, digits, one point, an
// E or D exponent; &H hex, &O or & digit octal. A text that begins with no number reads 0.
double ReadNumber(std::string_view text);
// Nearest whole number, a tie to the even one (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). Inline:
// the progress display rounds once per line.
inline double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  // floor() through a whole-number conversion where it is exact (no library call); a
  // zero keeps its sign as floor() keeps it.
  double below;
  if (value != 0 && value > -9e15 && value < 9e15) {
    below = static_cast<double>(static_cast<int64_t>(value));
    if (below > value) below -= 1;
  } else {
    below = std::floor(value);
  }
  const double fraction = value - below;
  if (fraction < 0.5) return below;
  if (fraction > 0.5) return below + 1;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}
// Letters a to z to A to Z; every other byte as it is.
std::string ToCapitals(std::string_view text);
char ToCapital(char c);

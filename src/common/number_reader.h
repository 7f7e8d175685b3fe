// The number-reading rule used wherever a number is taken from text, the conversion of
// a floating value to a whole number, and conversion to capitals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Blanks, tabs, CR and LF are ignored wherever they stand; sign, digits, one point, an
// E or D exponent; &H hex, &O or & digit octal. A text that begins with no number reads 0.
double ReadNumber(std::string_view text);
// Nearest whole number, a tie to the even one (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double RoundHalfEven(double value);
// Letters a to z to A to Z; every other byte as it is.
std::string ToCapitals(std::string_view text);
char ToCapital(char c);

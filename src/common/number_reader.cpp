// The number-reading rule used wherever a number is taken from text, the conversion of
// a floating value to a whole number, and conversion to capitals.
#include "common/number_reader.h"

#include <charconv>
#include <cmath>

namespace {

// Walks a text, skipping blanks, tabs, CR and LF wherever they stand.
struct Scanner {
  std::string_view text;
  size_t pos = 0;

  static bool Ignored(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  // The next byte that counts, or 0 at the end.
  char Peek() {
    while (pos < text.size() && Ignored(text[pos])) ++pos;
    return pos < text.size() ? text[pos] : '\0';
  }
  void Take() { ++pos; }
};

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

double ReadRadix(Scanner* s, int radix) {
  double value = 0;
  while (true) {
    int digit = DigitValue(s->Peek());
    if (digit >= radix) return value;
    s->Take();
    value = value * radix + digit;
  }
}

// Significant digits kept for the conversion; beyond them a nonzero digit only needs to
// be known to exist, which one more digit "1" records without changing the rounding.
constexpr size_t kMostDigits = 800;
// Exponents are clamped far beyond the range of a double, so no sum can overflow.
constexpr int64_t kExponentClamp = 100000;

double ReadDecimal(Scanner* s) {
  // A plain whole number of up to 15 digits, the usual case, is exact in a double: no
  // conversion needed. Anything else (a point, an exponent, more digits) is read below.
  const size_t begin = s->pos;
  uint64_t whole = 0;
  int whole_digits = 0;
  bool any = false;
  char next;
  while ((next = s->Peek()) >= '0' && next <= '9' && whole_digits <= 15) {
    s->Take();
    any = true;
    if (whole == 0 && next == '0') continue;
    whole = whole * 10 + static_cast<uint64_t>(next - '0');
    ++whole_digits;
  }
  if (whole_digits <= 15 && next != '.' && next != 'E' && next != 'e' && next != 'D' && next != 'd')
    return any ? static_cast<double>(whole) : 0;
  s->pos = begin;

  char digits[kMostDigits + 24];
  size_t count = 0;
  bool dropped_nonzero = false;
  int64_t scale = 0;  // the value is digits * 10^(scale + exponent)
  bool any_digit = false;
  bool point = false;
  while (true) {
    char c = s->Peek();
    if (c == '.' && !point) {
      point = true;
      s->Take();
      continue;
    }
    if (c < '0' || c > '9') break;
    s->Take();
    any_digit = true;
    if (c == '0' && count == 0) {
      if (point) --scale;
      continue;
    }
    if (count < kMostDigits) {
      digits[count++] = c;
      if (point) --scale;
    } else {
      if (c != '0') dropped_nonzero = true;
      if (!point) ++scale;
    }
  }
  if (!any_digit) return 0;

  int64_t exponent = 0;
  char c = s->Peek();
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    s->Take();
    bool negative = false;
    c = s->Peek();
    if (c == '+' || c == '-') {
      negative = c == '-';
      s->Take();
    }
    while ((c = s->Peek()) >= '0' && c <= '9') {
      s->Take();
      if (exponent < kExponentClamp) exponent = exponent * 10 + (c - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (count == 0) return 0;
  if (dropped_nonzero) {
    digits[count++] = '1';
    --scale;
  }
  int64_t total = exponent + scale;
  if (total > kExponentClamp) total = kExponentClamp;
  if (total < -kExponentClamp) total = -kExponentClamp;
  digits[count++] = 'e';
  char* end = std::to_chars(digits + count, digits + sizeof digits, total).ptr;

  double value = 0;
  auto result = std::from_chars(digits, end, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: infinity for a large value, zero for a tiny one.
    return total > 0 ? HUGE_VAL : 0.0;
  }
  return value;
}

// The commonest text of all, a whole number of at most 15 digits at the very start that
// no digit, point or exponent follows (past blanks, which the rule skips), read without
// the scanner. False for anything else.
bool ReadPlainWhole(std::string_view text, double* value) {
  uint64_t whole = 0;
  size_t i = 0;
  for (; i < text.size() && i < 15 && text[i] >= '0' && text[i] <= '9'; ++i)
    whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
  if (i == 0) return false;
  while (i < text.size() && Scanner::Ignored(text[i])) ++i;
  if (i < text.size()) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd')
      return false;
  }
  *value = static_cast<double>(whole);
  return true;
}

}  // namespace

double ReadNumber(std::string_view text) {
  double plain;
  if (ReadPlainWhole(text, &plain)) return plain;
  Scanner s{text};
  bool negative = false;
  char c = s.Peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    s.Take();
    c = s.Peek();
  }
  double value = 0;
  if (c == '&') {
    s.Take();
    c = s.Peek();
    if (c == 'H' || c == 'h') {
      s.Take();
      value = ReadRadix(&s, 16);
    } else if (c == 'O' || c == 'o') {
      s.Take();
      value = ReadRadix(&s, 8);
    } else if (c >= '0' && c <= '9') {
      value = ReadRadix(&s, 8);
    }
  } else {
    value = ReadDecimal(&s);
  }
  if (value == 0) return 0.0;  // never a negative zero
  return negative ? -value : value;
}

char ToCapital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ToCapitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToCapital(c);
  return out;
}

// How numbers and titles become report text: the free number form, digit pictures,
// centring and blank padding.
#include "common/text_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// A magnitude as a decimal digit string D (no leading or trailing zeros) times 10^k.
// Zero has no digits.
struct Digits {
  char d[24];
  int n = 0;
  int k = 0;
  int E() const { return n + k; }  // digits before the decimal point
  bool zero() const { return n == 0; }
};

void DropTrailingZeros(Digits* x) {
  while (x->n > 0 && x->d[x->n - 1] == '0') {
    x->n--;
    x->k++;
  }
}

Digits DigitsOf(uint64_t magnitude) {
  Digits x;
  char tmp[24] = {};  // zeroed: mingw-w64 g++ 12 sees the copy below as reading it unset
  char* end = std::to_chars(tmp, tmp + sizeof tmp, magnitude).ptr;
  x.n = static_cast<int>(end - tmp);
  std::memcpy(x.d, tmp, x.n);
  if (magnitude == 0) x.n = 0;
  DropTrailingZeros(&x);
  return x;
}

// The 16-digit correctly rounded form of a finite magnitude.
Digits DigitsOf(double magnitude) {
  Digits x;
  if (magnitude == 0) return x;
  char tmp[40];
  char* end =
      std::to_chars(tmp, tmp + sizeof tmp, magnitude, std::chars_format::scientific, 15).ptr;
  // tmp holds "d.ddddddddddddddde+XX".
  x.d[0] = tmp[0];
  std::memcpy(x.d + 1, tmp + 2, 15);
  x.n = 16;
  int exponent = 0;
  std::from_chars(tmp + 18 + (tmp[18] == '+' ? 1 : 0), end, exponent);
  x.k = exponent - 15;
  DropTrailingZeros(&x);
  return x;
}

// Keeps the first m digits, rounding half away from zero on the decimal expansion.
void RoundTo(Digits* x, int m) {
  if (m < 0 || x->n <= m) return;
  bool up = x->d[m] >= '5';
  x->k += x->n - m;
  x->n = m;
  if (up) {
    int i = m - 1;
    while (i >= 0 && x->d[i] == '9') {
      x->d[i] = '0';
      --i;
    }
    if (i >= 0) {
      x->d[i]++;
    } else {
      // The carry ran out of the first digit (or m is 0): the value is 10^(old E).
      x->k += m;
      x->d[0] = '1';
      x->n = 1;
    }
  }
  DropTrailingZeros(x);
}

// The i-th digit of the expansion counted from the first digit of D (i may pass the end).
char DigitAt(const Digits& x, int i) { return i >= 0 && i < x.n ? x.d[i] : '0'; }

void AppendExponent(std::string* out, int exponent) {
  *out += exponent < 0 ? '-' : '+';
  int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) *out += '0';
  *out += std::to_string(magnitude);
}

// No report value is infinite or not a number; should one come, it shows as such, not as digits.
std::string NonFiniteText(double value) {
  if (std::isnan(value)) return " nan";
  return value < 0 ? "-inf" : " inf";
}

struct Picture {
  int before = 0;    // P: positions for digits or the minus sign
  int decimals = 0;  // F
  bool point = false;
};

Picture ParsePicture(std::string_view picture) {
  Picture p;
  for (char c : picture) {
    if (c == '.') {
      p.point = true;
    } else if (c == '#') {
      (p.point ? p.decimals : p.before)++;
    }
  }
  return p;
}

// The field of a digit picture for a magnitude `x` with its sign.
std::string Field(const Picture& p, Digits x, bool negative) {
  const Digits original = x;
  if (!x.zero() && x.E() + p.decimals >= 0) {
    RoundTo(&x, x.E() + p.decimals);
    if (x.n == 0 || x.d[0] == '0') x.n = 0;
  }
  const int int_digits = x.zero() || x.E() <= 0 ? 0 : x.E();
  const int needed = int_digits + (negative ? 1 : 0);

  std::string out;
  auto append_integer_part = [&] {
    for (int i = 0; i < int_digits; ++i) out += DigitAt(x, i);
  };
  auto append_decimals = [&] {
    if (!p.point) return;
    out += '.';
    for (int j = 0; j < p.decimals; ++j) out += x.zero() ? '0' : DigitAt(x, x.E() + j);
  };

  if (needed <= p.before) {
    int blanks = p.before - needed;
    bool lone_zero = int_digits == 0 && needed < p.before;
    if (lone_zero) --blanks;
    out.append(blanks, ' ');
    if (negative) out += '-';
    if (lone_zero) out += '0';
    append_integer_part();
    append_decimals();
  } else if (needed <= p.before + 4) {
    out += '%';
    if (negative) out += '-';
    append_integer_part();
    append_decimals();
  } else {
    // Scientific overflow: P - 1 digits for "##" to "#####"; "#" gets one digit and
    // "#.##" one digit, the point and its decimals, since the sign leaves them no room.
    const int lead = p.before > 1 ? p.before - 1 : 1;
    const int decimals = p.before > 1 ? 0 : p.decimals;
    Digits r = original;
    RoundTo(&r, lead + decimals);
    out += '%';
    out += negative ? '-' : ' ';
    for (int i = 0; i < lead; ++i) out += DigitAt(r, i);
    if (decimals > 0) {
      out += '.';
      for (int i = 0; i < decimals; ++i) out += DigitAt(r, lead + i);
    }
    out += 'E';
    AppendExponent(&out, r.E() - lead);
  }
  return out;
}

std::string FloatingField(std::string_view picture, double value) {
  // Not a number or infinite: no digits to place, so the field says so after the "%".
  if (!std::isfinite(value)) {
    std::string out = "%";
    out += NonFiniteText(value);
    return out;
  }
  return Field(ParsePicture(picture), DigitsOf(std::fabs(value)), value < 0);
}

}  // namespace

std::string NumberText(int32_t value) {
  const int64_t wide = value;
  std::string out(1, wide < 0 ? '-' : ' ');
  out += std::to_string(wide < 0 ? -wide : wide);
  return out;
}

std::string NumberText(float value) {
  const double wide = value;
  if (!std::isfinite(wide)) return NonFiniteText(wide);
  std::string out(1, wide < 0 ? '-' : ' ');
  if (wide == 0) return out + "0";
  Digits x = DigitsOf(std::fabs(wide));
  RoundTo(&x, 7);
  const int n = x.n, E = x.E();
  if (std::abs(x.k) <= 7 && E <= 7) {
    if (E >= n) {
      out.append(x.d, n);
      out.append(E - n, '0');
    } else if (E > 0) {
      out.append(x.d, E);
      out += '.';
      out.append(x.d + E, n - E);
    } else {
      out += '.';
      out.append(-E, '0');
      out.append(x.d, n);
    }
  } else {
    out += x.d[0];
    if (n > 1) {
      out += '.';
      out.append(x.d + 1, n - 1);
    }
    out += 'E';
    AppendExponent(&out, E - 1);
  }
  return out;
}

std::string FreeNumber(int32_t value) { return NumberText(value) + ' '; }
std::string FreeNumber(float value) { return NumberText(value) + ' '; }

std::string TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return std::string(text.substr(i));
}

std::string PictureNumber(std::string_view picture, int64_t value) {
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return Field(ParsePicture(picture), DigitsOf(magnitude), value < 0);
}

std::string PictureNumber(std::string_view picture, int32_t value) {
  return PictureNumber(picture, static_cast<int64_t>(value));
}

std::string PictureNumber(std::string_view picture, float value) {
  return FloatingField(picture, static_cast<double>(value));
}

std::string PictureNumber(std::string_view picture, double value) {
  return FloatingField(picture, value);
}

std::string CentreTitle(std::string_view text) {
  const int length = static_cast<int>(text.size());
  const int before = length < 80 ? (80 - length) / 2 : 0;
  const int most_after = length < 76 ? (76 - length) / 2 : 0;
  std::string out(before, ' ');
  out += text;
  for (int i = 0; i < most_after && out.size() < 77; ++i) out += ' ';
  return out;
}

std::string Blanks(int n) { return std::string(n > 0 ? n : 0, ' '); }

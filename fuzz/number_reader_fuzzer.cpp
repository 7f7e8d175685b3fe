// Fuzzes the number-reading rule: no text may crash it, blanks, tabs, CR and LF must
// make no difference wherever they stand, and the whole-number conversion must round
// to a neighbouring whole number.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/number_reader.h"
#include "fuzz/fuzz_check.h"

namespace {

bool SameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0 || a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = ReadNumber(text);

  std::string packed;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') packed.push_back(c);
  FUZZ_CHECK(SameNumber(ReadNumber(packed), value));

  if (std::isfinite(value)) {
    const double whole = RoundHalfEven(value);
    FUZZ_CHECK(whole == std::floor(whole));
    FUZZ_CHECK(std::fabs(whole - value) <= 0.5);
  }

  const std::string capitals = ToCapitals(text);
  FUZZ_CHECK(capitals.size() == text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char want = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    FUZZ_CHECK(capitals[i] == want);
    FUZZ_CHECK(ToCapital(c) == want);
  }
  return 0;
}

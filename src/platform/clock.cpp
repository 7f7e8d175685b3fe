// Time and date texts.
#include "platform/clock.h"

namespace {

// Zero-pads on the left to at least `width` characters: 7 at width 2 gives "07". A negative value
// is written as 0, so -3 gives "00", and a longer number is kept whole, never cut.
void AppendDigits(int value, int width, std::string* out) {
  std::string digits = std::to_string(value < 0 ? 0 : value);
  if (static_cast<int>(digits.size()) < width) out->append(width - digits.size(), '0');
  *out += digits;
}

}  // namespace

std::string TimeText(const LocalTime& t) {
  std::string text;
  AppendDigits(t.hour, 2, &text);
  text += ':';
  AppendDigits(t.minute, 2, &text);
  text += ':';
  AppendDigits(t.second, 2, &text);
  return text;
}

std::string DateText(const LocalTime& t) {
  std::string text;
  AppendDigits(t.month, 2, &text);
  text += '-';
  AppendDigits(t.day, 2, &text);
  text += '-';
  AppendDigits(t.year, 4, &text);
  return text;
}

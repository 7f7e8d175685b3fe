// The local time of day and date.
#pragma once

#include <cstdint>
#include <string>

// A local time rounded to the nearest second (half up; the date is the rounded time's).
struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

struct Clock {
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // Milliseconds since a moment of its own, never going back: for pacing a display.
  virtual int64_t SteadyMilliseconds() = 0;
};

// "hh:mm:ss".
std::string TimeText(const LocalTime& t);
// "mm-dd-yyyy".
std::string DateText(const LocalTime& t);

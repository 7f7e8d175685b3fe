// The host's local time.
#include <time.h>

#include "platform/real_platform.h"

// Gives the wall clock as local calendar fields, rounded to the nearest second, and a monotonic
// clock as milliseconds.
LocalTime RoundedLocalTime(int64_t seconds, int64_t nanoseconds) {
  // Rounded before the conversion, so the carry reaches the date: 23:59:59.5 becomes 00:00:00 the
  // next day.
  time_t rounded = static_cast<time_t>(seconds + (nanoseconds >= 500000000 ? 1 : 0));
  tm local;
  LocalTime t;
  if (!localtime_r(&rounded, &local)) return t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

LocalTime RealClock::Now() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return RoundedLocalTime(now.tv_sec, now.tv_nsec);
}

int64_t RealClock::SteadyMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Part milliseconds are dropped: 2 s and 1999999 ns give 2001.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

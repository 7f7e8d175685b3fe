// The host's local time, rounded to the nearest second.
#include "platform/real_platform.h"
#include "platform/windows_platform.h"

LocalTime RealClock::Now() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Half a second more, then the milliseconds dropped: the nearest second, half up, with
  // the date carried along.
  FILETIME ticks;
  LocalTime t;
  if (!SystemTimeToFileTime(&now, &ticks)) return t;
  ULARGE_INTEGER value;
  value.LowPart = ticks.dwLowDateTime;
  value.HighPart = ticks.dwHighDateTime;
  value.QuadPart += 5000000;  // 100 ns units
  ticks.dwLowDateTime = value.LowPart;
  ticks.dwHighDateTime = value.HighPart;
  SYSTEMTIME rounded;
  if (!FileTimeToSystemTime(&ticks, &rounded)) return t;
  t.year = rounded.wYear;
  t.month = rounded.wMonth;
  t.day = rounded.wDay;
  t.hour = rounded.wHour;
  t.minute = rounded.wMinute;
  t.second = rounded.wSecond;
  return t;
}

int64_t RealClock::SteadyMilliseconds() { return static_cast<int64_t>(GetTickCount64()); }

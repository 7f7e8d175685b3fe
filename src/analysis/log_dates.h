// The dates of a node log: day numbers, the century of a two-digit year, the year of a
// date line that has none, and which lines are date lines.
#pragma once

#include <string_view>

#include "platform/clock.h"
#include "run/node_discovery.h"

// Days since the start of year 00: year * 365 + days before the month + day. The month is
// "JAN".."DEC" or "01".."12" (compared in capitals); anything else counts 0 days before.
int DayNumber(int day, std::string_view month, int year);

// A two-digit year placed in the century nearest to `this_year`: 96 read in 2026 is 1996
// (-4), 99 read in 2000 is 1999 (-1). A year exactly 50 years away is taken as the past one.
int NearestCenturyYear(int year, int this_year);

// The date of the lines read so far: that of the last date line.
struct LogDate {
  bool set = false;  // a date line has been read
  char text[10];     // an EleBBS-Go date ("12-21-2026") is the longest
  size_t size = 0;
  int year = 0;
  double day_number = 0;  // of the date text, recomputed when it changes
};

// Whether two dates are the same: the rest of a date follows from its text.
bool SameLogDate(const LogDate& a, const LogDate& b);

// How the date lines of a board's logs read, as of the day of the run.
struct DateRules {
  LogStyle style = LogStyle::kCompact;
  int this_year = 0;  // two digits
  double today_number = 0;

  bool IsDateLine(std::string_view line) const;
  // Takes the date of a date line into `date`.
  void TakeDateLine(std::string_view line, LogDate* date) const;
};

// The rules for logs of `style` read on `today`.
DateRules MakeDateRules(LogStyle style, const LocalTime& today);

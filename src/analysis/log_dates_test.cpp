// Tests of the date rules: day numbers of the month forms.
#include "analysis/log_dates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks DayNumber against a table of dates, each expected as 365 days a year, plus the days of
// the months before, plus the day.
TEST(DayNumber, MonthFormsNoLeapDaysNoCenturies) {
  struct Case {
    int day;
    const char* month;
    int year;
    int want;
  };
  // 29 Feb and 1 Mar share a number, as February counts 28 days; an unmatched month adds none: 2 *
  // 365 + 5 = 735.
  const Case cases[] = {
      {15, "Jan", 94, 94 * 365 + 15},
      {15, "01", 94, 94 * 365 + 15},
      {15, "jAN", 94, 94 * 365 + 15},
      {1, "FEB", 0, 32},
      {29, "Feb", 1, 365 + 60},
      {1, "Mar", 1, 365 + 60},
      {31, "Dec", 93, 93 * 365 + 365},
      {1, "12", 93, 93 * 365 + 335},
      {5, "Foo", 2, 735},
      {5, "1", 2, 735},
      {0, "", 0, 0},
      {27, "Dec", -1, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.month) + " " + std::to_string(c.day));
    EXPECT_EQ(DayNumber(c.day, c.month, c.year), c.want);
  }
  // Year 0 sorts before year 99: 365 against 99 * 365 + 1 = 36136.
  EXPECT_LT(DayNumber(31, "DEC", 0), DayNumber(1, "JAN", 99));
}

}  // namespace

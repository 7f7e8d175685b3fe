// Which days a run puts in the daily history: the complete days of its window, and on the
// first run every day still in the logs before it.
#include "analysis/history_days.h"

#include <initializer_list>

namespace {

// The day number the window compares, of a calendar day.
double DayNumberOf(const LocalTime& day) {
  const char month[3] = {static_cast<char>('0' + day.month / 10 % 10),
                         static_cast<char>('0' + day.month % 10), 0};
  return DayNumber(day.day, month, day.year % 100);
}

}  // namespace

ReplacedDays WindowDays(const Settings& settings, const LocalTime& today, bool count_today) {
  ReplacedDays days;
  LocalTime date_only;
  date_only.year = today.year;
  date_only.month = today.month;
  date_only.day = today.day;
  const LocalTime last = count_today ? date_only : PreviousDay(date_only);
  days.last = KeyOfDay(last);
  days.first = days.last + 1;
  const double days_back = static_cast<double>(settings.number_of_days) - 1;
  if (!(days_back >= 0)) return days;
  const double today_number = DayNumberOf(date_only);
  // As the pass decides: a day is in the window when its number + days_back reaches today's.
  LocalTime first = date_only;
  for (int turn = 0; turn < 1000000; ++turn) {
    const LocalTime before = PreviousDay(first);
    if (DayNumberOf(before) + days_back < today_number) break;
    first = before;
  }
  if (KeyOfDay(first) <= days.last) days.first = KeyOfDay(first);
  return days;
}

void FillDaysBefore(const Tallies& tallies, DayKey before, DayTallies* days) {
  for (const DayTallies* counted : {&tallies.before_window, &tallies.days}) {
    DayTallies earlier;
    for (const auto& [key, counts] : counted->days)
      if (key.first < before) earlier.days[key] = counts;
    AddDayTallies(earlier, days);
  }
}

// The pass's counts by day and node, in 64 bits, that the daily history is made of.
#include "analysis/day_tallies.h"

#include <string_view>

#include "common/number_reader.h"
#include "platform/ascii_case.h"

namespace {

// The month of a date text's month field: "JAN".."DEC" (any case) or "01".."12"; 0 when
// it is neither.
int MonthOfText(std::string_view text) {
  // The row's place gives the month, so the order matters: "Feb" or "02" matches row 1 and returns
  // 2.
  static const char* const kMonths[12][2] = {
      {"JAN", "01"}, {"FEB", "02"}, {"MAR", "03"}, {"APR", "04"}, {"MAY", "05"}, {"JUN", "06"},
      {"JUL", "07"}, {"AUG", "08"}, {"SEP", "09"}, {"OCT", "10"}, {"NOV", "11"}, {"DEC", "12"}};
  for (int m = 0; m < 12; ++m)
    if (EqualIgnoringCase(text, kMonths[m][0]) || text == kMonths[m][1]) return m + 1;
  return 0;
}

// Entries are matched by index. `to` grows to the longer of the two and never shrinks, so a
// shorter `from` leaves the rest as they were.
void AddDoors(const std::vector<DoorDay>& from, std::vector<DoorDay>* to) {
  if (to->size() < from.size()) to->resize(from.size());
  for (size_t i = 0; i < from.size(); ++i) {
    AddCount(&(*to)[i].uses, from[i].uses);
    AddCount(&(*to)[i].minutes, from[i].minutes);
  }
}

}  // namespace

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // Checked before the table is indexed; the 0 it returns leaves no day that DayOfLogDate could
  // accept.
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool DayOfLogDate(const LogDate& date, const LocalTime& today, DayKey* day) {
  // Six characters hold the day and the whole month field, as in "15 Jan"; the year comes from
  // `date.year`, not the text.
  if (!date.set || date.size < 6) return false;
  const std::string_view text(date.text, date.size);
  // The day is read by the number rule, as the window reads it.
  const double read = RoundHalfEven(ReadNumber(text.substr(0, 2)));
  const int month = MonthOfText(text.substr(3, 3));
  // The log's year is two digits placed in the century nearest the run's.
  const int year = today.year - today.year % 100 + date.year;
  // With today in 2027, a `date.year` of -3 gives 2000 - 3 = 1997, so 29 February fails against 28
  // days. Written as a negated range so that a NaN fails too.
  if (month == 0 || !(read >= 1 && read <= DaysInMonth(year, month))) return false;
  if (year < 1 || year > 9999) return false;
  *day = year * 10000 + month * 100 + static_cast<int>(read);
  return true;
}

// The pointer stays good while other days are added, since a map doesn't move its entries.
DayCounts* CountsOf(DayTallies* tallies, DayKey day, int node, size_t type15, size_t type7) {
  DayCounts& counts = tallies->days[{day, node}];
  if (counts.type15.size() < type15) counts.type15.resize(type15);
  if (counts.type7.size() < type7) counts.type7.resize(type7);
  return &counts;
}

// Compares against the room left, as the sum itself could wrap round.
void AddCount(uint64_t* count, uint64_t amount) {
  *count = *count > UINT64_MAX - amount ? UINT64_MAX : *count + amount;
}

// Keeps the smallest day whatever order the lines come in, which lets AddDayTallies merge through
// it.
void NoteDateLine(DayTallies* tallies, int node, DayKey day) {
  auto [at, made] = tallies->earliest.emplace(node, day);
  if (!made && day < at->second) at->second = day;
}

// Merges `earliest` and `days` only; `on` and `read_whole` stay as `to` has them.
void AddDayTallies(const DayTallies& from, DayTallies* to) {
  for (const auto& [node, day] : from.earliest) NoteDateLine(to, node, day);
  for (const auto& [key, counts] : from.days) {
    DayCounts& sum = to->days[key];
    AddCount(&sum.calls, counts.calls);
    AddCount(&sum.minutes, counts.minutes);
    AddCount(&sum.downloads, counts.downloads);
    AddCount(&sum.bytes, counts.bytes);
    AddCount(&sum.chat_requests, counts.chat_requests);
    AddDoors(counts.type15, &sum.type15);
    AddDoors(counts.type7, &sum.type7);
  }
}

LocalTime DayTime(DayKey day) {
  LocalTime t;
  // 19940115 gives 1994, then 199401 % 100 = 1, then 15.
  t.year = day / 10000;
  t.month = day / 100 % 100;
  t.day = day % 100;
  return t;
}

DayKey KeyOfDay(const LocalTime& day) { return day.year * 10000 + day.month * 100 + day.day; }

LocalTime PreviousDay(LocalTime day) {
  if (--day.day > 0) return day;
  if (--day.month == 0) {
    day.month = 12;
    --day.year;
  }
  // Needs the month and year already stepped back: 1 March 1996 becomes 29 February.
  day.day = DaysInMonth(day.year, day.month);
  return day;
}

// The dates of a node log: day numbers, the century of a two-digit year, the year of a
// date line that has none, and which lines are date lines.
#include "analysis/log_dates.h"

#include <cstring>

#include "analysis/keyword_scan.h"
#include "common/number_reader.h"
#include "platform/ascii_case.h"

namespace {

int WholeNumber(double value) {
  const double whole = RoundHalfEven(value);
  if (!(whole == whole)) return 0;
  if (whole > 1e9) return 1000000000;
  if (whole < -1e9) return -1000000000;
  return static_cast<int>(whole);
}

// Whether the date text is the one already read: most date lines repeat the last.
bool IsDateText(std::string_view date_text, const LogDate& date) {
  return date.set && date_text.size() == date.size &&
         (date.size == 0 || memcmp(date_text.data(), date.text, date.size) == 0);
}

// The day number of a date text ("dd Mon ..."), its day read by the number rule.
int DayOfText(std::string_view date_text, int year) {
  const int day = WholeNumber(ReadNumber(Substring(date_text, 0, 2)));
  return DayNumber(day, Substring(date_text, 3, 3), year);
}

void SetDate(std::string_view date_text, int year, LogDate* date) {
  date->set = true;
  date->size = date_text.size() > sizeof(date->text) ? sizeof(date->text) : date_text.size();
  if (date->size) memcpy(date->text, date_text.data(), date->size);
  date->year = year;
  date->day_number = DayOfText(std::string_view(date->text, date->size), date->year);
}

// An expanded date line's year: of next year, this year and last year, the latest whose
// day lies no more than one day after today (a node clock a little fast may write
// tomorrow). "20 Dec" read in January is last December's; "01 Jan" read on 31 Dec is
// tomorrow's. A day no year brings that close (a garbled "99 Dec" in early January)
// takes last year; it lies after today in every year.
int YearlessDateYear(std::string_view date_text, int this_year, double today_number) {
  for (int year : {this_year + 1, this_year})
    if (DayOfText(date_text, year) <= today_number + 1) return year;
  return this_year - 1;
}

bool IsDigitAt(std::string_view text, size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// The day number of an EleBBS-Go date text ("MM-DD-YYYY"), its year placed as a
// two-digit one is, so that it compares with today's.
void SetEleGoDate(std::string_view date_text, int this_year, LogDate* date) {
  date->set = true;
  date->size = date_text.size() > sizeof(date->text) ? sizeof(date->text) : date_text.size();
  if (date->size) memcpy(date->text, date_text.data(), date->size);
  const int year = WholeNumber(ReadNumber(Substring(date_text, 6, 4)));
  date->year = NearestCenturyYear(year % 100, this_year);
  const int day = WholeNumber(ReadNumber(Substring(date_text, 3, 2)));
  date->day_number = DayNumber(day, Substring(date_text, 0, 2), date->year);
}

}  // namespace

int DayNumber(int day, std::string_view month, int year) {
  static const char* const kMonths[12][2] = {
      {"JAN", "01"}, {"FEB", "02"}, {"MAR", "03"}, {"APR", "04"}, {"MAY", "05"}, {"JUN", "06"},
      {"JUL", "07"}, {"AUG", "08"}, {"SEP", "09"}, {"OCT", "10"}, {"NOV", "11"}, {"DEC", "12"}};
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int before = 0;
  for (int m = 0; m < 12; ++m) {
    if (EqualIgnoringCase(month, kMonths[m][0]) || month == kMonths[m][1]) {
      before = kDaysBefore[m];
      break;
    }
  }
  return year * 365 + before + day;
}

int NearestCenturyYear(int year, int this_year) {
  if (year - this_year >= 50) return year - 100;
  if (this_year - year > 50) return year + 100;
  return year;
}

bool SameLogDate(const LogDate& a, const LogDate& b) {
  return a.set == b.set && (!a.set || IsDateText(std::string_view(b.text, b.size), a));
}

bool DateRules::IsDateLine(std::string_view line) const {
  if (style == LogStyle::kCompact) return line.size() >= 4 && memcmp(line.data(), "----", 4) == 0;
  if (style == LogStyle::kExpanded) [[likely]]
    return !line.empty() && line[0] == '>';
  // EleBBS-Go dates every line: MM-DD-YYYY in columns 1 to 10.
  for (size_t at : {0, 1, 3, 4, 6, 7, 8, 9})
    if (!IsDigitAt(line, at)) return false;
  return line[2] == '-' && line[5] == '-';
}

void DateRules::TakeDateLine(std::string_view line, LogDate* date) const {
  if (style == LogStyle::kCompact) {
    // The year is read from the text, so the same text gives the same day.
    const std::string_view text = Substring(line, 16, 9);
    if (!IsDateText(text, *date)) {
      const int year = WholeNumber(ReadNumber(Substring(text, 7, 2)));
      SetDate(text, NearestCenturyYear(year, this_year), date);
    }
  } else if (style == LogStyle::kEleGo) {
    const std::string_view text = Substring(line, 0, 10);
    if (!IsDateText(text, *date)) SetEleGoDate(text, this_year, date);
  } else {
    const std::string_view text = Substring(line, 2, 6);
    if (!IsDateText(text, *date))
      SetDate(text, YearlessDateYear(text, this_year, today_number), date);
  }
}

DateRules MakeDateRules(LogStyle style, const LocalTime& today) {
  DateRules rules;
  rules.style = style;
  rules.this_year = today.year % 100;
  const char month[3] = {static_cast<char>('0' + today.month / 10 % 10),
                         static_cast<char>('0' + today.month % 10), 0};
  rules.today_number = DayNumber(today.day, month, rules.this_year);
  return rules;
}

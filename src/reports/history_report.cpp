// The monthly report: a row per month of the daily history's last months, a bar of calls
// per month, and the totals since its first day.
#include "reports/history_report.h"

#include <algorithm>
#include <cstdint>

#include "common/report_pair.h"
#include "common/text_format.h"
#include "reports/report_files.h"

namespace {

const char kEsc[] = "\x1b";
const int kBarCells = 18;

const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// `text` right-aligned in `width` columns.
std::string Right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A count in `width` columns; one too wide for them in thousands, millions, ... ("12k").
std::string Count(uint64_t value, size_t width) {
  std::string text = std::to_string(value);
  const char* const suffixes = "kMGTPE";
  for (int step = 0; text.size() > width && step < 6; ++step) {
    value /= 1000;
    text = std::to_string(value) + suffixes[step];
  }
  return Right(text, width);
}

// Minutes as h:mm, the hours in as many columns as `width` leaves.
std::string HoursAndMinutes(uint64_t minutes, size_t width) {
  const uint64_t rest = minutes % 60;
  return Count(minutes / 60, width - 3) + ":" + static_cast<char>('0' + rest / 10) +
         static_cast<char>('0' + rest % 10);
}

// Calls per day with one decimal.
std::string PerDay(uint64_t calls, int days, size_t width) {
  if (days <= 0) return Right("0.0", width);
  const uint64_t tenths =
      (calls * 10 + static_cast<uint64_t>(days) / 2) / static_cast<uint64_t>(days);
  if (calls > UINT64_MAX / 20) return Count(calls / static_cast<uint64_t>(days), width);
  return Right(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10), width);
}

// Bytes as megabytes below 1000, else gigabytes, then terabytes.
std::string Amount(uint64_t bytes) {
  const double megabytes = static_cast<double>(bytes) / 1000000;
  if (megabytes < 999.5) return PictureNumber("####", megabytes) + " Meg";
  if (megabytes / 1000 < 9.995) return PictureNumber("#.##", megabytes / 1000) + " Gig";
  if (megabytes / 1000 < 999.5) return PictureNumber("####", megabytes / 1000) + " Gig";
  return Right(Count(bytes / 1000000000000ull, 4), 4) + " Ter";
}

// The bar of a month: full blocks, a half block for the rest, on kBarCells cells for the
// busiest month shown.
std::string Bar(uint64_t calls, uint64_t most) {
  if (most == 0) return "";
  const uint64_t halves = static_cast<uint64_t>(
      static_cast<double>(calls) / static_cast<double>(most) * (2 * kBarCells) + 0.5);
  std::string bar(static_cast<size_t>(halves / 2), '\xDB');
  if (halves % 2) bar += '\xDD';
  return bar;
}

// The columns a month row and the totals row share.
std::string Columns(uint64_t calls, uint64_t minutes, int days, uint64_t downloads,
                    uint64_t bytes) {
  return Count(calls, 8) + " " + HoursAndMinutes(minutes, 12) + " " + PerDay(calls, days, 7) + " " +
         Count(downloads, 9) + "  " + Amount(bytes);
}

std::string Colour(const char* code, bool coloured) {
  return coloured ? std::string(kEsc) + "[" + code + "m" : "";
}

}  // namespace

std::string HistoryReportText(const HistoryMonths& history, const LocalTime& now, bool coloured) {
  ReportText text;
  if (coloured) text.Item(std::string(kEsc) + "[2J");
  text.Line(Colour("1;33;44", coloured) +
            CentreTitle("BBS Monthly History, compiled on " + DateText(now)));
  text.Line(Colour("0;1;36", coloured) +
            " Month       Calls Time on line Per day Downloads    Amount  Calls a month");
  const size_t count = std::min<size_t>(history.months.size(), kReportMonths);
  const size_t from = history.months.size() - count;
  uint64_t most = 0;
  for (size_t i = from; i < history.months.size(); ++i)
    most = std::max(most, history.months[i].calls);
  uint64_t calls = 0, minutes = 0, downloads = 0, bytes = 0;
  int days = 0;
  for (size_t i = 0; i < history.months.size(); ++i) {
    const MonthRow& m = history.months[i];
    AddCount(&calls, m.calls);
    AddCount(&minutes, m.minutes);
    AddCount(&downloads, m.downloads);
    AddCount(&bytes, m.bytes);
    days += m.days;
    if (i < from) continue;
    const std::string month =
        std::string(kMonthNames[(m.month + 11) % 12]) + " " + Right(std::to_string(m.year), 4);
    text.Line(Colour("0;37", coloured) + " " + month + " " +
              Columns(m.calls, m.minutes, m.days, m.downloads, m.bytes) + "  " +
              Colour("1;32", coloured) + Bar(m.calls, most));
  }
  const std::string since =
      history.first_day ? "since " + DateText(DayTime(history.first_day)) : "no history yet";
  text.Line(Colour("1;33", coloured) + " Total    " +
            Columns(calls, minutes, days, downloads, bytes) + "  " + since);
  if (coloured) WriteResetLine(&text);
  return text.bytes;
}

void WriteHistoryReport(const Settings& settings, const HistoryMonths& months,
                        const Platform& platform, Warnings* warnings) {
  const LocalTime now = platform.clock->Now();
  SaveReport(platform.files, settings.history_report + ".ANS", HistoryReportText(months, now, true),
             warnings);
  SaveReport(platform.files, settings.history_report + ".ASC",
             HistoryReportText(months, now, false), warnings);
}

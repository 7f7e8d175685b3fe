// Tests of the monthly report: a whole plain file, and a history longer than the screen.
#include "reports/history_report.h"

#include <gtest/gtest.h>

#include "common/text_format.h"

#include <string>
#include <vector>

namespace {

// A fixed moment, so the title's date does not depend on the day the test runs: 2 January 2027
// prints as 01-02-2027.
LocalTime Now() {
  LocalTime now;
  now.year = 2027;
  now.month = 1;
  now.day = 2;
  return now;
}

HistoryRow Row(DayKey day, int node, uint64_t calls, uint64_t minutes, uint64_t downloads,
               uint64_t bytes) {
  HistoryRow row;
  row.day = day;
  row.node = node;
  row.calls = calls;
  row.minutes = minutes;
  row.downloads = downloads;
  row.bytes = bytes;
  return row;
}

// The text must end with CR LF, as each next line is looked for just past the pair that closed the
// one before. An empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(HistoryReport, PlainFile) {
  // 20 Nov to 2 Jan: November counts 11 days, December 31, January 2; the months between
  // the nodes' rows are summed, and the busiest month has the whole bar.
  const std::vector<HistoryRow> rows = {
      Row(20261120, 1, 40, 125, 3, 1500000),
      Row(20261120, 2, 15, 60, 1, 500000),
      Row(20261215, 1, 124, 6000, 50, 2500000000),
      Row(20270102, 3, 1, 5, 0, 0),
      Row(20261231, 2, 0, 0, 0, 0),
  };
  // The copy keeps the order above, where 2 January stands ahead of 31 December; December must
  // still come out as one row.
  std::vector<HistoryRow> sorted = rows;
  const std::string text = HistoryReportText(MonthsOfHistory(sorted), Now(), false);
  // November is 40 + 15 = 55 calls in 125 + 60 = 185 minutes, or 3:05. Its bar is 55 / 124 * 36 +
  // 0.5 = 16.4 half cells, so 8 full blocks, while January's single call rounds to none. The
  // total's 4.1 is 180 calls over 11 + 31 + 2 = 44 days.
  const std::vector<std::string> want = {
      CentreTitle("BBS Monthly History, compiled on 01-02-2027"),
      " Month       Calls Time on line Per day Downloads    Amount  Calls a month",
      " Nov 2026       55         3:05     5.0         4     2 Meg  \xDB\xDB\xDB\xDB\xDB\xDB\xDB"
      "\xDB",
      " Dec 2026      124       100:00     4.0        50  2.50 Gig  " + std::string(18, '\xDB'),
      " Jan 2027        1         0:05     0.5         0     0 Meg  ",
      " Total         180       103:10     4.1        54  2.50 Gig  since 11-20-2026",
  };
  EXPECT_EQ(Lines(text), want);
  for (const std::string& line : Lines(text)) EXPECT_LE(line.size(), 80u) << line;
}

TEST(HistoryReport, TheLastMonthsFitTheScreenAndTheTotalsTakeThemAll) {
  std::vector<HistoryRow> rows;
  // Thirty months, January 2024 to June 2026, each with one call of 60 minutes.
  for (int month = 0; month < 30; ++month)
    rows.push_back(Row((2024 + month / 12) * 10000 + (month % 12 + 1) * 100 + 1, 1, 1, 60, 0, 0));
  for (bool coloured : {false, true}) {
    const std::vector<std::string> lines =
        Lines(HistoryReportText(MonthsOfHistory(rows), Now(), coloured));
    // Title, heading, 21 months and the totals row make 24 lines.
    ASSERT_EQ(lines.size(), coloured ? 25u : 24u);  // the coloured file's reset line
    // 30 - 21 = 9 months are left out, so the first row shown is the tenth, October 2024.
    EXPECT_NE(lines[2].find("Oct 2024"), std::string::npos) << lines[2];
    EXPECT_NE(lines[22].find("Jun 2026"), std::string::npos) << lines[22];
    // 30 months of 60 minutes each are 30:00; the 21 rows shown would give only 21:00.
    EXPECT_NE(lines[23].find("30:00"), std::string::npos) << lines[23];
    EXPECT_NE(lines[23].find("since 01-01-2024"), std::string::npos) << lines[23];
  }
  // No history yet: the heading and an empty total.
  const std::vector<std::string> empty = Lines(HistoryReportText(HistoryMonths(), Now(), false));
  ASSERT_EQ(empty.size(), 3u);
  EXPECT_NE(empty[2].find("no history yet"), std::string::npos);
}

}  // namespace

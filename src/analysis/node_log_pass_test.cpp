// Tests of the node log pass: day numbers, the window, the filter, dating and today's calls.
#include "analysis/node_log_pass.h"

#include <gtest/gtest.h>

#include "testing/log_fixture.h"

namespace {

TEST(DayNumber, MonthFormsNoLeapDaysNoCenturies) {
  struct Case {
    int day;
    const char* month;
    int year;
    int want;
  };
  const Case cases[] = {
      {15, "Jan", 94, 94 * 365 + 15}, {15, "01", 94, 94 * 365 + 15}, {15, "jAN", 94, 94 * 365 + 15},
      {1, "FEB", 0, 32},              {29, "Feb", 1, 365 + 60},      {1, "Mar", 1, 365 + 60},
      {31, "Dec", 93, 93 * 365 + 365}, {1, "12", 93, 93 * 365 + 335}, {5, "Foo", 2, 735},
      {5, "1", 2, 735},               {0, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.month) + " " + std::to_string(c.day));
    EXPECT_EQ(DayNumber(c.day, c.month, c.year), c.want);
  }
  EXPECT_LT(DayNumber(31, "DEC", 0), DayNumber(1, "JAN", 99));
}

TEST(PassNodeLogs, DateWindow) {
  struct Case {
    float days;
    int today_month, today_day;
    std::string date;  // compact date text, or expanded when 6 characters
    bool inside;
  };
  const Case cases[] = {
      {7, 1, 15, "09 Jan 94", true},  {7, 1, 15, "08 Jan 94", false},
      {7, 1, 15, "20 Jan 94", true},  {31, 1, 5, "06 Dec 93", true},
      {31, 1, 5, "05 Dec 93", false}, {7, 1, 15, "09 Jan", true},
      {7, 1, 15, "08 Jan", false},    {1, 1, 15, "15 Jan 94", true},
      {1, 1, 15, "14 Jan 94", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date + " days " + std::to_string(c.days));
    Board board;
    board.settings.number_of_days = c.days;
    board.today.month = c.today_month;
    board.today.day = c.today_day;
    board.count_today = true;
    if (c.date.size() == 6) {
      board.plan.style = LogStyle::kExpanded;
      board.AddLog(1, {ExpandedDate(c.date), Expanded("10:00:00", "A B on-line at"),
                       Expanded("10:20:00", "off-line")});
    } else {
      board.AddLog(1, {CompactDate(c.date), Compact("10:00:00", "A B on-line at"),
                       Compact("10:20:00", "off-line")});
    }
    board.Run();
    EXPECT_EQ(board.tallies.nodes[1].calls, c.inside ? 1 : 0);
    EXPECT_EQ(board.tallies.nodes[1].minutes, c.inside ? 20 : 0);
  }
}

TEST(PassNodeLogs, UtilityFilterOnOpeningLines) {
  struct Case {
    std::string text;
    bool dropped;
  };
  const Case cases[] = {
      {"RAFILE", true},   {"CLEAN", true},   {"SORT", true},     {"UPDATE", true},
      {"Moved", true},    {"FILELIST", true}, {"IMPORT", true},  {"Removed", true},
      {"Imported", true}, {"in use by another", true}, {"REARC", true}, {"Unable", true},
      {"Sorted", false},  {"Area - x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Board board;
    board.AddLog(1, {CompactDate("14 Jan 94"), Compact("10:00:00", "JO " + c.text + " on-line at"),
                     Compact("10:05:00", "Reason for chat : x"), Compact("10:20:00", "off-line")});
    board.Run();
    EXPECT_EQ(board.tallies.nodes[1].calls, c.dropped ? 0 : 1);
    // A dropped call's lines are ordinary lines, dropped too.
    EXPECT_EQ(board.chat_text.empty(), c.dropped);
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP").find("off-line") == std::string::npos,
              c.dropped);
  }
  // "Area" in columns 15-18 with "-" in column 24, in either style.
  for (LogStyle style : {LogStyle::kCompact, LogStyle::kExpanded}) {
    Board board;
    board.plan.style = style;
    const std::string area = "+ 10:00:00  xxArea  12 - on-line at";
    ASSERT_EQ(area.substr(14, 4), "Area");
    ASSERT_EQ(area[23], '-');
    const std::string date =
        style == LogStyle::kCompact ? CompactDate("14 Jan 94") : ExpandedDate("14 Jan");
    board.AddLog(1, {date, area, Compact("10:20:00", "off-line")});
    board.Run();
    EXPECT_EQ(board.tallies.nodes[1].calls, 0);
  }
}

TEST(PassNodeLogs, DatesCarryOverBetweenNodes) {
  Board board;
  board.plan.node_count = 2;
  const std::vector<std::string> call = {Compact("10:00:00", "A B on-line at"),
                                         Compact("10:10:00", "off-line")};
  // Node 1: a call before any date line (day 0, dropped), then a dated one. Its last date
  // line is dropped by the filter, which leaves its date-pending flag set.
  board.AddLog(1, {call[0], call[1], CompactDate("14 Jan 94"), call[0], call[1],
                   CompactDate("13 Jan 94 UPDATE")});
  // Node 2 has no date line: its lines take node 1's last date (13 Jan).
  board.AddLog(2, {Compact("09:00:00", "Ordinary line"), call[0], call[1]});
  board.Run();
  EXPECT_EQ(board.tallies.nodes[1].calls, 1);
  EXPECT_EQ(board.tallies.nodes[2].calls, 1);
  EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"),
            LogText({CompactDate("14 Jan 94"), call[0], call[1]}));
  // The pending flag does not carry over: node 2's first line is not written.
  EXPECT_EQ(board.host.Contents("/c/ra/RA2.TMP"), LogText(call));
}

TEST(PassNodeLogs, DateLineInsideCallDoesNotRedate) {
  Board board;
  const std::vector<std::string> lines = {
      CompactDate("14 Jan 94"), Compact("23:50:00", "A B on-line at"), CompactDate("15 Jan 94"),
      Compact("00:10:00", "off-line"), Compact("09:00:00", "C D on-line at"),
      Compact("09:30:00", "off-line")};
  board.AddLog(1, lines);
  board.Run();
  // Today (15 Jan) is not counted, yet both calls count: the pass still dates them 14 Jan.
  EXPECT_EQ(board.tallies.nodes[1].calls, 2);
  EXPECT_EQ(board.tallies.nodes[1].minutes, 50);
  EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), LogText(lines));
}

TEST(PassNodeLogs, TodaysCalls) {
  const std::vector<std::string> yesterday = {CompactDate("14 Jan 94"),
                                              Compact("10:00:00", "A B on-line at"),
                                              Compact("10:10:00", "off-line")};
  const std::vector<std::string> today = {CompactDate("15 Jan 94"),
                                          Compact("08:00:00", "C D on-line at"), "",
                                          Compact("08:01:00", "Reason for chat : hi"),
                                          Compact("08:30:00", "Lost carrier")};
  std::vector<std::string> log = yesterday;
  log.insert(log.end(), today.begin(), today.end());
  for (bool count_today : {false, true}) {
    SCOPED_TRACE(count_today);
    Board board;
    board.count_today = count_today;
    board.AddLog(1, log);
    board.Run();
    EXPECT_EQ(board.tallies.nodes[1].calls, count_today ? 2 : 1);
    EXPECT_EQ(board.tallies.nodes[1].minutes, count_today ? 40 : 10);
    EXPECT_EQ(board.chat_text.empty(), !count_today);
    std::vector<std::string> want = log;
    if (count_today) want.erase(want.begin() + 5);  // the parser leaves blank lines out
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), LogText(want));
    // Lines of an untallied call are not counted as read.
    EXPECT_EQ(board.progress.lines_read, count_today ? 8.0f : 5.0f);
  }
}

TEST(PassNodeLogs, TodaysCallEdges) {
  Board board;
  // A call that closes on its own opening line; a call cut off by the end of the log,
  // whose blank last line is left out (earlier blank lines stay).
  const std::string opens_closed = Compact("08:00:00", "C D on-line at, off-line");
  board.AddLog(1, {CompactDate("15 Jan 94"), opens_closed, Compact("08:05:00", "Menu"),
                   Compact("09:00:00", "E F on-line at"), " ", Compact("09:05:00", "Menu"), "  "});
  board.Run();
  EXPECT_EQ(board.tallies.nodes[1].calls, 0);
  EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"),
            LogText({CompactDate("15 Jan 94"), opens_closed, Compact("09:00:00", "E F on-line at"),
                     " ", Compact("09:05:00", "Menu")}));
}

TEST(PassNodeLogs, ExpandedYearFromSystemDate) {
  Board board;
  board.plan.style = LogStyle::kExpanded;
  board.today.year = 2003;
  board.today.day = 2;
  board.settings.number_of_days = 5;
  // 30 Dec takes the year 03 as well, so it lies far in the future: inside the window.
  board.AddLog(1, {ExpandedDate("30 Dec"), Expanded("10:00:00", "A B on-line at"),
                   Expanded("10:15:00", "off-line"), ExpandedDate("01 Jan"),
                   Expanded("11:00:00", "A B on-line at"), Expanded("11:05:00", "off-line")});
  board.Run();
  EXPECT_EQ(board.tallies.nodes[1].calls, 2);
  EXPECT_EQ(board.tallies.nodes[1].minutes, 20);
}

TEST(PassNodeLogs, ProgressLineAndSizeBasis) {
  Board board;
  board.plan.node_count = 2;
  board.progress.row = 15;
  const std::vector<std::string> lines = {CompactDate("14 Jan 94")};
  board.AddLog(1, lines);
  board.AddLog(2, lines);
  board.Run();
  EXPECT_EQ(board.console.Row(15), "  \xFE Processing node 2's log file.");
  EXPECT_EQ(board.progress.size_basis, (LogText(lines).size() + 1) / 53.0f);
  EXPECT_EQ(board.progress.lines_read, 1.0f);
}

}  // namespace

namespace {

TEST(PassNodeLogs, WholeBoard) {
  const std::vector<std::string> node1 = {
      CompactDate("07 Jan 94"),
      Compact("10:00:00", "Old One on-line at 2400"),
      Compact("10:20:00", "Old One off-line"),
      CompactDate("13 Jan 94"),
      Compact("03:00:00", "SORT messages"),
      Compact("23:30:00", "Night Owl on-line at 14400"),
      Compact("23:35:00", "Quitting to DOS, errorlevel 34"),
      CompactDate("14 Jan 94"),
      Compact("00:05:00", "Night Owl back on-line"),
      Compact("00:06:00", "Download [Zmodem] FILE.ZIP"),
      Compact("00:08:00", "FILE.ZIP (20480 bytes, 2000 cps)"),
      Compact("00:09:00", "Reason for chat : wants a game"),
      Compact("00:10:00", "Night Owl off-line"),
      Compact("08:00:00", "Between calls"),
      ""};
  const std::vector<std::string> node2 = {
      Compact("09:00:00", "Early Bird on-line at 2400"),
      Compact("09:01:00", "Executing DOS shell - C:\\DOORS\\TW.BAT"),
      Compact("09:21:00", "Returned from the door"),
      Compact("09:30:00", "Lost carrier"),
      CompactDate("15 Jan 94"),
      Compact("01:00:00", "Today Caller on-line at 9600"),
      Compact("01:02:00", "Reason for chat : not counted"),
      Compact("01:30:00", "Today Caller off-line")};
  const std::string hidden = "\x1a" + LogText({Compact("02:00:00", "Hidden on-line at 2400"),
                                               Compact("02:30:00", "Hidden off-line")});
  std::vector<std::string> kept1 = {node1[3]};
  kept1.insert(kept1.end(), node1.begin() + 5, node1.begin() + 13);
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    Board board;
    board.plan.node_count = 2;
    board.settings.overwrite = overwrite;
    board.settings.door_tracking = true;
    DoorEntry game, tw;
    game.key = "34";
    tw.key = "C:\\DOORS\\TW.BAT";
    board.settings.type15.push_back(game);
    board.settings.type7.push_back(tw);
    board.AddLog(1, node1);
    board.host.AddFile("/c/ra/RA2.LOG", LogText(node2) + hidden);
    board.Run();

    const NodeTally& t1 = board.tallies.nodes[1];
    const NodeTally& t2 = board.tallies.nodes[2];
    EXPECT_EQ(t1.calls, 1);
    EXPECT_EQ(t1.minutes, 40);
    EXPECT_EQ(t1.downloads, 1);
    EXPECT_EQ(t1.bytes, 20480.0f);
    EXPECT_EQ(t2.calls, 1);
    EXPECT_EQ(t2.minutes, 30);
    EXPECT_EQ(board.tallies.nodes[3].calls, 0);  // the totals position stays for the table
    EXPECT_EQ(board.settings.type15[0].minutes, 30);
    EXPECT_EQ(board.settings.type15[0].hits, 1);
    EXPECT_EQ(board.settings.type7[0].minutes, 20);
    EXPECT_EQ(board.settings.type7[0].hits, 1);
    EXPECT_EQ(board.chat_text, "Night Owl" + std::string(16, ' ') + "wants a game\r\n");
    EXPECT_EQ(board.run_log_text,
              "Night Owl on node 1 from 23:30:00 to 00:10:00 for a total of 40 minutes.\r\n"
              "Early Bird on node 2 from 09:00:00 to 09:30:00 for a total of 30 minutes.\r\n");
    if (overwrite) {
      EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"), LogText(kept1));
      // Calls after a stray end-of-file byte would be lost: that log stays as it was.
      EXPECT_EQ(board.host.Contents("/c/ra/RA2.LOG"), LogText(node2) + hidden);
      EXPECT_FALSE(board.host.Exists("/c/ra/RA1.TMP"));
      EXPECT_FALSE(board.host.Exists("/c/ra/RA2.TMP"));
      EXPECT_EQ(board.warnings.count(), 1);
    } else {
      EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"), LogText(node1));
      EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), LogText(kept1));
      EXPECT_EQ(board.host.Contents("/c/ra/RA2.TMP"), LogText(node2));
      EXPECT_EQ(board.warnings.count(), 0);
    }
  }
}

}  // namespace

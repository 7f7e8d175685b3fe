// Tests of the node log pass: the window, the filter, dating, today's calls and the workers.
#include "analysis/node_log_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "testing/log_fixture.h"

namespace {

TEST(PassNodeLogs, DateWindow) {
  struct Case {
    float days;
    int today_month, today_day;
    std::string date;  // compact date text, or expanded when 6 characters
    bool inside;
  };
  const Case cases[] = {
      {7, 1, 15, "09 Jan 94", true}, {7, 1, 15, "08 Jan 94", false}, {7, 1, 15, "20 Jan 94", true},
      {31, 1, 5, "06 Dec 93", true}, {31, 1, 5, "05 Dec 93", false}, {7, 1, 15, "09 Jan", true},
      {7, 1, 15, "08 Jan", false},   {1, 1, 15, "15 Jan 94", true},  {1, 1, 15, "14 Jan 94", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date + " days " + std::to_string(static_cast<int>(c.days)));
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

TEST(PassNodeLogs, UtilityFilter) {
  const std::vector<std::string> words = {
      "RAFILE",   "CLEAN",  "SORT",    "UPDATE",   "Moved",
      "FILELIST", "IMPORT", "Removed", "Imported", "in use by another",
      "REARC",    "Unable"};
  const std::vector<std::string> call = {Compact("10:00:00", "A B on-line at"),
                                         Compact("10:20:00", "off-line")};
  // Any other line holding a word is noise: a date line that holds one is not kept.
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    Board board;
    board.AddLog(1, {CompactDate("14 Jan 94 " + word), call[0], call[1]});
    board.Run();
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), LogText(call));
  }
  // "Area" in columns 15-18 with "-" in column 24, in either style; elsewhere, or a
  // word in other letters, is no reason to drop. A date line dropped as noise leaves its
  // date pending, so the next kept line is written in its place.
  const std::string area_date = "> 14 Jan  Sat Area  12 - scanned";
  const std::string area_line = "+ 10:00:00  xxArea  12 - scanned";
  ASSERT_EQ(area_date.substr(14, 4) + area_line.substr(14, 4), "AreaArea");
  ASSERT_EQ(std::string() + area_date[23] + area_line[23], "--");
  const std::string noisy_date = CompactDate("14 Jan 94 UPDATE");
  const std::string other_area = Compact("10:00:00", "Area 12 - scanned");
  struct Case {
    LogStyle style;
    std::vector<std::string> before_call, kept;
  };
  const Case cases[] = {
      {LogStyle::kExpanded, {area_date}, {}},
      {LogStyle::kCompact, {noisy_date, area_line}, {}},
      {LogStyle::kExpanded, {"> 14 Jan  Area 12 - scanned"}, {"> 14 Jan  Area 12 - scanned"}},
      {LogStyle::kCompact, {noisy_date, other_area}, {other_area}},
      {LogStyle::kCompact, {CompactDate("14 Jan 94 Sorted")}, {CompactDate("14 Jan 94 Sorted")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before_call.back());
    Board board;
    board.plan.style = c.style;
    std::vector<std::string> log = c.before_call, want = c.kept;
    log.insert(log.end(), call.begin(), call.end());
    want.insert(want.end(), call.begin(), call.end());
    board.AddLog(1, log);
    board.Run();
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), LogText(want));
  }
}

TEST(PassNodeLogs, CallerNamedLikeUtilityIsCounted) {
  std::vector<std::string> openings = {
      Compact("10:00:00", "MR CLEAN on-line at 2400"),
      Compact("10:00:00", "Bob UPDATEGRAFF on-line at 2400"),
      // the word and "on-line at" far apart in the line
      Compact("10:00:00", "SORT" + std::string(80, 'x') + " on-line at 2400"),
      "+ 10:00:00  xxArea  12 - on-line at"};
  for (const char* word : {"RAFILE", "Moved", "FILELIST", "IMPORT", "Removed", "Imported",
                           "in use by another", "REARC", "Unable"})
    openings.push_back(Compact("10:00:00", std::string("JO ") + word + " on-line at"));
  ASSERT_EQ(openings[3].substr(14, 4), "Area");
  ASSERT_EQ(openings[3][23], '-');
  for (const std::string& opening : openings) {
    SCOPED_TRACE(opening);
    Board board;
    const std::vector<std::string> log = {CompactDate("14 Jan 94"), opening,
                                          Compact("10:05:00", "Reason for chat : x"),
                                          Compact("10:20:00", "off-line")};
    board.AddLog(1, log);
    board.Run();
    EXPECT_EQ(board.tallies.nodes[1].calls, 1);
    EXPECT_EQ(board.tallies.nodes[1].minutes, 20);
    EXPECT_FALSE(board.chat_text.empty());
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), LogText(log));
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
  const std::vector<std::string> lines = {CompactDate("14 Jan 94"),
                                          Compact("23:50:00", "A B on-line at"),
                                          CompactDate("15 Jan 94"),
                                          Compact("00:10:00", "off-line"),
                                          Compact("09:00:00", "C D on-line at"),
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
  const std::vector<std::string> today = {
      CompactDate("15 Jan 94"), Compact("08:00:00", "C D on-line at"), "",
      Compact("08:01:00", "Reason for chat : hi"), Compact("08:30:00", "Lost carrier")};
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

// A day separator's two-digit year lies in the century nearest today; an expanded date
// line's year is the latest that puts it no more than one day after today.
TEST(PassNodeLogs, DatesOfOtherYearsAndCenturies) {
  struct Case {
    int year, month, day;  // today
    float days;
    std::string date;  // compact date text, expanded when 6 characters, none when empty
    bool inside;
  };
  const Case cases[] = {
      {2000, 1, 5, 10, "27 Dec 99", true},
      {2000, 1, 5, 10, "26 Dec 99", false},
      {2026, 1, 15, 7, "14 Jan 96", false},
      {2026, 1, 15, 7, "15 Jan 76", false},
      {2026, 1, 15, 7, "15 Jan 75", true},
      {1994, 1, 15, 7, "15 Jan 44", false},
      {1994, 1, 15, 7, "15 Jan 43", true},
      {1999, 12, 31, 7, "01 Jan 00", true},
      // a year of no digits reads as 0 and is placed like any other
      {1994, 1, 15, 7, "15 Jan xx", true},
      {2026, 1, 15, 7, "15 Jan xx", false},
      // before the first date line the year is 0, whatever today's century
      {2000, 1, 5, 10, "", true},
      {1994, 1, 15, 7, "", false},
      {1994, 1, 15, 27, "20 Dec", true},
      {1994, 1, 15, 26, "20 Dec", false},
      {1994, 1, 15, 7, "17 Jan", false},
      {1994, 1, 15, 7, "16 Jan", true},
      {1994, 1, 15, 1, "15 Jan", true},
      {1994, 1, 15, 1, "14 Jan", false},
      {1994, 12, 31, 7, "01 Jan", true},
      {1994, 12, 31, 7, "02 Jan", false},
      {1994, 12, 31, 7, "25 Dec", true},
      {1994, 12, 31, 7, "24 Dec", false},
      {2000, 1, 5, 10, "27 Dec", true},
      {2000, 1, 5, 10, "26 Dec", false},
      {1999, 12, 31, 7, "01 Jan", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date + " on " + std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day) + ", days " + std::to_string(static_cast<int>(c.days)));
    Board board;
    board.today.year = c.year;
    board.today.month = c.month;
    board.today.day = c.day;
    board.settings.number_of_days = c.days;
    board.count_today = true;
    std::vector<std::string> log;
    if (c.date.size() == 6) {
      board.plan.style = LogStyle::kExpanded;
      log = {ExpandedDate(c.date), Expanded("10:00:00", "A B on-line at"),
             Expanded("10:20:00", "off-line")};
    } else {
      log = {CompactDate(c.date), Compact("10:00:00", "A B on-line at"),
             Compact("10:20:00", "off-line")};
      if (c.date.empty()) log.erase(log.begin());
    }
    board.AddLog(1, log);
    board.Run();
    EXPECT_EQ(board.tallies.nodes[1].calls, c.inside ? 1 : 0);
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), c.inside ? LogText(log) : "");
  }
}

TEST(PassNodeLogs, TodayAcrossYears) {
  // A date of today is today's in any year reading: its call is copied, not tallied.
  struct Case {
    int year, month, day;
    std::string date;
  };
  const Case cases[] = {{2000, 1, 1, "01 Jan 00"},
                        {2026, 12, 31, "31 Dec 26"},
                        {2000, 1, 1, "01 Jan"},
                        {1994, 12, 31, "31 Dec"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    Board board;
    board.today.year = c.year;
    board.today.month = c.month;
    board.today.day = c.day;
    board.settings.number_of_days = 1;
    std::vector<std::string> log;
    if (c.date.size() == 6) {
      board.plan.style = LogStyle::kExpanded;
      log = {ExpandedDate(c.date), Expanded("10:00:00", "A B on-line at"),
             Expanded("10:20:00", "off-line")};
    } else {
      log = {CompactDate(c.date), Compact("10:00:00", "A B on-line at"),
             Compact("10:20:00", "off-line")};
    }
    board.AddLog(1, log);
    board.Run();
    EXPECT_EQ(board.tallies.nodes[1].calls, 0);
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), LogText(log));
  }
}

TEST(PassNodeLogs, CrashedCalls) {
  // A call the node's crash left open ends before the next caller's opening line, which
  // the pass then reads, dates, filters and hands on like any line.
  const std::string crashed = Compact("23:00:00", "Door Player on-line at 2400");
  const std::string shell = Compact("23:10:00", "DOS shell - DOORS\\TW.BAT");
  const std::string next = Compact("09:00:00", "Next Caller on-line at 9600");
  const std::string chat = Compact("09:05:00", "Reason for chat : my own request");
  const std::string next_close = Compact("09:30:00", "Next Caller off-line");
  const std::string named = "Next Caller" + std::string(14, ' ') + "my own request\r\n";
  struct Case {
    const char* what;
    bool count_today;
    std::vector<std::string> log, trimmed;
    int calls;
    int32_t minutes;
    float lines_read;
    std::string chat, run_log;
  };
  const Case cases[] = {
      // The restart's day separator stands inside the crashed call: the next caller is
      // still dated 14 Jan, so counted although today is not.
      {"tallied; the restart does not re-date the next caller",
       false,
       {CompactDate("14 Jan 94"), crashed, shell, CompactDate("15 Jan 94"), "", next, chat,
        next_close},
       {CompactDate("14 Jan 94"), crashed, shell, CompactDate("15 Jan 94"), next, chat, next_close},
       2,
       40,
       8,
       named,
       "Door Player on node 1 from 23:00:00 to 23:10:00 for a total of 10 minutes.\r\n"
       "Next Caller on node 1 from 09:00:00 to 09:30:00 for a total of 30 minutes.\r\n"},
      // Today's untallied call keeps its blank lines up to the cut; the opening line after
      // it counts as read, as does the blank line after the last call; copied lines don't.
      {"untallied today",
       false,
       {CompactDate("15 Jan 94"), crashed, shell, " ", "", next, chat, "", next_close, ""},
       {CompactDate("15 Jan 94"), crashed, shell, " ", "", next, chat, "", next_close},
       0,
       0,
       4,
       "",
       ""},
      {"today counted",
       true,
       {CompactDate("15 Jan 94"), crashed, shell, " ", "", next, chat, next_close},
       {CompactDate("15 Jan 94"), crashed, shell, next, chat, next_close},
       2,
       40,
       8,
       named,
       "Door Player on node 1 from 23:00:00 to 23:10:00 for a total of 10 minutes.\r\n"
       "Next Caller on node 1 from 09:00:00 to 09:30:00 for a total of 30 minutes.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.count_today = c.count_today;
    board.settings.door_tracking = true;
    DoorEntry tw;
    tw.key = "DOORS\\TW.BAT";
    board.settings.type7.push_back(tw);
    board.AddLog(1, c.log);
    board.Run();
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), LogText(c.trimmed));
    EXPECT_EQ(board.tallies.nodes[1].calls, c.calls);
    EXPECT_EQ(board.tallies.nodes[1].minutes, c.minutes);
    EXPECT_EQ(board.progress.lines_read, c.lines_read);
    EXPECT_EQ(board.chat_text, c.chat);
    EXPECT_EQ(board.run_log_text, c.run_log);
    // The door that took the node down: one use of 0 minutes.
    EXPECT_EQ(board.tallies.type7[0].minutes, 0);
    EXPECT_EQ(board.tallies.type7[0].hits, c.calls ? 1 : 0);
  }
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
  const std::vector<std::string> node1 = {CompactDate("07 Jan 94"),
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
    EXPECT_EQ(board.tallies.type15[0].minutes, 30);
    EXPECT_EQ(board.tallies.type15[0].hits, 1);
    EXPECT_EQ(board.tallies.type7[0].minutes, 20);
    EXPECT_EQ(board.tallies.type7[0].hits, 1);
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

namespace {

// A busy node log of the days up to 15 Jan 94 (some before a 7-day window): calls with a
// download, a chat request, a Type 15 door and a Type 7 door, in either style.
std::vector<std::string> BusyLog(int node, LogStyle style, int calls) {
  auto line = [style](int day, const std::string& time, const std::string& text) {
    if (style == LogStyle::kCompact) return Compact(time, text);
    return "+ " + std::to_string(day) + " Jan " + time + "      " + text;
  };
  auto date = [style](int day) {
    const std::string text = std::to_string(day) + " Jan";
    return style == LogStyle::kCompact ? CompactDate(text + " 94") : ExpandedDate(text);
  };
  std::vector<std::string> lines;
  for (int i = 0; i < calls; ++i) {
    const int day = 10 + i * 6 / calls;  // 10 .. 15 Jan
    if (i == 0 || day != 10 + (i - 1) * 6 / calls) lines.push_back(date(day));
    char t[6][9];
    for (int s = 0; s < 6; ++s)
      snprintf(t[s], sizeof t[s], "%02d:%02d:%02d", 8 + i % 12, (i * 7 + s * 4) % 60, s);
    const std::string name = "Caller " + std::to_string(node * 1000 + i);
    lines.push_back(line(day, t[0], name + " on-line at 2400 bps"));
    lines.push_back(line(day, t[1], "Download [Zmodem] C:\\FILES\\F" + std::to_string(i) + ".ZIP"));
    lines.push_back(line(day, t[1], "F.ZIP (" + std::to_string(1000 + i) + " bytes), 300 cps"));
    if (i % 3 == 0)
      lines.push_back(line(day, t[2], "Reason for chat : question " + std::to_string(i)));
    lines.push_back(line(day, t[3], "Quitting to DOS, errorlevel 35"));
    lines.push_back(line(day, t[4], name + " back on-line"));
    if (i % 4 == 0) {
      lines.push_back(line(day, t[4], "DOS shell - DOORS\\TW.BAT"));
      lines.push_back(line(day, t[5], "Menu"));
    }
    lines.push_back(line(day, t[5], name + " off-line"));
  }
  return lines;
}

// Ten nodes: busy logs (node 1's starts days before the window), lines before the first
// date line that change nothing (node 2), a call before it (node 3), a log of one call
// with no date line (node 4), a log that is a directory (node 5), a busy log with data
// after an end-of-file byte (node 6: a warning when trimming), a missing one (7), a call
// over midnight whose door restart writes the next day's date line inside it (8), NUL
// bytes amid a busy log (9) and many calls before the first date line (10).
void FillBoard(LogStyle style, bool overwrite, Board* board) {
  board->plan.style = style;
  board->plan.node_count = 7;
  board->settings.overwrite = overwrite;
  board->settings.run_log_mode = RunLogMode::kDebug;  // many run-log lines for each piece
  board->settings.door_tracking = true;
  DoorEntry lord, tw;
  lord.key = "35";
  tw.key = "DOORS\\TW.BAT";
  board->settings.type15.push_back(lord);
  board->settings.type7.push_back(tw);
  const std::string early = style == LogStyle::kCompact
                                ? Compact("07:00:00", "Early Bird on-line at")
                                : Expanded("07:00:00", "Early Bird on-line at");
  const std::string early_off = style == LogStyle::kCompact
                                    ? Compact("07:30:00", "Early Bird off-line")
                                    : Expanded("07:30:00", "Early Bird off-line");
  std::vector<std::string> old = {
      style == LogStyle::kCompact ? CompactDate("02 Jan 94") : ExpandedDate("02 Jan"), early,
      early_off};
  std::vector<std::string> one = BusyLog(1, style, 150);
  old.insert(old.end(), one.begin(), one.end());
  board->AddLog(1, old);
  std::vector<std::string> two = {"  a stray line", Compact("06:00:00", "RAFILE done")};
  std::vector<std::string> busy = BusyLog(2, style, 150);
  two.insert(two.end(), busy.begin(), busy.end());
  board->AddLog(2, two);
  std::vector<std::string> three = {early, early_off};
  busy = BusyLog(3, style, 150);
  three.insert(three.end(), busy.begin(), busy.end());
  board->AddLog(3, three);
  board->AddLog(4, {early, early_off});
  board->host.AddDirectory("/c/ra/RA5.LOG");
  board->host.AddFile("/c/ra/RA6.LOG", LogText(BusyLog(6, style, 150)) + "\x1a" + LogText({early}));
  board->plan.node_count = 10;
  auto line = [style](const std::string& time, const std::string& text) {
    return style == LogStyle::kCompact ? Compact(time, text) : Expanded(time, text);
  };
  auto date = [style](const std::string& day) {
    return style == LogStyle::kCompact ? CompactDate(day + " Jan 94") : ExpandedDate(day + " Jan");
  };
  std::vector<std::string> eight;
  for (int night = 10; night <= 13; ++night) {
    eight.push_back(date(std::to_string(night)));
    for (int i = 0; i < 4; ++i) {
      const std::string time = "2" + std::to_string(i) + ":00:00";
      eight.push_back(line(time, "Owl " + std::to_string(i) + " on-line at 2400 bps"));
      eight.push_back(line(time, "Owl off-line"));
    }
    eight.push_back(line("23:50:00", "Night Owl on-line at 2400 bps"));
    eight.push_back(line("23:55:00", "Quitting to DOS, errorlevel 35"));
    eight.push_back(date(std::to_string(night + 1)));
    eight.push_back(line("00:05:00", "Night Owl back on-line"));
    eight.push_back(line("00:06:00", "Night Owl off-line"));
    for (int i = 0; i < 3; ++i) {
      eight.push_back(line("01:0" + std::to_string(i) + ":00", "Bird on-line at 9600 bps"));
      eight.push_back(line("01:0" + std::to_string(i) + ":30", "Bird off-line"));
    }
  }
  board->AddLog(8, eight);
  const std::string nine = LogText(BusyLog(9, style, 150));
  board->host.AddFile("/c/ra/RA9.LOG", nine.substr(0, nine.size() / 2) + std::string(3, '\0') +
                                           nine.substr(nine.size() / 2));
  std::vector<std::string> ten;
  for (int i = 0; i < 30; ++i) ten.insert(ten.end(), {early, early_off});
  busy = BusyLog(10, style, 60);
  ten.insert(ten.end(), busy.begin(), busy.end());
  board->AddLog(10, ten);
}

// A log whose last line has no line end yet (the node is writing it): the copy ends with
// that line unended too, when it is kept, so what the node writes next continues it. Any
// other line keeps its CR LF, whatever its bytes.
TEST(PassNodeLogs, UnendedLastLineStaysUnended) {
  std::vector<std::string> before;  // kept whole in every case
  before.push_back(CompactDate("14 Jan 94"));
  for (const char* hour : {"10", "11", "12"}) {
    const std::string at = std::string(hour) + ":";
    before.insert(before.end(), {Compact(at + "00:00", "A B on-line at 2400"),
                                 Compact(at + "05:00", "Menu"), Compact(at + "10:00", "off-line")});
  }
  const std::string open = Compact("13:00:00", "C D on-line at 2400") + "\r\n";
  const std::string today = CompactDate("15 Jan 94") + "\r\n";
  const std::string today_open = Compact("08:00:00", "E F on-line at 2400") + "\r\n";
  const std::string menu = Compact("13:05:00", "Menu");
  const std::string nul(1, '\0');
  struct Case {
    const char* what;
    std::string tail, want;  // the log's bytes after `before`, and the copy's
    int calls;
  };
  const Case cases[] = {
      {"a call's last line", open + "+ 13:05:00  Men", open + "+ 13:05:00  Men", 4},
      {"a call's opening line", "+ 13:00:00  C D on-line at 24", "+ 13:00:00  C D on-line at 24",
       4},
      {"a date line", CompactDate("15 Jan 94"), CompactDate("15 Jan 94"), 3},
      {"an untallied call's last line", today + today_open + "+ 08:05:00  Me",
       today + today_open + "+ 08:05:00  Me", 3},
      {"an untallied call's opening line", today + "+ 08:00:00  E F on-line at 24",
       today + "+ 08:00:00  E F on-line at 24", 3},
      {"an opening line cut short", "+ 13:00:00  C D on-l", "+ 13:00:00  C D on-l", 3},
      {"a line outside calls, the last kept one's twin", Compact("12:10:00", "off-line"),
       Compact("12:10:00", "off-line"), 3},
      {"utility noise", Compact("13:00:00", "CLEAN messages"),
       Compact("13:00:00", "CLEAN messages"), 3},
      {"an untallied call's blank line before its blank last",
       today + today_open + "   \r\n" + "   ", today + today_open + "   \r\n", 3},
      {"a lone CR ends it", open + menu + "\r", open + menu + "\r\n", 4},
      {"a byte 26 ends it", open + menu + "\x1a", open + menu + "\r\n", 4},
      {"a lone LF stays in it", open + menu + "\n", open + menu + "\n", 4},
      {"a NUL in it (read in turn)", open + "+ 13:05:00  Me" + nul + "nu", open + menu, 4},
  };
  struct Pass {
    int workers;
    uint64_t piece_bytes;
  };
  const Pass passes[] = {{1, kPieceBytes}, {2, 61}, {3, 200}, {8, kPieceBytes}};
  for (const Case& c : cases) {
    for (bool overwrite : {false, true}) {
      for (const Pass& pass : passes) {
        SCOPED_TRACE(std::string(c.what) + (overwrite ? ", trimming" : ", copy kept") + ", " +
                     std::to_string(pass.workers) + " workers, pieces of " +
                     std::to_string(pass.piece_bytes));
        Board board;
        board.settings.overwrite = overwrite;
        board.workers = pass.workers;
        board.piece_bytes = pass.piece_bytes;
        board.host.AddFile("/c/ra/RA1.LOG", LogText(before) + c.tail);
        board.Run();
        EXPECT_EQ(board.host.Contents(overwrite ? "/c/ra/RA1.LOG" : "/c/ra/RA1.TMP"),
                  LogText(before) + c.want);
        EXPECT_EQ(board.tallies.nodes[1].calls, c.calls);
      }
    }
  }
}

// The workers' run leaves every file, and writes every console line, as the lone one's.
void ExpectSameFilesAndConsole(Board& board, Board& alone) {
  EXPECT_EQ(board.host.AllFiles(), alone.host.AllFiles());
  for (const std::string& path : alone.host.AllFiles())
    EXPECT_EQ(board.host.Contents(path), alone.host.Contents(path)) << path;
  EXPECT_EQ(board.console.output_, alone.console.output_);
  EXPECT_EQ(board.console.errors_, alone.console.errors_);
}

// The same board read in EleBBS's words: its downloads of one line, its shell lines, and
// its logs read whole on one worker.
void UseDialect(LogDialect dialect, Board* board) {
  board->settings.dialect = dialect;
  board->plan.dialect = dialect;
}

TEST(PassNodeLogs, WorkersLeaveWhatOneWorkerLeaves) {
  for (LogDialect dialect : {LogDialect::kRa, LogDialect::kEleBbs})
    for (LogStyle style : {LogStyle::kCompact, LogStyle::kExpanded}) {
      for (bool overwrite : {false, true}) {
        SCOPED_TRACE(std::string(dialect == LogDialect::kRa ? "RA, " : "EleBBS, ") +
                     (style == LogStyle::kCompact ? "compact" : "expanded") +
                     (overwrite ? ", trimming" : ", copies kept"));
        Board alone;
        FillBoard(style, overwrite, &alone);
        UseDialect(dialect, &alone);
        alone.Run();
        ASSERT_GT(alone.tallies.nodes[6].calls, 0);
        // Pieces as large as a run's (one a log), of a few calls, and of one or two lines.
        const uint64_t piece_sizes[] = {kPieceBytes, 700, 61};
        for (int workers : {2, 3, 8})
          for (uint64_t piece_bytes : piece_sizes) {
            SCOPED_TRACE(std::to_string(workers) + " workers, pieces of " +
                         std::to_string(piece_bytes));
            Board board;
            FillBoard(style, overwrite, &board);
            UseDialect(dialect, &board);
            board.workers = workers;
            board.piece_bytes = piece_bytes;
            board.Run();
            ExpectSameFilesAndConsole(board, alone);
            EXPECT_EQ(board.warnings.count(), alone.warnings.count());
            for (int node = 1; node <= 10; ++node) {
              const NodeTally& a = alone.tallies.nodes[static_cast<size_t>(node)];
              const NodeTally& b = board.tallies.nodes[static_cast<size_t>(node)];
              EXPECT_EQ(b.calls, a.calls) << node;
              EXPECT_EQ(b.minutes, a.minutes) << node;
              EXPECT_EQ(b.downloads, a.downloads) << node;
              EXPECT_EQ(b.bytes, a.bytes) << node;
              EXPECT_EQ(b.unsized_downloads, a.unsized_downloads) << node;
            }
            EXPECT_EQ(board.tallies.type15[0].minutes, alone.tallies.type15[0].minutes);
            EXPECT_EQ(board.tallies.type15[0].hits, alone.tallies.type15[0].hits);
            EXPECT_EQ(board.tallies.type7[0].minutes, alone.tallies.type7[0].minutes);
            EXPECT_EQ(board.tallies.type7[0].hits, alone.tallies.type7[0].hits);
          }
      }
    }
}

}  // namespace

namespace {

// A log a node appends to while the pass reads it: the pass reads it no further than its
// size measured under the lock, whether in turn or in pieces, so a call appended meanwhile
// is neither tallied nor copied (once, twice or in part); it stays in the log for the
// next run.
TEST(PassNodeLogs, ALogIsReadUpToItsSizeUnderTheLock) {
  const std::string late = LogText({Compact("23:50:00", "Late Caller on-line at 2400 bps"),
                                    Compact("23:58:00", "Late Caller off-line")});
  auto fill = [](Board* board) {
    board->plan.node_count = 2;
    board->settings.overwrite = false;  // the copy is kept beside the log, grown or not
    for (int node = 1; node <= 2; ++node)
      board->AddLog(node, BusyLog(node, LogStyle::kCompact, 60));
  };
  Board alone;
  fill(&alone);
  alone.Run();
  const uint64_t size = alone.host.Contents("/c/ra/RA1.LOG").size();
  for (int workers : {1, 3})
    for (uint64_t piece_bytes : {uint64_t{61}, uint64_t{700}})
      for (uint64_t grow_at : {size / 3, size / 2, size}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, pieces of " +
                     std::to_string(piece_bytes) + ", grown at " + std::to_string(grow_at));
        Board board;
        fill(&board);
        board.workers = workers;
        board.piece_bytes = piece_bytes;
        board.host.AppendOnceReadTo("/c/ra/RA1.LOG", grow_at, late);
        board.Run();
        ASSERT_EQ(board.host.AllFiles(), alone.host.AllFiles());
        for (const std::string& path : alone.host.AllFiles()) {
          if (path == "/c/ra/RA1.LOG") continue;
          EXPECT_EQ(board.host.Contents(path), alone.host.Contents(path)) << path;
        }
        EXPECT_EQ(board.console.output_, alone.console.output_);
        EXPECT_EQ(board.tallies.nodes[1].calls, alone.tallies.nodes[1].calls);
        EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"),
                  alone.host.Contents("/c/ra/RA1.LOG") + late);
      }
}

// The threads of this process now, or -1 where the system does not tell.
int ThreadsNow() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

// Many nodes whose copies are slow to sync: a few writer threads put them in place, not
// one per node.
TEST(PassNodeLogs, SlowSyncsTakeNoThreadPerNode) {
  if (ThreadsNow() < 0) GTEST_SKIP() << "the system does not tell the threads of a process";
  constexpr int kNodes = 40, kWorkers = 3;
  Board board;
  board.plan.node_count = kNodes;
  board.settings.overwrite = true;
  for (int node = 1; node <= kNodes; ++node)
    board.AddLog(node, BusyLog(node, LogStyle::kCompact, 3));
  board.workers = kWorkers;
  std::atomic<int> most{0};
  board.host.OnSync([&most] {
    most = std::max(most.load(), ThreadsNow());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  const int before = ThreadsNow();
  board.Run();
  EXPECT_EQ(board.warnings.count(), 0);
  EXPECT_LE(most - before, 2 * kWorkers);  // the workers and their writers
}

// While a run waits for a log another run holds, it holds no log of a later node: runs
// that share logs take their locks in node order, so two of them never wait for each
// other (the one holding node 5 while it waits for node 2, the other the reverse).
TEST(PassNodeLogs, LocksAreTakenInNodeOrder) {
  for (int workers : {1, 3, 8}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    Board board;
    board.plan.node_count = 6;
    board.settings.overwrite = true;
    for (int node = 1; node <= 6; ++node) board.AddLog(node, BusyLog(node, LogStyle::kCompact, 3));
    board.workers = workers;
    board.piece_bytes = 700;
    board.env.Set("LOGTALY_LOCK_WAIT", "0.2");
    board.host.LockFileElsewhere("/c/ra/RA2.LOG", 200);
    std::vector<int> held_later;
    board.host.OnLockWait([&] {
      for (int node = 3; node <= 6; ++node)
        if (board.host.LockedHere("/c/ra/RA" + std::to_string(node) + ".LOG"))
          held_later.push_back(node);
    });
    board.Run();
    EXPECT_EQ(held_later, std::vector<int>());
    EXPECT_EQ(board.warnings.count(), 1);  // "... is in use by another run; left as it was"
  }
}

// Node 1's log is held by another run for a while: the run ends as reading one node at a
// time ends it.
TEST(PassNodeLogs, WorkersGoOnWhileALogIsHeldElsewhere) {
  auto fill = [](Board* board) {
    board->plan.node_count = 6;
    board->settings.overwrite = true;
    for (int node = 1; node <= 6; ++node)
      board->AddLog(node, BusyLog(node, LogStyle::kCompact, 40));
    board->env.Set("LOGTALY_LOCK_WAIT", "0.3");
    board->host.LockFileElsewhere("/c/ra/RA1.LOG", 300);
  };
  Board alone;
  fill(&alone);
  alone.Run();
  ASSERT_EQ(alone.warnings.count(), 1);  // "... is in use by another run; left as it was"
  Board board;
  fill(&board);
  board.workers = 3;
  board.piece_bytes = 61;
  board.Run();
  ExpectSameFilesAndConsole(board, alone);
  for (int node = 1; node <= 6; ++node)
    EXPECT_EQ(board.tallies.nodes[static_cast<size_t>(node)].calls,
              alone.tallies.nodes[static_cast<size_t>(node)].calls);
}

}  // namespace

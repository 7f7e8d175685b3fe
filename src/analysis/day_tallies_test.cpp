// Tests of the pass's counts by day: the day a call belongs to, the reports' tallies
// unchanged by them, and the pieces on workers giving the same days.
#include "analysis/day_tallies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/log_fixture.h"

namespace {

// Three nodes, each with calls on several days of the window (15 Jan 1994 is today):
// downloads, chat requests, a Type 15 door and a Type 7 door.
void FillDays(Board* board) {
  board->plan.node_count = 3;
  board->settings.door_tracking = true;
  board->settings.type15 = {{"34", "Dragon"}};
  board->settings.type7 = {{"C:\\DOORS\\TW.BAT", "Traders"}};
  for (int node = 1; node <= 3; ++node) {
    std::vector<std::string> lines;
    for (int day = 10; day <= 14; ++day) {
      lines.push_back(CompactDate(std::to_string(day) + " Jan 94"));
      for (int call = 0; call < node + day % 3; ++call) {
        const std::string hour = std::to_string(10 + call);
        lines.push_back(
            Compact(hour + ":00:00", "Caller " + std::to_string(call) + " on-line at 2400"));
        lines.push_back(Compact(hour + ":01:00", "Download [Zmodem] F.ZIP"));
        lines.push_back(Compact(
            hour + ":02:00", "F.ZIP (" + std::to_string(1000 * day + call) + " bytes, 2000 cps)"));
        if (call % 2) lines.push_back(Compact(hour + ":03:00", "Reason for chat : hello"));
        lines.push_back(Compact(hour + ":04:00", "Quitting to DOS, errorlevel 34"));
        lines.push_back(Compact(hour + ":09:00", "Caller back on-line"));
        lines.push_back(Compact(hour + ":10:00", "Executing DOS shell - C:\\DOORS\\TW.BAT"));
        lines.push_back(Compact(hour + ":13:00", "Returned"));
        lines.push_back(Compact(hour + ":" + std::to_string(20 + node) + ":00", "off-line"));
      }
    }
    board->AddLog(node, lines);
  }
}

TEST(DayTallies, ACallBelongsToTheDayOfItsOpeningLine) {
  Board board;
  board.settings.history_file = "HIST";
  board.AddLog(1, {CompactDate("13 Jan 94"), Compact("23:50:00", "Night Owl on-line at 2400"),
                   Compact("23:55:00", "Reason for chat : late"), CompactDate("14 Jan 94"),
                   Compact("00:20:00", "Night Owl off-line"), CompactDate("14 Jan 94"),
                   Compact("09:00:00", "Day Bird on-line at 2400"),
                   Compact("09:01:00", "Download [Zmodem] F.ZIP"),
                   Compact("09:02:00", "F.ZIP (5000000000 bytes, 2000 cps)"),
                   Compact("09:30:00", "Day Bird off-line")});
  board.Run();
  const DayTallies& days = board.tallies.days;
  ASSERT_EQ(days.days.size(), 2u);
  const DayCounts& night = days.days.at({19940113, 1});
  EXPECT_EQ(night.calls, 1u);
  EXPECT_EQ(night.minutes, 30u);
  EXPECT_EQ(night.chat_requests, 1u);
  const DayCounts& day = days.days.at({19940114, 1});
  EXPECT_EQ(day.calls, 1u);
  EXPECT_EQ(day.minutes, 30u);
  EXPECT_EQ(day.downloads, 1u);
  // Past what the reports' single holds exactly: the history keeps every byte.
  EXPECT_EQ(day.bytes, 5000000000u);
  EXPECT_EQ(days.read_whole, (std::vector<char>{0, 1}));
}

// The window's date passes over a date line inside a call (a node that went down in a
// door, then restarted): the calls after it are the day's of that date line, as they are
// once trimming has cut the log there. Read in pieces too.
TEST(DayTallies, ADateLineInsideACallDatesTheCallsAfterIt) {
  std::vector<std::string> lines = {
      CompactDate("12 Jan 94"), Compact("23:50:00", "Hung One on-line at 2400"),
      Compact("23:51:00", "Executing DOS shell - C:\\DOORS\\TW.BAT"), CompactDate("13 Jan 94")};
  for (int call = 0; call < 40; ++call) {
    const std::string at = std::to_string(10 + call % 10) + ":0" + std::to_string(call / 10);
    lines.push_back(Compact(at + ":00", "Caller on-line at 2400"));
    lines.push_back(Compact(at + ":30", "Caller off-line"));
  }
  for (int workers : {1, 3})
    for (uint64_t piece_bytes : {uint64_t{kPieceBytes}, uint64_t{200}}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, pieces of " + std::to_string(piece_bytes));
      Board board;
      board.settings.history_file = "HIST";
      board.workers = workers;
      board.piece_bytes = piece_bytes;
      board.AddLog(1, lines);
      board.AddLog(
          2, {Compact("09:00:00", "Lead on-line at 2400"), Compact("09:10:00", "Lead off-line")});
      board.plan.node_count = 2;
      board.Run();
      // The reports count them all, by the window's date.
      EXPECT_EQ(board.tallies.nodes[1].calls, 41);
      const DayTallies& days = board.tallies.days;
      ASSERT_EQ(days.days.size(), 3u);
      EXPECT_EQ(days.days.at({19940112, 1}).calls, 1u);
      EXPECT_EQ(days.days.at({19940113, 1}).calls, 40u);
      // Node 2's lines before its first date line take node 1's last date.
      EXPECT_EQ(days.days.at({19940113, 2}).calls, 1u);
    }
}

TEST(DayTallies, TheReportsTalliesAreTheSameWithAHistory) {
  Board plain, kept;
  FillDays(&plain);
  FillDays(&kept);
  kept.settings.history_file = "HIST";
  plain.Run();
  kept.Run();
  EXPECT_TRUE(plain.tallies.days.days.empty());
  EXPECT_FALSE(kept.tallies.days.days.empty());
  for (int node = 1; node <= 3; ++node) {
    const NodeTally& a = plain.tallies.nodes[static_cast<size_t>(node)];
    const NodeTally& b = kept.tallies.nodes[static_cast<size_t>(node)];
    EXPECT_EQ(a.calls, b.calls);
    EXPECT_EQ(a.minutes, b.minutes);
    EXPECT_EQ(a.bytes, b.bytes);
  }
  EXPECT_EQ(plain.host.Contents("/c/ra/RA1.LOG"), kept.host.Contents("/c/ra/RA1.LOG"));
}

void ExpectSameDays(const DayTallies& a, const DayTallies& b) {
  ASSERT_EQ(a.days.size(), b.days.size());
  for (const auto& [key, counts] : a.days) {
    SCOPED_TRACE(std::to_string(key.first) + " node " + std::to_string(key.second));
    ASSERT_EQ(b.days.count(key), 1u);
    const DayCounts& other = b.days.at(key);
    EXPECT_EQ(counts.calls, other.calls);
    EXPECT_EQ(counts.minutes, other.minutes);
    EXPECT_EQ(counts.downloads, other.downloads);
    EXPECT_EQ(counts.bytes, other.bytes);
    EXPECT_EQ(counts.chat_requests, other.chat_requests);
    for (size_t i = 0; i < 1; ++i) {
      EXPECT_EQ(counts.type15[i].uses, other.type15[i].uses);
      EXPECT_EQ(counts.type15[i].minutes, other.type15[i].minutes);
      EXPECT_EQ(counts.type7[i].uses, other.type7[i].uses);
      EXPECT_EQ(counts.type7[i].minutes, other.type7[i].minutes);
    }
  }
  EXPECT_EQ(a.read_whole, b.read_whole);
}

TEST(DayTallies, PiecesOnWorkersGiveTheDaysOfOneWorker) {
  Board alone;
  FillDays(&alone);
  alone.settings.history_file = "HIST";
  alone.Run();
  ASSERT_EQ(alone.tallies.days.days.size(), 15u);
  EXPECT_GT(alone.tallies.days.days.at({19940112, 3}).type15[0].uses, 0u);
  EXPECT_GT(alone.tallies.days.days.at({19940112, 3}).type7[0].minutes, 0u);
  for (int workers : {2, 3, 8})
    for (uint64_t piece_bytes : {uint64_t{700}, uint64_t{61}}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, pieces of " + std::to_string(piece_bytes));
      Board board;
      FillDays(&board);
      board.settings.history_file = "HIST";
      board.workers = workers;
      board.piece_bytes = piece_bytes;
      board.Run();
      ExpectSameDays(alone.tallies.days, board.tallies.days);
    }
}

TEST(DayTallies, DayOfLogDate) {
  struct Case {
    const char* text;
    int year;  // as the pass placed it: two digits, or fewer and negative for the century before
    int want;  // 0: no real day
  };
  const Case cases[] = {
      {"15 Jan 94", -6, 19940115}, {"29 Feb 96", -4, 19960229}, {"29 Feb 97", -3, 0},
      {"31 Apr 94", -6, 0},        {"15 Foo 94", -6, 0},        {"01 dec 26", 26, 20261201},
      {"15 Jan", 27, 20270115},    {"00 Jan 94", -6, 0},
  };
  LocalTime today;
  today.year = 2027;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogDate date;
    date.set = true;
    date.size = std::string(c.text).size();
    std::copy(c.text, c.text + date.size, date.text);
    date.year = c.year;
    DayKey day = 0;
    EXPECT_EQ(DayOfLogDate(date, today, &day), c.want != 0);
    if (c.want) {
      EXPECT_EQ(day, c.want);
    }
  }
}

}  // namespace

// Tests of the activity table: whole files and whole rows.
#include "reports/activity_table.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "testing/report_test_support.h"

namespace {

// Checks the activity table's text exactly, from tallies set up by hand. Each board starts from
// settings; CreateTallies prepares the tallies, node entries are filled from index 1 up, and
// FinishTallies runs last, before the writer is called. The two-node test compares both whole
// files, while the value tests go through OneNodeRows, which brings back just the node row and the
// ALL row of the plain file. Expected text is typed with readable drawing characters and turned
// into the file's bytes for the comparison.
Settings TableSettings(float days, float divisor) {
  Settings settings;
  settings.number_of_days = days;
  settings.day_divisor = divisor;
  settings.output_name = "TXT/LOGTALY";
  return settings;
}

// Two nodes: 125 and 300 minutes, 4 and 10 calls, finished for `settings`.
Tallies TwoNodes(const Settings& settings) {
  Tallies tallies;
  CreateTallies(settings, 2, &tallies);
  tallies.nodes[1] = NodeTally{125, 4, 3, 999400000.0f};
  tallies.nodes[2] = NodeTally{300, 10, 5, 999600000.0f};
  FinishTallies(settings, 2, &tallies);
  return tallies;
}

// The three rules are 72 columns wide: 5 blanks, 10 border or joint characters and 57 of fill. The
// coloured file's 5 extra blanks bring such a line to 77.
const char kTop[] = "     ╔═════╤══════╤═════╤═══════╤═══════╤════════╤═══════╤═════════╤═══╗";
const char kMiddle[] = "     ╟─────┼──────┼─────┼───────┼───────┼────────┼───────┼─────────┼───╢";
const char kBottom[] = "     ╚═════╧══════╧═════╧═══════╧═══════╧════════╧═══════╧═════════╧═══╝";
// Only the first heading line is shared. The second one differs between the files ("loads" against
// "Loads"), so the test spells it out in each.
const char kHeading1[] = "     ║ Node│Total │Total│ Time  │Calls  │Avg Call│# Down-│Amount of│ % ║";

// Node 1 has 125 minutes over a divisor of 7, which is 17.9 and shows as 0:18; 125 / 4 calls gives
// 31. In the ALL row, 425 minutes show as 7 whole hours, and the two downloads add up to
// 1,999,000,000 bytes, shown as 2.00 Gig.
TEST(ActivityTable, TwoNodeBoardWholeFiles) {
  Board board;
  board.host.AddDirectory("/TXT");
  const Settings settings = TableSettings(8, 7);
  WriteActivityTable(settings, 2, TwoNodes(settings), board.platform, &board.warnings);

  // Not every coloured line gets the same margin: the node rows end in 5 blanks, the ALL row in
  // one, and the rules around the ALL row in none. The expected lines must keep these differences.
  const std::string m = B(5);
  std::string coloured = FileOf({
      "⎋[2J⎋[1;46m⎋[1;33;44m" + B(33) + "Logtally v1.4" + B(31),
      B(17) + "Remote Access Log Trimmer and Stats Generator" + B(15),
      B(31) + "BBS Activity Table" + B(28),
      B(77),
      B(77),
      "Based on the last  8 days of activity.  Compiled on 12-22-2026 at 23:15:08   ",
      kTop + m,
      kHeading1 + m,
      "     ║ Num │Time  │Calls│Per Day│Per Day│ Length │ loads │Downloads│Use║" + m,
      kMiddle + m,
      "     ║   1 │  2:05│   4 │  0:18 │   1   │   31   │     3 │ 999 Meg │ 1 ║     ",
      kMiddle + m,
      "     ║   2 │  5:00│  10 │  0:43 │   1   │   30   │     5 │1000 Meg │ 3 ║     ",
      kMiddle,
      "     ║ ALL │    7 │  14 │  0:30 │   2   │   30   │     8 │2.00 Gig │ 2 ║ ",
      kBottom,
      "⎋[0m⎋[255D",
  });
  // The plain file has no escape codes and no right margin, its two spacer lines are empty, and
  // its average call length stands one column further right. Its time is a second later because
  // the writer reads the clock for the coloured file first.
  std::string plain = FileOf({
      B(33) + "Logtally v1.4" + B(31),
      B(17) + "Remote Access Log Trimmer and Stats Generator" + B(15),
      B(31) + "BBS Activity Table" + B(28),
      "",
      "",
      "Based on the last  8 days of activity.  Compiled on 12-22-2026 at 23:15:09",
      kTop,
      kHeading1,
      "     ║ Num │Time  │Calls│Per Day│Per Day│ Length │ Loads │Downloads│Use║",
      kMiddle,
      "     ║   1 │  2:05│   4 │  0:18 │   1   │    31  │     3 │ 999 Meg │ 1 ║",
      kMiddle,
      "     ║   2 │  5:00│  10 │  0:43 │   1   │    30  │     5 │1000 Meg │ 3 ║",
      kMiddle,
      "     ║ ALL │    7 │  14 │  0:30 │   2   │    30  │     8 │2.00 Gig │ 2 ║",
      kBottom,
  });
  EXPECT_EQ(board.host.Contents("/TXT/LOGTALY.ANS"), coloured);
  EXPECT_EQ(board.host.Contents("/TXT/LOGTALY.ASC"), plain);
  EXPECT_EQ(board.warnings.count(), 0);
  // The exact list also shows that no other file stays behind after saving.
  EXPECT_EQ(board.host.AllFiles(),
            (std::vector<std::string>{"/TXT/LOGTALY.ANS", "/TXT/LOGTALY.ASC"}));
}

// The plain file's rows of a one-node board: the node row and the ALL row.
std::vector<std::string> OneNodeRows(const NodeTally& node, float divisor) {
  Board board;
  Settings settings = TableSettings(divisor + 1, divisor);
  // Without a directory in the name the file lands in the root, so the board needs no AddDirectory
  // call.
  settings.output_name = "LOGTALY";
  Tallies tallies;
  CreateTallies(settings, 1, &tallies);
  tallies.nodes[1] = node;
  FinishTallies(settings, 1, &tallies);
  WriteActivityTable(settings, 1, tallies, board.platform, &board.warnings);
  std::vector<std::string> lines = LinesOf(board.host.Contents("/LOGTALY.ASC"));
  EXPECT_EQ(lines.size(), 14u);
  // An ASSERT can't be used in a function that returns a value, so this return keeps the indexing
  // below inside the vector. Ten lines of header put the node row at index 10.
  if (lines.size() != 14u) return {};
  // One node: its row, the middle rule, the ALL row, the bottom rule.
  EXPECT_EQ(lines[11], Cp(kMiddle));
  EXPECT_EQ(lines[13], Cp(kBottom));
  return {lines[10], lines[12]};
}

// The unit changes at 1,000,000,000 bytes, before rounding: 999.6 million is still shown in Meg,
// as 1000, and one billion becomes 1.00 Gig. A value too wide for its field is printed in full
// behind a "%", which lengthens the row.
TEST(ActivityTable, DownloadAmounts) {
  struct Case {
    float bytes;
    const char* node_row;
    const char* all_row;
  };
  const Case cases[] = {
      {999400000.0f, "     ║   1 │  0:00│   0 │  0:00 │   0   │     0  │     1 │ 999 Meg │ 0 ║",
       "     ║ ALL │    0 │   0 │  0:00 │   0   │     0  │     1 │ 999 Meg │ 0 ║"},
      {999600000.0f, "     ║   1 │  0:00│   0 │  0:00 │   0   │     0  │     1 │1000 Meg │ 0 ║",
       "     ║ ALL │    0 │   0 │  0:00 │   0   │     0  │     1 │1000 Meg │ 0 ║"},
      {1000000000.0f, "     ║   1 │  0:00│   0 │  0:00 │   0   │     0  │     1 │1.00 Gig │ 0 ║",
       "     ║ ALL │    0 │   0 │  0:00 │   0   │     0  │     1 │1.00 Gig │ 0 ║"},
      // 9.995 gigabytes and more are too wide for their field.
      {9999000000.0f, "     ║   1 │  0:00│   0 │  0:00 │   0   │     0  │     1 │%10.00 Gig │ 0 ║",
       "     ║ ALL │    0 │   0 │  0:00 │   0   │     0  │     1 │%10.00 Gig │ 0 ║"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(OneNodeRows(NodeTally{0, 0, 1, c.bytes}, 7),
              (std::vector<std::string>{Cp(c.node_row), Cp(c.all_row)}));
  }
}

// The node row and the ALL row can differ for the same single node. 605 minutes in 3 calls are
// 201.67, shown as 201 in the node row and 202 in the ALL row; 1 call over a divisor of 2 shows as
// 1 in the first and 0 in the second. Keep both columns of expectations when changing how numbers
// are rounded.
TEST(ActivityTable, RowValues) {
  struct Case {
    const char* what;
    NodeTally node;
    float divisor;
    const char* node_row;
    const char* all_row;
  };
  const Case cases[] = {
      {"one node, remainders 5, 10 and 0",
       {605, 3, 0, 0},
       1,
       "     ║   1 │ 10:05│   3 │ 10:05 │   3   │   201  │     0 │   0 Meg │42 ║",
       "     ║ ALL │   10 │   3 │ 10:05 │   3   │   202  │     0 │   0 Meg │42 ║"},
      {"remainder 10",
       {70, 1, 0, 0},
       2,
       "     ║   1 │  1:10│   1 │  0:35 │   1   │    70  │     0 │   0 Meg │ 2 ║",
       "     ║ ALL │    1 │   1 │  0:35 │   0   │    70  │     0 │   0 Meg │ 2 ║"},
      // Time per day 2.5 rounds to 2 (a tie to even); calls per day 2.5 shows 3.
      {"ties",
       {5, 5, 0, 0},
       2,
       "     ║   1 │  0:05│   5 │  0:02 │   3   │     1  │     0 │   0 Meg │ 0 ║",
       "     ║ ALL │    0 │   5 │  0:02 │   2   │     1  │     0 │   0 Meg │ 0 ║"},
      // No calls and a divisor of 0: the divisions have no value and show 0.
      {"no value",
       {125, 0, 0, 0},
       0,
       "     ║   1 │  2:05│   0 │  0:00 │   0   │     0  │     0 │   0 Meg │ 0 ║",
       "     ║ ALL │    2 │   0 │  0:00 │   0   │     0  │     0 │   0 Meg │ 0 ║"},
      // A divisor just above 0: results beyond their kinds show 0; the rest is too wide.
      {"tiny divisor",
       {125, 4, 0, 0},
       1e-30f,
       "     ║   1 │  2:05│   4 │  0:00 │  % 4E+30   │    31  │     0 │   0 Meg │% 9E+30 ║",
       "     ║ ALL │    2 │   4 │  0:00 │   0   │    31  │     0 │   0 Meg │% 9E+30 ║"},
      {"too wide",
       {60000, 10000, 0, 0},
       1,
       "     ║   1 │%1000:00│%10000 │ %1000:00 │  %10000   │     6  │     0 │   0 Meg │%4167 ║",
       "     ║ ALL │ 1000 │%10000 │ %1000:00 │ %10000   │     6  │     0 │   0 Meg │%4167 ║"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OneNodeRows(c.node, c.divisor),
              (std::vector<std::string>{Cp(c.node_row), Cp(c.all_row)}));
  }
}

}  // namespace

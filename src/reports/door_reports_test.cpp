// Tests of the door reports: the problem list and both games tables as whole files.
#include "reports/door_reports.h"

#include <gtest/gtest.h>

#include "testing/report_test_support.h"

namespace {

// Checks the door reports by comparing whole files with text built from small helpers. SetDoors
// fills the settings and the tallies with the same doors, FinishTallies must then run to mark the
// problem doors, and only after that is WriteDoorReports called. The plain table is put together
// from PlainHeader and its rows, and ColouredOf derives the coloured file from it, so the two
// expectations can't drift apart. Other tests cover which files appear for which settings and how
// short tables end.
Settings DoorSettings() {
  Settings settings;
  settings.number_of_days = 30;
  settings.game_file_15_given = true;
  settings.game_file_15 = "DOORS/T15";
  settings.game_file_7 = "DOORS/T7";
  return settings;
}

// The widths 32, 14 and 14 are those of the writer's rules and have to change together with them.
const std::string kTop =
    "     ╔" + Repeat("═", 32) + "╤" + Repeat("═", 14) + "╤" + Repeat("═", 14) + "╗";
const std::string kTitles = "     ║             Game               │ Minutes Used │ Times Played ║";
const std::string kMiddle =
    "     ╟" + Repeat("─", 32) + "┼" + Repeat("─", 14) + "┼" + Repeat("─", 14) + "╢";
const std::string kBottom =
    "     ╚" + Repeat("═", 32) + "╧" + Repeat("═", 14) + "╧" + Repeat("═", 14) + "╝";

// The title comes in already centred, and the time is a parameter because each file shows its own
// clock reading. The header includes the first middle rule, so rows start at index 9.
std::vector<std::string> PlainHeader(const std::string& title_line, const char* time) {
  return {B(33) + "Logtally v1.4" + B(31),
          B(17) + "Remote Access Log Trimmer and Stats Generator" + B(15),
          title_line,
          "",
          "",
          std::string("Based on the last 30 days of activity.  Compiled on 12-22-2026 at ") + time,
          kTop,
          kTitles,
          kMiddle};
}

// The coloured file of a table whose plain file is `plain` (header of nine lines).
std::vector<std::string> ColouredOf(std::vector<std::string> plain, const char* time) {
  // The vector was passed by value, so these edits leave the caller's plain lines as they were.
  // The screen codes share the first title's line.
  plain[0] = "⎋[2J⎋[1;46m⎋[33;44m" + plain[0];
  plain[3] = B(77);
  plain[4] = B(77);
  plain[5] = std::string("Based on the last 30 days of activity.  Compiled on 12-22-2026 at ") +
             time + "   ";
  // Table lines are 69 columns wide and get 8 blanks to reach 77. The three titles already have
  // that width.
  for (size_t i = 6; i < plain.size(); ++i) plain[i] += B(8);
  plain.push_back("⎋[0m⎋[255D");
  return plain;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The doors sit on both sides of each limit. 7 minutes in 7 hits go to the problem list, 8 in 7 go
// to the table. Doors with the key "0" stay off the list even with no hits or with fewer minutes
// than hits, while an empty key or "D1" without hits is listed.
TEST(DoorReports, ProblemListAndBothTables) {
  Board board;
  board.host.AddDirectory("/DOORS");
  Settings settings = DoorSettings();
  Tallies tallies;
  SetDoors({{"34", "Trivia", 5, 7},
            {"5", "Seven Seven", 7, 7},
            {"100", "Eight Seven", 8, 7},
            {"12", "Never Hit", 0, 0},
            {"0", "Zero Never", 0, 0},
            {"LORD", "Lord", 40, 12},
            {"7", "Twelve A", 30, 12},
            {"8", "Thirteen", 50, 13},
            {"0", "Quick Zero", 2, 3}},
           &settings.type15, &tallies.type15);
  // These names are exactly 30 and 31 characters long, the last that fits the name column and the
  // first that doesn't. They are named strings so that the c_str() pointers stay valid for the
  // SetDoors call.
  const std::string thirty = "Exactly thirty characters long";
  const std::string thirty_one = "Exactly thirty-one characters..";
  SetDoors({{"", "Empty Data", 0, 0},
            {"D1", "Both Tests", 0, 0},
            {"X", thirty_one.c_str(), 100, 10},
            {"Y", thirty.c_str(), 9999, 999},
            {"Z", "Wide", 12345, 1000}},
           &settings.type7, &tallies.type7);
  // The door reports need no node, so a count of 0 is enough here.
  FinishTallies(settings, 0, &tallies);
  WriteDoorReports(settings, tallies, board.platform, &board.warnings);

  // The list keeps configuration order, Type 15 before Type 7. The row with the empty key starts
  // with 2 blanks where "34" has 3, since only keys of one or two characters are filled.
  EXPECT_EQ(board.host.Contents("/DOORS/T15.SSP"),
            FileOf({"The following errorlevels seem to have problems.",
                    "They are either never hit, or the time used/times hit ratio is",
                    "so low it may indicate the door is not executing properly.", "",
                    "Errorlevel    Name                     Time Used  Times Hit",
                    "   34" + B(9) + "Trivia" + B(22) + " 5 " + B(8) + " 7 ",
                    "    5" + B(9) + "Seven Seven" + B(17) + " 7 " + B(8) + " 7 ",
                    "   12" + B(9) + "Never Hit" + B(19) + " 0 " + B(8) + " 0 ",
                    "  " + B(9) + "Empty Data" + B(28) + " 0 " + B(8) + " 0 ",
                    "   D1" + B(9) + "Both Tests" + B(28) + " 0 " + B(8) + " 0 "}));

  // Most hits first, configuration order among equals; the key-0 door with fewer minutes
  // than hits is picked last and writes no row, so a middle rule stands before the bottom.
  std::vector<std::string> plain15 = Concat(
      PlainHeader(B(26) + "Type 15 Games Activity Table" + B(23), "23:15:08"),
      {"     ║  Thirteen" + B(22) + "│     " + "  " + " 50 " + "   │     " + " " + " 13 " + "    ║",
       kMiddle,
       "     ║  Lord" + B(26) + "│     " + "  " + " 40 " + "   │     " + " " + " 12 " + "    ║",
       kMiddle,
       "     ║  Twelve A" + B(22) + "│     " + "  " + " 30 " + "   │     " + " " + " 12 " + "    ║",
       kMiddle,
       "     ║  Eight Seven" + B(19) + "│     " + "   " + " 8 " + "   │     " + "  " + " 7 " +
           "    ║",
       kMiddle, kBottom});
  // The board's clock moves on one second per reading. The four tables therefore show 08, 09, 10
  // and 11 in the order they are built, plain before coloured in each pair.
  EXPECT_EQ(board.host.Contents("/DOORS/T15.ASC"), FileOf(plain15));
  EXPECT_EQ(board.host.Contents("/DOORS/T15.ANS"), FileOf(ColouredOf(plain15, "23:15:09")));

  // Numbers and names wider than their columns push the row to the right.
  std::vector<std::string> plain7 = Concat(
      PlainHeader(B(26) + "Type 7 Games Activity Table" + B(24), "23:15:10"),
      {"     ║  Wide" + B(26) + "│     " + " 12345 " + "   │     " + " 1000 " + "    ║", kMiddle,
       "     ║  " + thirty + "│     " + " 9999 " + "   │     " + " 999 " + "    ║", kMiddle,
       "     ║  " + thirty_one + "│     " + " " + " 100 " + "   │     " + " " + " 10 " + "    ║",
       kBottom});
  EXPECT_EQ(board.host.Contents("/DOORS/T7.ASC"), FileOf(plain7));
  EXPECT_EQ(board.host.Contents("/DOORS/T7.ANS"), FileOf(ColouredOf(plain7, "23:15:11")));

  EXPECT_EQ(board.warnings.count(), 0);
}

TEST(DoorReports, WhichFilesAreWritten) {
  {
    // The Type 7 name is still set here, and Trivia would be on the problem list, yet no file may
    // appear without the Type 15 setting.
    Board board;
    Settings settings = DoorSettings();
    settings.game_file_15_given = false;
    Tallies tallies;
    SetDoors({{"34", "Trivia", 5, 7}}, &settings.type15, &tallies.type15);
    FinishTallies(settings, 0, &tallies);
    WriteDoorReports(settings, tallies, board.platform, &board.warnings);
    EXPECT_TRUE(board.host.AllFiles().empty());
  }
  {
    // With no doors at all the list and the Type 15 pair are still written; only the empty Type 7
    // name suppresses its pair. The expected names are sorted, not in the order of writing.
    Board board;
    board.host.AddDirectory("/DOORS");
    Settings settings = DoorSettings();
    settings.game_file_7 = "";
    Tallies tallies;
    FinishTallies(settings, 0, &tallies);
    WriteDoorReports(settings, tallies, board.platform, &board.warnings);
    EXPECT_EQ(board.host.AllFiles(),
              (std::vector<std::string>{"/DOORS/T15.ANS", "/DOORS/T15.ASC", "/DOORS/T15.SSP"}));
  }
}

TEST(DoorReports, EmptyAndOneDoorTables) {
  Board board;
  board.host.AddDirectory("/DOORS");
  Settings settings = DoorSettings();
  // Every Type 15 door went to the problem list; one Type 7 door is listed.
  Tallies tallies;
  // 3 minutes in 3 hits is a ratio of one, which puts the door on the problem list and leaves the
  // Type 15 table without rows.
  SetDoors({{"1", "Broken", 3, 3}}, &settings.type15, &tallies.type15);
  SetDoors({{"A", "Only One", 20, 4}}, &settings.type7, &tallies.type7);
  FinishTallies(settings, 0, &tallies);
  WriteDoorReports(settings, tallies, board.platform, &board.warnings);
  std::vector<std::string> plain15 = LinesOf(board.host.Contents("/DOORS/T15.ASC"));
  // Nine header lines and the bottom rule make 10. This has to be an ASSERT, since the lines below
  // index into the vector.
  ASSERT_EQ(plain15.size(), 10u);
  EXPECT_EQ(plain15[8], Cp(kMiddle));
  EXPECT_EQ(plain15[9], Cp(kBottom));
  std::vector<std::string> plain7 = LinesOf(board.host.Contents("/DOORS/T7.ASC"));
  ASSERT_EQ(plain7.size(), 11u);
  // A single row is followed directly by the bottom rule, because no further candidate calls for a
  // middle rule.
  EXPECT_EQ(plain7[9], Cp("     ║  Only One" + B(22) + "│     " + "  " + " 20 " + "   │     " +
                          "  " + " 4 " + "    ║"));
  EXPECT_EQ(plain7[10], Cp(kBottom));
}

}  // namespace

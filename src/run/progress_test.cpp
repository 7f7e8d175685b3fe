// The progress display's characters at their rows and columns.
#include "run/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testing/fake_platform.h"

namespace {

const char kScale[] = "[   10   20   30   40   50   60   70   80   90   100]";

TEST(ShowProgress, BatonRhythm) {
  FakeConsole console;
  ProgressState state;
  state.mode = ProgressMode::kBaton;
  std::string shown;
  for (int i = 0; i < 2 * 62 + 1; ++i) {
    ShowProgress(&state, &console);
    shown += console.At(14, 35);
  }
  std::string cycle =
      std::string(11, '|') + std::string(20, '/') + std::string(20, '-') + std::string(11, '\\');
  EXPECT_EQ(shown, cycle + cycle + "|");
  EXPECT_EQ(console.Row(14), std::string(34, ' ') + "|");
}

TEST(ShowProgress, Percent) {
  struct Case {
    float lines;
    const char* row;
  };
  const Case cases[] = {{2, "  1%"}, {100, " 50%"}, {187, " 94%"}, {188, "100%"}, {300, "100%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    FakeConsole console;
    ProgressState state;
    state.mode = ProgressMode::kPercent;
    state.row = 15;
    state.size_basis = 200;
    state.lines_read = c.lines;
    ShowProgress(&state, &console);
    EXPECT_EQ(console.Row(15), std::string(34, ' ') + c.row);
    EXPECT_EQ(state.spinner_step, 1.0f);
  }
}

TEST(ShowProgress, Bar) {
  FakeConsole console;
  ProgressState state;
  state.mode = ProgressMode::kBar;
  state.size_basis = 200;
  std::string blank(80, ' ');
  auto row = [&] { return console.Row(15) + std::string(80 - console.Row(15).size(), ' '); };

  // The first lines draw the scale (wiping the last node's bar) and the two first blocks.
  state.lines_read = 1;
  ShowProgress(&state, &console);
  std::string want = blank;
  want.replace(4, 53, kScale);
  want.replace(5, 2, "\xDB\xDB");
  EXPECT_EQ(row(), want);
  EXPECT_EQ(console.Row(14), "");

  // From line 10 on the scale stays as it is: 50 percent puts one block at column 31.
  console.Clear();
  state.lines_read = 100;
  ShowProgress(&state, &console);
  want = blank;
  want[30] = '\xDB';
  EXPECT_EQ(row(), want);

  // Past 94 percent the tail fills columns 52 to 56; at 100 nothing more is drawn.
  console.Clear();
  state.lines_read = 192;  // 96 percent: a block at column 54
  ShowProgress(&state, &console);
  want = blank;
  want.replace(51, 5, "\xDB\xDB\xDB\xDB\xDB");
  EXPECT_EQ(row(), want);
  console.Clear();
  state.lines_read = 200;
  ShowProgress(&state, &console);
  EXPECT_EQ(console.Row(15), "");

  // A half column goes to the even neighbour: 9 percent is column 10.5, drawn at 10.
  console.Clear();
  state.lines_read = 18;
  ShowProgress(&state, &console);
  want = blank;
  want[9] = '\xDB';
  EXPECT_EQ(row(), want);
}

// Drawn from what a pass in pieces commits, many lines at a time: the bar ends as the
// same log read line by line leaves it, with no column skipped, however large the steps.
TEST(ShowCommittedProgress, BarWithoutGaps) {
  auto bar_row = [](int chunk) {
    FakeConsole console;
    ProgressState state;
    state.mode = ProgressMode::kBar;
    state.size_basis = 200;
    for (int line = 1; line <= 230; line += chunk) {
      state.lines_read = static_cast<float>(std::min(230, line + chunk - 1));
      if (chunk == 1) {
        ShowProgress(&state, &console);
      } else {
        ShowCommittedProgress(&state, &console);
      }
    }
    return console.Row(15);
  };
  const std::string in_turn = bar_row(1);
  EXPECT_EQ(in_turn, "    [" + std::string(51, '\xDB') + "]");
  for (int chunk : {2, 7, 33, 97, 230}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(bar_row(chunk), in_turn);
  }
}

// Each draw of what was committed turns the baton to its next character, and the
// percentage shows the lines committed.
TEST(ShowCommittedProgress, BatonTurnsAndPercentCounts) {
  FakeConsole console;
  ProgressState state;
  state.mode = ProgressMode::kBaton;
  std::string shown;
  for (int draw = 0; draw < 9; ++draw) {
    ShowCommittedProgress(&state, &console);
    shown += console.At(14, 35);
  }
  EXPECT_EQ(shown, "/-\\|/-\\|/");
  state.mode = ProgressMode::kPercent;
  state.size_basis = 200;
  state.lines_read = 120;
  ShowCommittedProgress(&state, &console);
  EXPECT_EQ(console.Row(14), std::string(34, ' ') + " 60%");
}

TEST(ShowProgress, NothingOffATerminalOrInModeNone) {
  for (ProgressMode mode :
       {ProgressMode::kBaton, ProgressMode::kPercent, ProgressMode::kBar, ProgressMode::kNone}) {
    for (bool terminal : {false, true}) {
      if (terminal && mode != ProgressMode::kNone) continue;
      FakeConsole console(terminal);
      ProgressState state;
      state.mode = mode;
      state.size_basis = 10;
      for (int i = 1; i <= 20; ++i) {
        state.lines_read = static_cast<float>(i);
        ShowProgress(&state, &console);
      }
      EXPECT_EQ(console.output_, "");
    }
  }
}

TEST(ShowNodeLine, AtTheProgressRow) {
  FakeConsole console;
  ProgressState state;
  state.row = 15;
  ShowNodeLine(state, 3, &console);
  EXPECT_EQ(console.Row(15), "  \xFE Processing node 3's log file.");
  ShowNodeLine(state, 12, &console);
  EXPECT_EQ(console.Row(15), "  \xFE Processing node12's log file.");

  FakeConsole plain(false);
  ShowNodeLine(state, 1, &plain);
  ShowNodeLine(state, 2, &plain);
  EXPECT_EQ(plain.output_,
            "  \xFE Processing node 1's log file.\n  \xFE Processing node 2's log file.\n");
}

}  // namespace

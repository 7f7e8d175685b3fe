// The display drawn from what a pass in pieces commits: paced by the clock, and off a
// terminal only what the pass in turn draws there.
#include "logtaly/pass_display.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_platform.h"

namespace {

// The baton characters seen after each of `commits` commits, 10 ms apart.
std::string BatonsShown(int commits, FakeConsole* console) {
  FakeClock clock;
  clock.milliseconds_step = 10;
  ProgressState state;
  state.mode = ProgressMode::kBaton;
  PassDisplay display(&state, console, &clock);
  display.NodeStarted(1, 100000);
  std::string shown;
  for (int commit = 0; commit < commits; ++commit) {
    display.LinesCommitted(300);
    shown += console->At(14, 35);
  }
  return shown;
}

TEST(PassDisplay, CommittedLinesDrawnAtMostTwentyTimesASecond) {
  FakeConsole console;
  // A second of commits every 10 ms: a draw at the first, then one every 50 ms.
  const std::string shown = BatonsShown(100, &console);
  int turns = 0;
  for (size_t i = 1; i < shown.size(); ++i) turns += shown[i] != shown[i - 1];
  EXPECT_EQ(shown.substr(0, 6), "/////-");
  EXPECT_EQ(turns, 19);
  // The cursor waits below the display, where the pass in turn leaves it.
  EXPECT_EQ(console.row_, 15);
  EXPECT_EQ(console.column_, 1);
}

TEST(PassDisplay, CommittedLinesOffATerminalDrawNothing) {
  FakeConsole console(false);
  BatonsShown(100, &console);
  FakeConsole in_turn(false);
  ProgressState state;
  state.mode = ProgressMode::kBaton;
  PassDisplay display(&state, &in_turn);
  display.NodeStarted(1, 100000);
  display.PassLineRead();
  EXPECT_EQ(console.output_, in_turn.output_);
}

}  // namespace

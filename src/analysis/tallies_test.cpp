// Tests of the tallies' shape, of additions that stop at the width's limits and of the
// finishing step the report writers read from.
#include "analysis/tallies.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Takes tallies through their stages: CreateTallies shapes them, the tests fill in counts by hand,
// and FinishTallies derives the totals position, the percentages and the problem marks. The last
// test calls AddSaturating directly at the upper limits of both widths.
TEST(Tallies, CreatedWithTotalsPositionAllZero) {
  Settings settings;
  settings.type15.resize(2);
  settings.type7.resize(1);
  Tallies tallies;
  // Leftover lists longer than the new shape: 9 nodes must shrink to 5 and 4 doors to 2, with no
  // old count surviving.
  tallies.nodes.resize(9);
  tallies.nodes[5].calls = 7;
  tallies.type15.resize(4);
  tallies.type15[3].hits = 2;
  CreateTallies(settings, 3, &tallies);
  ASSERT_EQ(tallies.nodes.size(), 5u);  // index 0 unused, 1-3 nodes, 4 totals
  ASSERT_EQ(tallies.usage.size(), 4u);
  for (const NodeTally& t : tallies.nodes) {
    EXPECT_EQ(t.calls, 0);
    EXPECT_EQ(t.minutes, 0);
    EXPECT_EQ(t.downloads, 0);
    EXPECT_EQ(t.bytes, 0.0f);
  }
  ASSERT_EQ(tallies.type15.size(), 2u);  // one per door entry
  ASSERT_EQ(tallies.type7.size(), 1u);
  for (const DoorTally& t : tallies.type15) EXPECT_EQ(t.hits, 0);
}

TEST(FinishTallies, TotalsAndUsage) {
  Settings settings;
  settings.day_divisor = 7;
  Tallies tallies;
  CreateTallies(settings, 2, &tallies);
  tallies.nodes[1] = NodeTally{125, 4, 3, 999400000.0f};
  tallies.nodes[2] = NodeTally{300, 10, 5, 999600000.0f};
  // Finishing twice gives the same: the writers may run in any order after it.
  for (int round = 0; round < 2; ++round) {
    // The sum starts from a fresh NodeTally and overwrites position 3, so the second round does
    // not add the first round's 425 minutes again.
    FinishTallies(settings, 2, &tallies);
    EXPECT_EQ(tallies.nodes[3].minutes, 425);
    EXPECT_EQ(tallies.nodes[3].calls, 14);
    EXPECT_EQ(tallies.nodes[3].downloads, 8);
    EXPECT_EQ(tallies.nodes[3].bytes, 999400000.0f + 999600000.0f);
    // Seven days hold 7 * 1440 = 10080 minutes, so 125 minutes come to about 1.24 percent.
    EXPECT_EQ(tallies.usage[1], static_cast<float>(125.0 / 10080 * 100));
    EXPECT_EQ(tallies.usage[2], static_cast<float>(300.0 / 10080 * 100));
  }
  // No divisor: no usage.
  settings.day_divisor = 0;
  // A zero divisor returns 0 before the division, and that replaces the percentage left by the
  // rounds above.
  FinishTallies(settings, 2, &tallies);
  EXPECT_EQ(tallies.usage[1], 0.0f);
  // Totals stop at their widths.
  tallies.nodes[1] = NodeTally{std::numeric_limits<int32_t>::max() - 5, 32000, 32000, 0};
  // The minutes would pass the 32-bit limit by 95, and 32000 + 1000 = 33000 is beyond the 16-bit
  // limit of 32767.
  tallies.nodes[2] = NodeTally{100, 1000, 1000, 0};
  FinishTallies(settings, 2, &tallies);
  EXPECT_EQ(tallies.nodes[3].minutes, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(tallies.nodes[3].calls, std::numeric_limits<int16_t>::max());
  EXPECT_EQ(tallies.nodes[3].downloads, std::numeric_limits<int16_t>::max());
}

TEST(FinishTallies, ProblemListMarks) {
  struct Case {
    bool type15;
    const char* key;
    int16_t minutes, hits;
    bool marked;
  };
  // A Type 15 key that reads as 0 is never marked: "0" stays clear with 3 hits in 2 minutes, while
  // "34" is marked with 7 in 5. Type 7 keys need not be numbers: "D1" is marked for 0 hits despite
  // its 5 minutes.
  const Case cases[] = {
      {true, "34", 5, 7, true},    {true, "5", 7, 7, true},   {true, "100", 8, 7, false},
      {true, "12", 0, 0, true},    {true, "0", 0, 0, false},  {true, "LORD", 40, 12, false},
      {true, "LORD", 0, 0, false}, {true, "0", 2, 3, false},  {false, "", 0, 0, true},
      {false, "", 5, 0, false},    {false, "D1", 5, 0, true}, {false, "X", 100, 10, false},
      {false, "X", 10, 10, true},
  };
  Settings settings;
  std::vector<DoorTally> type15, type7;
  for (const Case& c : cases) {
    DoorTally tally;
    tally.minutes = c.minutes;
    tally.hits = c.hits;
    tally.printed = 1;  // a mark left from before is decided afresh
    (c.type15 ? settings.type15 : settings.type7).push_back(DoorEntry{c.key, "Door"});
    (c.type15 ? type15 : type7).push_back(tally);
  }
  Tallies tallies;
  CreateTallies(settings, 0, &tallies);
  // Filled in after CreateTallies, which would otherwise zero the table's counts and marks.
  tallies.type15 = type15;
  tallies.type7 = type7;
  FinishTallies(settings, 0, &tallies);
  // Each door list keeps the table's order, so one counter per list finds the tally for each case.
  size_t at15 = 0, at7 = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.minutes) + " " +
                 std::to_string(c.hits));
    const DoorTally& tally = c.type15 ? tallies.type15[at15++] : tallies.type7[at7++];
    EXPECT_EQ(tally.printed, c.marked ? 1 : 0);
  }
}

TEST(Tallies, AddSaturating) {
  int16_t calls = 32766;
  AddSaturating(&calls, 1);
  EXPECT_EQ(calls, 32767);
  AddSaturating(&calls, 1);
  EXPECT_EQ(calls, 32767);
  int32_t minutes = 2147483000;
  AddSaturating(&minutes, 1000);
  EXPECT_EQ(minutes, 2147483647);
  // The amount is first cut to 2^40, so the 64-bit sum cannot overflow before it is compared with
  // the limit.
  AddSaturating(&minutes, INT64_MAX);
  EXPECT_EQ(minutes, 2147483647);
  int16_t small = 5;
  // The amount is 64 bits wide, so 40000 arrives whole even for a 16-bit tally, and the sum of
  // 40005 stops at 32767.
  AddSaturating(&small, 40000);
  EXPECT_EQ(small, 32767);
}

}  // namespace

// Tests of the tallies' shape and of additions that stop at the width's limits.
#include "analysis/tallies.h"

#include <gtest/gtest.h>

namespace {

TEST(Tallies, CreatedWithTotalsPositionAllZero) {
  Tallies tallies;
  tallies.nodes.resize(9);
  tallies.nodes[5].calls = 7;
  CreateTallies(3, &tallies);
  ASSERT_EQ(tallies.nodes.size(), 5u);  // index 0 unused, 1-3 nodes, 4 totals
  ASSERT_EQ(tallies.usage.size(), 4u);
  for (const NodeTally& t : tallies.nodes) {
    EXPECT_EQ(t.calls, 0);
    EXPECT_EQ(t.minutes, 0);
    EXPECT_EQ(t.downloads, 0);
    EXPECT_EQ(t.bytes, 0.0f);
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
  AddSaturating(&minutes, INT64_MAX);
  EXPECT_EQ(minutes, 2147483647);
  int16_t small = 5;
  AddSaturating(&small, 40000);
  EXPECT_EQ(small, 32767);
}

}  // namespace

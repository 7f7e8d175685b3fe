// The activity tallies the node log pass and the call parser fill and the reports read.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/day_tallies.h"
#include "run/settings.h"

// One node's tallies (also the totals position).
struct NodeTally {
  int32_t minutes = 0;
  int16_t calls = 0;
  int16_t downloads = 0;
  float bytes = 0;
  int32_t chat_requests = 0;      // the lines of the chat report
  int32_t unsized_downloads = 0;  // EleBBS downloads whose file was not there to measure
};

// One door entry's tallies, and whether the problem list names it.
struct DoorTally {
  int16_t minutes = 0;
  int16_t hits = 0;
  int16_t printed = 0;
};

struct Tallies {
  // Positions 1 to nodes + 1 (index 0 unused); nodes + 1 is the totals ("ALL") position.
  std::vector<NodeTally> nodes;
  // Positions 1 to nodes (index 0 unused): minutes as a percentage of the divisor's days.
  std::vector<float> usage;
  // One per entry of the settings' door lists, in their order.
  std::vector<DoorTally> type15;
  std::vector<DoorTally> type7;
  // With a history kept, the same counts by day and node, and the nodes read whole.
  DayTallies days;
  // On the history's first run, the calls before the window by day, for the history
  // alone: no report counts them.
  DayTallies before_window;
};

// Sized for `node_count` nodes and the settings' door entries, every element zero.
void CreateTallies(const Settings& settings, int node_count, Tallies* tallies);

// What the report writers read besides the counts, computed once after the node log pass:
// the totals position, the usage percentages and the door entries the problem list names.
void FinishTallies(const Settings& settings, int node_count, Tallies* tallies);

// Additions that stop at the largest value of their width instead of wrapping.
void AddSaturating(int16_t* tally, int64_t amount);
void AddSaturating(int32_t* tally, int64_t amount);

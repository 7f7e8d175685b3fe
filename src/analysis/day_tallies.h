// The pass's counts by day and node, in 64 bits, that the daily history is made of.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "analysis/log_dates.h"
#include "platform/clock.h"

// A calendar day as YYYYMMDD: ordered as the days are.
using DayKey = int;

// One door entry's uses and minutes on one day.
struct DoorDay {
  uint64_t uses = 0;
  uint64_t minutes = 0;
};

// What one node's calls of one day gave. Never saturates, unlike the reports' tallies.
struct DayCounts {
  uint64_t calls = 0;
  uint64_t minutes = 0;
  uint64_t downloads = 0;
  uint64_t bytes = 0;
  uint64_t chat_requests = 0;
  std::vector<DoorDay> type15;  // by the settings' entries, sized on first use
  std::vector<DoorDay> type7;
};

struct DayTallies {
  bool on = false;                                   // a history is kept: the pass counts by day
  std::map<std::pair<DayKey, int>, DayCounts> days;  // by (day, node)
  // By node (index 0 unused): the log was opened and read to its end, so its days' rows
  // may be replaced.
  std::vector<char> read_whole;
  // By node: the day of the earliest date line read in its log. The days before it are
  // not in the log (trimmed away before), so their rows are not the log's to replace.
  std::map<int, DayKey> earliest;
};

// Notes that node `node`'s log holds a date line of `day`.
void NoteDateLine(DayTallies* tallies, int node, DayKey day);

// The calendar day of a log date, with the century of `today`'s year; false when the
// date text names no real day (a garbled line): its calls go in no day's row.
bool DayOfLogDate(const LogDate& date, const LocalTime& today, DayKey* day);

// The counts of `day` and `node`, made (zero, with room for the door entries) when new.
DayCounts* CountsOf(DayTallies* tallies, DayKey day, int node, size_t type15, size_t type7);

// Adds every count of `from` to `to`: the sums are whole numbers, so the order of adding
// changes nothing.
void AddDayTallies(const DayTallies& from, DayTallies* to);

// Adds with a stop at the largest value, which no real board comes near.
void AddCount(uint64_t* count, uint64_t amount);

// The LocalTime (date only) of a day key, and back.
LocalTime DayTime(DayKey day);
DayKey KeyOfDay(const LocalTime& day);
// The calendar day before `day`.
LocalTime PreviousDay(LocalTime day);
// The number of days in a month of a year.
int DaysInMonth(int year, int month);

// The daily history: NAME.CSV (a row per day and node) and NAME.DOR (a row per day and
// door entry), kept past the logs, and its months for the reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/day_tallies.h"
#include "platform/file_system.h"
#include "run/settings.h"

// A row of NAME.CSV.
struct HistoryRow {
  DayKey day = 0;
  int node = 0;
  uint64_t calls = 0, minutes = 0, downloads = 0, bytes = 0, chat_requests = 0;
};

// A row of NAME.DOR: the door entry's uses and minutes on all nodes that day.
struct DoorHistoryRow {
  DayKey day = 0;
  int type = 15;  // 15 or 7
  std::string key, name;
  uint64_t uses = 0, minutes = 0;
};

struct History {
  bool found = false;                 // NAME.CSV was there: not the first run with this history
  std::vector<HistoryRow> rows;       // by day, then node
  std::vector<DoorHistoryRow> doors;  // by day, then as the entries stand
};

// One month of the history, summed over its nodes, for the reports.
struct MonthRow {
  int year = 0, month = 0;
  uint64_t calls = 0, minutes = 0, downloads = 0, bytes = 0;
  int days = 0;  // the month's days the history covers, from its first day to its last
};

struct HistoryMonths {
  DayKey first_day = 0, last_day = 0;  // 0: the history has no row
  std::vector<MonthRow> months;        // every month from the first day's to the last's
};

// The file names of a history named `name`.
std::string HistoryCsvName(const std::string& name);
std::string HistoryDoorName(const std::string& name);

// Reads both files; a missing file is an empty one. False when one can't be read or holds
// a line that is no row (the history is then left as it is), naming the file in *file.
bool ReadHistory(FileSystem* fs, const std::string& name, History* history, std::string* file,
                 std::string* err);
// The files' texts: a header line, then the rows, CR LF after each.
std::string HistoryCsvText(const History& history);
std::string HistoryDoorText(const History& history);
// Reads the texts back (either line end); false with the reason for the first bad line.
bool ParseHistoryCsv(std::string_view text, std::vector<HistoryRow>* rows, std::string* err);
bool ParseHistoryDoors(std::string_view text, std::vector<DoorHistoryRow>* rows, std::string* err);

// The days a run's rows replace: `first` to `last` (none when first > last), for the
// nodes whose read_whole is set, from the earliest day their log holds on; the door rows
// only when every node was read whole, from the latest of those days on.
struct ReplacedDays {
  DayKey first = 1, last = 0;
};

// Puts the pass's counts of the replaced days in place of the history's rows of those
// days and nodes, and keeps every other row. A day and node with no count has no row.
void MergeDays(const DayTallies& tallies, const Settings& settings, int node_count,
               const ReplacedDays& replaced, History* history);

// Replaces NAME.DOR, then NAME.CSV, each with a whole, synced temporary. False with the
// file that could not be written in *file.
bool WriteHistory(FileSystem* fs, const std::string& name, const History& history,
                  std::string* file, std::string* err);

// The months of the history, its nodes summed.
HistoryMonths MonthsOfHistory(const std::vector<HistoryRow>& rows);
// Reads NAME.CSV's months (for the reports of another form); false when it can't be read.
bool ReadHistoryMonths(FileSystem* fs, const std::string& name, HistoryMonths* months,
                       std::string* err);

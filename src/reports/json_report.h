// The run's figures as one JSON document, for other tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/tallies.h"
#include "platform/file_system.h"
#include "reports/web_page.h"
#include "run/node_discovery.h"
#include "run/settings.h"
#include "run/warnings.h"

// One day of the window, from the history.
struct DayRow {
  LocalTime day;
  uint64_t calls = 0;
  uint64_t minutes = 0;
};

// What the document holds besides the settings and the finished tallies.
struct JsonInput {
  ReportWindow window;
  int node_count = 0;
  LogStyle style = LogStyle::kExpanded;
  std::vector<DayRow> days;           // oldest first; none without a history
  std::vector<std::string> warnings;  // the run's warning lines so far, CP437
};

// The document (format 1, described in the README), from tallies FinishTallies finished.
std::string MakeJsonReport(const Settings& settings, const Tallies& tallies,
                           const JsonInput& input);

// Replaces `name` (as built from the settings, with ".JSN") by the document.
void WriteJsonReport(FileSystem* fs, const std::string& name, const Settings& settings,
                     const Tallies& tallies, const JsonInput& input, Warnings* warnings);

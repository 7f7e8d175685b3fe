// A run's share in the daily history: read before the pass, merged and replaced after it,
// and the monthly report drawn from it.
#pragma once

#include "analysis/day_tallies.h"
#include "analysis/history_file.h"
#include "analysis/pass_context.h"
#include "analysis/tallies.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "run/warnings.h"

struct HistoryRun {
  bool on = false;  // a history is kept and was read
  History history;
  ReplacedDays replaced;
  DayTallies filled;  // on the first run, the days before the window
};

// Reads the history named by the settings. One that can't be read is warned of and left
// as it is this run.
void LoadHistory(const Platform& platform, const Settings& settings, Warnings* warnings,
                 HistoryRun* run);

// Before the pass: the days the run replaces; on the first run, the pass is asked to
// count by day the calls before the window too, while the logs still hold them.
void PlanHistoryDays(PassContext* pass, HistoryRun* run);

// After the pass: the history's rows of the replaced days, for the nodes read whole, are
// the pass's; both files are replaced; then the monthly report is written.
// For a check: the history files a run would write, and how (nothing without the settings).
void ShowHistoryPlan(const Platform& platform, const Settings& settings, const LocalTime& today,
                     bool count_today, Console* console);

void SaveHistory(const Platform& platform, const Settings& settings, int node_count,
                 const Tallies& tallies, Warnings* warnings, HistoryRun* run);

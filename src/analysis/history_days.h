// Which days a run puts in the daily history: the complete days of its window, and on the
// first run every day still in the logs before it.
#pragma once

#include "analysis/day_tallies.h"
#include "analysis/history_file.h"
#include "analysis/pass_context.h"

// The complete days of the window: its first day to today when today's calls are
// counted, else to yesterday (none when the window holds no day).
ReplacedDays WindowDays(const Settings& settings, const LocalTime& today, bool count_today);

// Reads every node's log (writing nothing) for the days before `before`, which the pass
// skips, into `days`; a node whose log can't be read whole is marked so in
// days->read_whole. Used once, when the history is new.
void TallyDaysBefore(const PassContext& context, DayKey before, DayTallies* days);

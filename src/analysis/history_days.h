// Which days a run puts in the daily history: the complete days of its window, and on the
// first run every day still in the logs before it.
#pragma once

#include "analysis/day_tallies.h"
#include "analysis/history_file.h"
#include "analysis/tallies.h"
#include "run/settings.h"

// The complete days of the window: its first day to today when today's calls are
// counted, else to yesterday (none when the window holds no day).
ReplacedDays WindowDays(const Settings& settings, const LocalTime& today, bool count_today);

// On the first run, the days before `before` as a reading of every line counts them: the
// calls the pass counted before the window (tallies.before_window) and those it counted in
// the window that are dated before it (a date line inside a call went back).
void FillDaysBefore(const Tallies& tallies, DayKey before, DayTallies* days);

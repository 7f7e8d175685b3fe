// The report program from start to end.
#pragma once

#include "platform/platform.h"
#include "run/node_discovery.h"
#include "run/settings.h"

// Runs LOGTALY in the current directory. Returns the exit status: 0 complete, 1 stopped
// by failed checks (or another run holds the directory), 2 complete with warnings.
int RunLogtaly(const Platform& platform);

// Reads everything a run reads and writes nothing: shows the settings, each node's log,
// the date window and what trimming would keep, with every warning of the reading. Ends
// with the status a run would (1 also when a run would start the set-up program).
int CheckLogtaly(const Platform& platform);

// The settings summary shown on the console before the node log pass.
void ShowSettingsSummary(const Settings& settings, const NodePlan& plan, bool count_today,
                         Console* console);

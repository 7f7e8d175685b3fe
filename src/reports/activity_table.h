// The activity table report: one row per node and the ALL row.
#pragma once

#include "analysis/tallies.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "run/warnings.h"

// Writes OUTPUT_NAME + ".ANS" and ".ASC" from tallies that FinishTallies has finished.
void WriteActivityTable(const Settings& settings, int node_count, const Tallies& tallies,
                        const Platform& platform, Warnings* warnings);

// The activity table report: one row per node and the ALL row.
#pragma once

#include "analysis/tallies.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "run/warnings.h"

// Writes OUTPUT_NAME + ".ANS" and ".ASC"; fills the totals position and the usage
// percentages whether or not the files could be written.
void WriteActivityTable(const Settings& settings, int node_count, Tallies* tallies,
                        const Platform& platform, Warnings* warnings);

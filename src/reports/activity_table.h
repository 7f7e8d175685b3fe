// The activity table report: one row per node and the ALL row.
#pragma once

#include <string>

#include "analysis/tallies.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "run/warnings.h"

// Writes OUTPUT_NAME + ".ANS" and ".ASC" from tallies that FinishTallies has finished.
// The coloured text goes to `coloured` too when it is given (for the web page).
void WriteActivityTable(const Settings& settings, int node_count, const Tallies& tallies,
                        const Platform& platform, Warnings* warnings,
                        std::string* coloured_out = nullptr);

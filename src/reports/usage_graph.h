// The usage graph report, portrait or landscape.
#pragma once

#include <string>

#include "analysis/tallies.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "run/warnings.h"

// Writes GRAPH_FILE + ".ANS" and ".ASC" from the usage percentages FinishTallies computed.
// The coloured text goes to `coloured` too when it is given (for the web page).
void WriteUsageGraph(const Settings& settings, int node_count, const Tallies& tallies,
                     double graph_indent, const Platform& platform, Warnings* warnings,
                     std::string* coloured_out = nullptr);

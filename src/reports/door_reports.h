// The errorlevel problem list and the Type 15 and Type 7 games tables.
#pragma once

#include <string>
#include <vector>

#include "analysis/tallies.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "run/warnings.h"

// Only with a GAME_FILE_15 line: the .SSP list, the Type 15 pair and (with GAME_FILE_7)
// the Type 7 pair, from tallies that FinishTallies has finished.
// The coloured texts of the tables written are appended to `coloured` when it is given.
void WriteDoorReports(const Settings& settings, const Tallies& tallies, const Platform& platform,
                      Warnings* warnings, std::vector<std::string>* coloured_out = nullptr);

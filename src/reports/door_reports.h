// The errorlevel problem list and the Type 15 and Type 7 games tables.
#pragma once

#include "platform/platform.h"
#include "run/settings.h"
#include "run/warnings.h"

// Only with a GAME_FILE_15 line: the .SSP list, the Type 15 pair and (with GAME_FILE_7)
// the Type 7 pair. Sets the entries' printed marks.
void WriteDoorReports(Settings* settings, const Platform& platform, Warnings* warnings);

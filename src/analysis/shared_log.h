// Reads the one log several EleBBS nodes share: each node's lines are read as its own log,
// so two callers at once on two nodes do not cut each other's calls short.
#pragma once

#include "analysis/log_reading.h"

// Reads every line of the shared log into `trimmed` and `outputs` as ReadLogLines does,
// each line going to the node its tag names (a line without one, to the node of the line
// before; node 1 at the start). Each node's calls are parsed from its own lines, nodes in
// turn, so the chat report and the run log take them node by node, as from logs of their
// own; the trimmed copy keeps the lines they keep in the log's own order, with the line
// ends they had. `date` ends at the date of the log's last date line.
void ReadSharedLog(const LogReadRules& rules, int node_count, LineReader* reader,
                   TextWriter* trimmed, LogDate* date, const NodeOutputs& outputs, LogForm* form);

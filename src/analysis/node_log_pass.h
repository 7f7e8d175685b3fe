// Reads every node log once inside the date window, tallies its calls and trims it.
#pragma once

#include "analysis/pass_context.h"

// Runs the pass over nodes 1 to the node count: cdchk.zzz, and for each node the lock,
// the dating, filtering, parsing and trimming; then each directory a copy was renamed
// in is synced once. A check (context->check_only) writes none of it.
void PassNodeLogs(PassContext* context);

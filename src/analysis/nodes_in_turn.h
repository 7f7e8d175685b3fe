// The pass that reads the node logs one after another on its own thread.
#pragma once

#include "analysis/pass_run.h"

// Reads each node's log whole, in node order, and puts its copy in place before the next.
void PassNodesInTurn(PassRun* run);

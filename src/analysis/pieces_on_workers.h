// The pass that reads the node logs in pieces side by side on worker threads and commits
// what each piece gives in order, so that every file ends as reading the logs in turn
// makes it.
#pragma once

#include "analysis/pass_run.h"

// Reads every node's log in pieces on `workers` threads (more than one). Each node's log
// is locked in node order, and cut once, within the size measured under its lock.
void PassPiecesOnWorkers(PassRun* run, int workers);

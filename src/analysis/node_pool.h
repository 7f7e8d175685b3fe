// Works on the nodes of a pass on several threads and commits them in node order.
#pragma once

#include <functional>

// The most workers a pass uses, whatever the processors: each holds about 2.5 MiB (a
// block of its log, a block of its trimmed copy, its buffered run-log and chat lines),
// so eight keep a run's peak memory well under 32 MiB.
constexpr int kMostWorkers = 8;

// The workers for a pass: one per processor the process may use, at most one per node
// and at most kMostWorkers; one when a progress display is drawn on a terminal, which
// shows one node at a time.
int PassWorkers(int processors, int node_count, bool display_drawn);

// Runs `work(k)` for k = 1 .. `count` on `workers` threads of its own, taking the nodes
// in order as threads come free, never more than `ahead` nodes past the last one
// committed; and runs `commit(k)` on the calling thread for k = 1 .. `count` in order,
// each once work(k) has returned. Returns when every node is committed.
void RunNodePool(int count, int workers, int ahead, const std::function<void(int)>& work,
                 const std::function<void(int)>& commit);

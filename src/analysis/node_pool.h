// Works on the pieces of a pass on several threads and commits them in order.
#pragma once

#include <functional>

// The most workers a pass uses, whatever the processors, and the most pieces out at once
// (being read, waiting for their turn or for their writer): each worker reads its piece
// in blocks of 256 KiB, and each piece out keeps what it makes of it (about the piece's
// size, 512 KiB), so a run's peak memory stays under 32 MiB.
constexpr int kMostWorkers = 8;
constexpr int kMostPiecesOut = 26;

// The workers for a pass: one per processor the process may use, at most kMostWorkers.
// A progress display on a terminal is drawn from what they commit, in node order.
int PassWorkers(int processors);

// Runs `work(k, w)` for k = 1 .. `count` on `workers` threads of its own (w: the thread's
// index, 0 .. workers - 1, for what it keeps from one piece to the next), taking the
// pieces in order as threads come free, never more than `ahead` pieces past the last one
// committed; and runs `commit(k)` on the calling thread for k = 1 .. `count` in order,
// each once work(k, w) has returned. Returns when every piece is committed.
void RunNodePool(int count, int workers, int ahead, const std::function<void(int, int)>& work,
                 const std::function<void(int)>& commit);

// What the console is told while workers read the logs in pieces: held back and told in
// the order reading the logs in turn tells it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "analysis/pass_progress.h"
#include "analysis/task_thread.h"
#include "run/warnings.h"

// A node's copy being put in place by a writer thread: what the console waits for.
struct CopyPutInPlace {
  std::vector<HeldWarning> warnings;  // complete once `done` is
  std::atomic<bool> done{false};
  TaskThread* writer = nullptr;  // the thread that puts it in place
};

// The console's entries, each told once those before it are.
class ConsoleOrder {
 public:
  void Warning(const HeldWarning& warning);
  void NodeStarted(int node, uint64_t log_bytes);
  // `lines` more lines read; a count for the display, the first of a run of them a line
  // read outside a call.
  void LinesRead(int64_t lines);
  // Waits, in order, for `copy` to be put in place, then tells its warnings.
  void PutInPlace(CopyPutInPlace* copy);
  // Tells what waits, up to a copy not yet put in place (with `wait`: waiting for each).
  void Show(bool wait, PassProgress* progress, Warnings* warnings);

 private:
  struct Entry {
    enum Kind { kWarning, kNodeStarted, kLineRead, kPutInPlace } kind;
    int node = 0;
    uint64_t bytes = 0;  // kNodeStarted: the log's; kLineRead: the lines read
    HeldWarning warning;
    CopyPutInPlace* copy = nullptr;
  };
  std::deque<Entry> entries_;
};

// Progress told while a piece is read in turn: the lines read, held for their turn.
struct QueuedProgress : PassProgress {
  explicit QueuedProgress(ConsoleOrder* console) : console_(console) {}
  void NodeStarted(int, uint64_t) override {}
  void PassLineRead() override { console_->LinesRead(1); }
  void CallStarted() override {}
  void CallLineRead(bool) override { console_->LinesRead(1); }
  void DownloadCounted() override {}
  void LinesCommitted(int64_t lines) override { console_->LinesRead(lines); }
  ConsoleOrder* console_;
};

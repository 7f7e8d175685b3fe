// What the two ways of passing the logs (in turn, or in pieces on workers) share of a run.
#pragma once

#include "analysis/log_dates.h"
#include "analysis/log_reading.h"
#include "analysis/log_trimmer.h"
#include "analysis/node_files.h"
#include "analysis/pass_context.h"

// The block a log is read in on the pass's own thread (a piece's worker reads in smaller
// ones), and the buffer its trimmed copy is written through there.
constexpr size_t kInTurnBlockBytes = 1 << 20;

struct PassRun {
  explicit PassRun(PassContext* context);
  PassRun(const PassRun&) = delete;
  PassRun& operator=(const PassRun&) = delete;

  // The run's own files and tallies, where reading a log in turn puts what it gives.
  NodeOutputs RunOutputs();

  PassContext* context;
  DateRules dates;
  LogReadRules reading;  // by `dates`
  NodeFileRules files;
  LogDate date;          // of the last date line read; carries over from one node's log to the next
  LogDate seen_date;     // the same, date lines inside calls too (for the history)
  DirectorySyncs syncs;  // the directories renamed in, synced once at the end
  LogArchive archive;    // used when Archive_Dir is set and trimming is on
};

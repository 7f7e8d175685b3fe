// What the node log pass works with, owned by the driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/pass_progress.h"
#include "analysis/tallies.h"
#include "analysis/task_thread.h"
#include "common/text_file.h"
#include "platform/platform.h"
#include "run/node_discovery.h"
#include "run/run_log.h"
#include "run/settings.h"
#include "run/warnings.h"

// The size of the pieces workers read a log in: small enough that the pieces waiting
// for their turn hold little, large enough that finding where each starts costs nothing.
constexpr uint64_t kPieceBytes = 512 << 10;

// What a check learns of one node's log from a pass that writes nothing.
struct NodeCheck {
  bool read = false;        // the log was opened and read to its end
  uint64_t size = 0;        // as measured under its lock
  bool non_blank = false;   // it holds a line other than blank ones
  bool date_lines = false;  // it holds a date line of the run's style
  int64_t kept_bytes = -1;  // the size of its trimmed copy; -1: no copy would be made or used
  std::vector<std::string> archive_files;  // those trimming would append its lines to
};

struct PassContext {
  const Platform* platform = nullptr;
  const Settings* settings = nullptr;
  const NodePlan* plan = nullptr;
  bool count_today = false;
  LocalTime today;                   // the system date read before the pass
  bool count_before_window = false;  // see LogReadRules
  Tallies* tallies = nullptr;        // made by CreateTallies from the same settings
  PassProgress* progress = nullptr;
  TextWriter* chat_report = nullptr;
  RunLog* run_log = nullptr;
  Warnings* warnings = nullptr;
  // Threads reading the logs at once (PassWorkers). With more than one, each log is read
  // in pieces side by side, and what each piece gives is held until the pieces before it
  // are done, so every file ends as reading the logs in turn makes it; the progress
  // display is then told, in node order, the nodes started and the lines committed.
  int workers = 1;
  // With workers: the display draws how many lines are committed, so each piece counts
  // the lines it reads (off a terminal, or with no display, it draws only that some were).
  bool count_lines = false;
  // With workers: where the last node's log is closed and its lock given up once its copy
  // is in place, while the run goes on; null: at once. The last close of a replaced log
  // frees its pages, which takes as long as a good part of the pass on few processors.
  TaskThread* closer = nullptr;
  // With workers, each log is read in pieces of about this many bytes, side by side.
  uint64_t piece_bytes = kPieceBytes;
  // A check: every log is read as a run reads it, but nothing is written, removed or
  // replaced (no cdchk.zzz, no copy, no carry-over finished); each copy is only counted,
  // and what the pass learns of node k goes to (*checks)[k - 1], sized by the driver.
  bool check_only = false;
  std::vector<NodeCheck>* checks = nullptr;
};

// Reads every node log once inside the date window, tallies its calls and trims it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/keyword_scan.h"
#include "analysis/pass_progress.h"
#include "analysis/tallies.h"
#include "common/text_file.h"
#include "platform/platform.h"
#include "run/node_discovery.h"
#include "run/run_log.h"
#include "run/settings.h"
#include "run/warnings.h"

// Days since the start of year 00: year * 365 + days before the month + day. The month is
// "JAN".."DEC" or "01".."12" (compared in capitals); anything else counts 0 days before.
int DayNumber(int day, std::string_view month, int year);

// The size of the pieces workers read a log in: small enough that the pieces waiting
// for their turn hold little, large enough that finding where each starts costs nothing.
constexpr uint64_t kPieceBytes = 512 << 10;

// What the pass works with, owned by the driver.
struct PassContext {
  const Platform* platform = nullptr;
  const Settings* settings = nullptr;
  const NodePlan* plan = nullptr;
  bool count_today = false;
  LocalTime today;             // the system date read before the pass
  Tallies* tallies = nullptr;  // made by CreateTallies from the same settings
  PassProgress* progress = nullptr;
  TextWriter* chat_report = nullptr;
  RunLog* run_log = nullptr;
  Warnings* warnings = nullptr;
  // Threads reading the logs at once (PassWorkers). With more than one, each log is read
  // in pieces side by side, and what each piece gives is held until the pieces before it
  // are done, so every file ends as reading the logs in turn makes it; the progress
  // display is then told only what it draws off a terminal.
  int workers = 1;
  // With workers, each log is read in pieces of about this many bytes, side by side.
  uint64_t piece_bytes = kPieceBytes;
};

// The keywords a line outside a call is examined for: "on-line at", then the utility words.
const KeywordScanner& PassKeywords();

// Runs the pass over nodes 1 to the node count: cdchk.zzz, and for each node the lock,
// the dating, filtering, parsing and trimming; then each directory a copy was renamed
// in is synced once.
void PassNodeLogs(PassContext* context);

// Reads a node log's lines in order: its date lines and the window, the utility noise
// that trimming drops, and the calls, which the call parser walks.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/keyword_scan.h"
#include "analysis/log_archive.h"
#include "analysis/log_dates.h"
#include "analysis/pass_progress.h"
#include "analysis/tallies.h"
#include "common/text_file.h"
#include "run/run_log.h"
#include "run/settings.h"

// The keywords a line outside a call is examined for: "on-line at", then the utility words.
const KeywordScanner& PassKeywords();
// The same for a board's dialect: EleBBS's telnet callers open calls too.
const KeywordScanner& PassKeywordsOf(LogDialect dialect);

// The rules every line of the run is read by.
struct LogReadRules {
  const Settings* settings = nullptr;
  const DateRules* dates = nullptr;
  bool count_today = false;
  FileSystem* files = nullptr;  // DOS paths, where EleBBS's downloads are measured
  LocalTime today;  // whose century a log's two-digit years are placed in, for the history
  // With a history kept: the calls before the window are counted by day too, into the
  // tallies' before_window (the history's first run fills in the days the logs still hold).
  bool count_before_window = false;
};

// Where what a log's lines give goes: the run's own files and tallies, or a piece's,
// which wait there until the piece's turn.
struct NodeOutputs {
  Tallies* tallies = nullptr;
  TextWriter* chat_report = nullptr;
  RunLog* run_log = nullptr;
  PassProgress* progress = nullptr;  // null: nothing is told
  // See CallContext; null: each download's bytes are added at once.
  std::vector<double>* download_counts = nullptr;
  // With a history kept: the date of the last date line read, inside calls too, which
  // decides the day a call's history row is; it carries over as the window's date does.
  LogDate* seen_date = nullptr;
  // With an archive kept: takes the lines before the window as they are read. Null: none.
  ArchiveHandOver* archive_part = nullptr;
};

// The lines before a node's first date line take the date the node before it ends with,
// which a worker does not know yet. Unless one of them opens a call, they change nothing
// whatever that date is (they are dropped, or kept and written nowhere), so the worker
// reads on; a call there hands the piece over, to be read at its turn.
struct LeadingLines {
  bool handed_over = false;
};

// What the lines of a log (or of a part of it) show of its form, which decides whether
// trimming may replace it: a log is only ever trimmed by date lines it shows.
struct LogForm {
  bool line_read = false;
  bool non_blank = false;  // a line other than blanks
  bool date_line = false;  // a date line of the run's style, read outside a call
  // The lines read are one line holding a LF, perhaps with an empty one after it: a log
  // with Unix line ends, which this reader takes for one long line.
  bool one_line_with_lf = false;
  // Where lines fall against the window, which tells whether the archive can keep what
  // trimming removes for age as the log's first lines: a line inside it was read outside
  // a call; a line was dropped for age; one was after a line inside it (dates that go
  // back); lines before the first date line were passed over, their date not known.
  bool window_met = false;
  bool aged = false;
  bool aged_after_window = false;
  bool leading_lines = false;
  // Adds what the part of the log after the one this tells of shows.
  void Add(const LogForm& later);
};

// Reads lines to the end of the log into `trimmed` and `outputs`, starting under `date`,
// which it leaves at the date of the last date line read, and tells in `form` what the
// lines show. With `leading`, the lines before the first date line are those of
// LeadingLines. With `stop_at`, stops when the line read outside a call is the one that
// ends `stop_at` bytes into the reading (and returns true), leaving it.
bool ReadLogLines(const LogReadRules& rules, int node, LineReader* reader, TextWriter* trimmed,
                  LogDate* date, LeadingLines* leading, const NodeOutputs& outputs,
                  uint64_t stop_at, LogForm* form);

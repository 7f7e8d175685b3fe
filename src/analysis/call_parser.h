// Walks one call in a node log and turns it into tallies, chat lines and a run-log line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/keyword_scan.h"
#include "analysis/pass_progress.h"
#include "analysis/tallies.h"
#include "common/text_file.h"
#include "run/node_discovery.h"
#include "run/run_log.h"
#include "run/settings.h"

// Texts a parse keeps, reused from one call to the next so a call allocates nothing.
struct CallScratch {
  std::string name, shell, last_line, run_log_line;
  std::string download_line;  // a download line, kept while its detail line is read
};

// Everything one parse reads from and writes to; owned by the node log pass.
struct CallContext {
  LogStyle style = LogStyle::kCompact;
  const Settings* settings = nullptr;  // run-log mode, door switch and the door lists
  Tallies* tallies = nullptr;          // made by CreateTallies from the same settings
  LineReader* log = nullptr;           // the node log, just after the opening line
  TextWriter* trimmed = nullptr;       // the node's trimmed copy
  TextWriter* chat_report = nullptr;   // chatrqst.rpt
  RunLog* run_log = nullptr;
  PassProgress* progress = nullptr;  // null: nothing is told
  // DOS paths, where an EleBBS download's file is measured (null: its size is not known).
  FileSystem* files = nullptr;
  // Where "on-line at" first stands in the opening line when the caller has found it
  // already (kNotFound: the parse looks for it).
  size_t online_at = static_cast<size_t>(-1);
  // When set, each download's byte count is kept here, in order, instead of added to the
  // node's tally: a sum in floating point depends on its order, so a part of a log read
  // apart from the rest keeps its counts for AddDownloadCount in turn.
  std::vector<double>* download_counts = nullptr;
  // With a history kept, the counts of the day the call opens on (null: none is kept, or
  // the day is no real one); set for each call.
  DayCounts* day = nullptr;
  // With a history kept, the date of the last date line read, inside calls too (which
  // the window's date passes over), and the rules it is read by.
  LogDate* seen_date = nullptr;
  const DateRules* dates = nullptr;
  CallScratch scratch;
};

// Parses the call that `opening_line` opens, on node `node`. On return the log stands
// after the closing line (or at the end of the log). A call that a crash left without a
// closing line ends before the next caller's opening line, which the log holds back to
// be read next.
void ParseCall(std::string_view opening_line, int node, CallContext* context);

// The keywords a line inside a call is examined for, in the parser's order.
const KeywordScanner& CallKeywords();
// The same for a board's dialect (the same keyword order, in its words).
const KeywordScanner& CallKeywordsOf(LogDialect dialect);

// Adds a download's byte count (whole, not negative) to a node's tally; a count that would
// overflow the tally is skipped.
void AddDownloadCount(double count, NodeTally* tally);

// True when a line inside a call is the next caller's opening line: it holds "on-line at",
// is no closing line and no reason for chat (which may say anything).
bool OpensNextCall(std::string_view line);
// The same in a board's dialect: EleBBS's "on-line using " opens a call too, and its
// "Page reason :" may say anything.
bool OpensNextCall(std::string_view line, LogDialect dialect);
// Where "on-line" stands in an EleBBS-Go local log-on line ("NAME on-line", the text
// ending there), or kNotFound for any other line.
size_t LocalLogOnAt(std::string_view line);

// The 8-character time stamp of a log line in the given style (shorter or empty when the
// line is short).
std::string_view TimeStamp(std::string_view line, LogStyle style);
// Hours (characters 1-2) * 60 + minutes (characters 4-5); a text that is no number is 0.
double MinuteOfDay(std::string_view time_stamp);
// Minutes from `start` to `end`, across one midnight when the end is the smaller.
double MinutesBetween(std::string_view start, std::string_view end);
// True when the line holds a character other than a blank.
bool HoldsNonBlank(std::string_view line);

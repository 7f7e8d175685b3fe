// The trimming rules of the node log pass written out plainly, line by line: what every
// node log holds after a pass with trimming on. The oracle of the fuzz targets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "run/settings.h"

// The logs of nodes 1, 2, ... after the pass, for a pass run on `today` (the style is
// probed from node 1's log, or the next one's when it holds no line, as the run does).
// In EleBBS's dialect (each node its own log) a lone LF ends a line too, each kept line
// keeps its own line end, and "on-line using " opens a call; in EleBBS-Go's, besides,
// every line is dated (MM-DD-YYYY), "NAME on-line" opens a call and "logged off",
// "Inactivity timeout" and "Logon failed" close one.
std::vector<std::string> ModelTrimmedLogs(const std::vector<std::string>& logs,
                                          const LocalTime& today, bool count_today,
                                          float number_of_days,
                                          LogDialect dialect = LogDialect::kRa);
// Whether nothing ends the log's last line: no CR after it (nor, with `lf_ends`, a LF),
// and no byte 26 in the log (the trimmed log keeps such a line, unended, whatever it
// says so far).
bool LastLineUnended(std::string_view log, bool lf_ends = false);
// Whether bytes other than CR, LF and 26 follow the log's first byte 26 (such a log is
// tallied but not replaced).
bool DataAfterEnd(std::string_view log);
// Prints, on standard error, a node's log as the model has it and as the run left it,
// when they differ (the fuzz targets then stop).
void ShowDifference(size_t node, const std::string& model, const std::string& got);
// Whether `trimmed` holds only lines of `original`, in their order, each ended by CR LF
// (with `lf_ends`, by the end it had when that was a lone LF) but the original's last
// line when nothing ends it there.
bool IsTrimmedFrom(const std::string& trimmed, const std::string& original, bool lf_ends = false);

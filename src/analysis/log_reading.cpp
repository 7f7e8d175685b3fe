// Reads a node log's lines in order: its date lines and the window, the utility noise
// that trimming drops, and the calls, which the call parser walks.
#include "analysis/log_reading.h"

#include <cstring>
#include <memory>
#include <string>

#include "analysis/call_parser.h"

// Every keyword but the first marks utility noise, unless the line also holds the first
// (a caller named "MR CLEAN").
const KeywordScanner& PassKeywords() {
  static const KeywordScanner scanner{"on-line at",
                                      "RAFILE",
                                      "CLEAN",
                                      "SORT",
                                      "UPDATE",
                                      "Moved",
                                      "FILELIST",
                                      "IMPORT",
                                      "Removed",
                                      "Imported",
                                      "in use by another",
                                      "REARC",
                                      "Unable"};
  return scanner;
}

// EleBBS's: RA's, and its telnet log-on last.
const KeywordScanner& EleBbsPassKeywords() {
  static const KeywordScanner scanner{"on-line at",
                                      "RAFILE",
                                      "CLEAN",
                                      "SORT",
                                      "UPDATE",
                                      "Moved",
                                      "FILELIST",
                                      "IMPORT",
                                      "Removed",
                                      "Imported",
                                      "in use by another",
                                      "REARC",
                                      "Unable",
                                      "on-line using "};
  return scanner;
}

const KeywordScanner& PassKeywordsOf(LogDialect dialect) {
  return dialect == LogDialect::kRa ? PassKeywords() : EleBbsPassKeywords();
}

namespace {

constexpr uint32_t kOnLineAt = 1u;
constexpr uint32_t kOnLineUsing = 1u << 13;
constexpr uint32_t kOpening = kOnLineAt | kOnLineUsing;
constexpr uint32_t kUtilityWords = (kOnLineUsing - 1) & ~kOnLineAt;

// Where the opening words stand in a line whose scan found `found`: the first of them.
size_t OpeningAt(uint32_t found, const size_t* found_at) {
  if (!(found & kOnLineAt)) return found_at[13];
  if (!(found & kOnLineUsing)) return found_at[0];
  return found_at[0] < found_at[13] ? found_at[0] : found_at[13];
}

bool IsUtilityNoise(std::string_view line, uint32_t found) {
  if (found & kOpening) return false;  // a caller is never noise
  if (found & kUtilityWords) return true;
  if (line.empty()) return true;
  return line.size() >= 24 && line.substr(14, 4) == "Area" && line[23] == '-';
}

bool IsClosing(std::string_view line, LogDialect dialect) {
  if (dialect == LogDialect::kEleGo)
    return Contains(line, "logged off") || Contains(line, "Inactivity timeout") ||
           Contains(line, "Logon failed");
  return Contains(line, "off-line") || Contains(line, "Lost carrier");
}

// Keeps a line the trimming drops when it is the log's last and still being written: the
// rest of it, written later, would otherwise stand alone, and an opening line cut short
// ("... on-l") would lose its call.
void KeepUnended(const LineReader& reader, std::string_view line, TextWriter* trimmed) {
  if (reader.unended()) [[unlikely]]
    CopyLine(reader, line, trimmed);
}

// A call of today while today is not counted: copied whole, not tallied, not counted as
// read. A blank last line of the log is left out. A call cut off by a crash ends before
// the next caller's opening line, which is held back for the pass.
// A blank line held back, with the line end it had.
struct HeldBlank {
  size_t size;
  bool ended_by_lf;
};

void WriteHeldBlanks(const std::vector<HeldBlank>& held_blanks, TextWriter* trimmed) {
  for (const HeldBlank& blank : held_blanks) {
    trimmed->Item(std::string(blank.size, ' '));
    trimmed->Item(blank.ended_by_lf ? "\n" : "\r\n");
  }
}

void CopyCallUntallied(std::string_view opening_line, LogDialect dialect, LineReader* log,
                       TextWriter* trimmed) {
  CopyLine(*log, opening_line, trimmed);
  if (IsClosing(opening_line, dialect)) return;
  std::vector<HeldBlank> held_blanks;  // blank lines waiting to learn whether one is the last
  std::string_view line;
  while (log->Next(&line)) {
    if (OpensNextCall(line, dialect)) {
      WriteHeldBlanks(held_blanks, trimmed);
      log->HoldBack(line);
      return;
    }
    if (!HoldsNonBlank(line)) {
      held_blanks.push_back({line.size(), log->ended_by_lf()});
      continue;
    }
    WriteHeldBlanks(held_blanks, trimmed);
    held_blanks.clear();
    CopyLine(*log, line, trimmed);
    if (IsClosing(line, dialect)) return;
  }
  if (!held_blanks.empty()) held_blanks.pop_back();
  WriteHeldBlanks(held_blanks, trimmed);
}

// Notes what the reading's first line shows; `first_end` is where it ends.
void TakeFirstLine(const LineReader& reader, std::string_view line, LogForm* form,
                   uint64_t* first_end) {
  form->line_read = true;
  form->one_line_with_lf = memchr(line.data(), '\n', line.size()) != nullptr;
  *first_end = reader.Position();
}

// The counts of the day a call opens on, looked up again only when the date changes.
struct DayLookup {
  DayTallies* tallies = nullptr;  // null: no history is kept
  const Settings* settings = nullptr;
  LocalTime today;
  int node = 0;
  LogDate date;
  LogDate noted;  // the date line last noted
  DayCounts* counts = nullptr;
  bool looked_up = false;

  // A date line read outside a call: the date of the lines after it, and the log's
  // earliest day when it is earlier.
  void TakeDateLine(const LogDate& now, LogDate* seen) {
    if (!SameLogDate(now, noted)) {
      noted = now;
      DayKey day;
      if (DayOfLogDate(now, today, &day)) NoteDateLine(tallies, node, day);
    }
    *seen = now;
  }

  DayCounts* Of(const LogDate& now) {
    if (!tallies) return nullptr;
    if (looked_up && SameLogDate(now, date)) return counts;
    date = now;
    looked_up = true;
    DayKey day;
    counts = nullptr;
    if (DayOfLogDate(now, today, &day)) {
      counts = CountsOf(tallies, day, node, settings->type15.size(), settings->type7.size());
      NoteDateLine(tallies, node, day);  // a call dated by the node before holds one too
    }
    return counts;
  }
};

// On the history's first run: a call before the window, which the pass passes over, is
// parsed ahead from the reader's buffer for its day's counts alone, as a reading of every
// line would count it; then the reader goes back and the pass reads its lines as always.
struct AgedCalls {
  AgedCalls(const LogReadRules& rules, const DateRules& dates, int node, LineReader* reader,
            Tallies* tallies)
      : settings(*rules.settings), trimmed(&discard, 1 << 12), chat(&discard, 1 << 12) {
    settings.run_log_mode = RunLogMode::kNone;
    CreateTallies(settings, static_cast<int>(tallies->nodes.size()) - 2, &scratch);
    call.style = dates.style;
    call.settings = &settings;
    call.tallies = &scratch;
    call.log = reader;
    call.trimmed = &trimmed;
    call.chat_report = &chat;
    call.run_log = &run_log;
    call.dates = &dates;
    lookup.tallies = &tallies->before_window;
    lookup.settings = &settings;
    lookup.today = rules.today;
    lookup.node = node;
  }

  // `line`, just read before the window, with the last date line read `seen_date`.
  void Count(std::string_view line, const KeywordScanner& keywords, bool elego,
             const LogDate& seen_date) {
    LineReader* reader = call.log;
    if (reader->Position() <= call_end) return;  // a line of the call counted last
    size_t found_at[16];
    const uint32_t found = keywords.Scan(line, found_at);
    size_t local = kNotFound;
    if (elego && !(found & kOpening)) local = LocalLogOnAt(line);
    if (local == kNotFound && IsUtilityNoise(line, found)) return;
    if (!(found & kOpening) && local == kNotFound) return;
    call.online_at = local != kNotFound ? local : OpeningAt(found, found_at);
    // The call's date lines move the date on here; the pass reads them again after.
    LogDate seen = seen_date;
    call.seen_date = &seen;
    call.day = lookup.Of(seen);
    reader->Mark(line);
    ParseCall(line, lookup.node, &call);
    call_end = reader->Position();
    reader->GoBack();
  }

  Settings settings;  // the run's, with no run-log lines
  Tallies scratch;    // the reports' counts of these calls, not kept
  DiscardFile discard;
  TextWriter trimmed, chat;
  RunLog run_log{nullptr, ""};
  DayLookup lookup;
  CallContext call;
  uint64_t call_end = 0;  // where the call counted last ended
};

}  // namespace

void LogForm::Add(const LogForm& later) {
  if (!later.line_read) return;
  one_line_with_lf = !line_read && later.one_line_with_lf;
  line_read = true;
  non_blank = non_blank || later.non_blank;
  date_line = date_line || later.date_line;
  aged_after_window = aged_after_window || later.aged_after_window || (window_met && later.aged);
  aged = aged || later.aged;
  window_met = window_met || later.window_met;
  leading_lines = leading_lines || later.leading_lines;
}

bool ReadLogLines(const LogReadRules& rules, int node, LineReader* reader, TextWriter* trimmed,
                  LogDate* date, LeadingLines* leading, const NodeOutputs& outputs,
                  uint64_t stop_at, LogForm* form) {
  LogForm seen;  // here, not through `form`, so that it stays in registers
  uint64_t first_end = 0;
  const DateRules& dates = *rules.dates;
  PassProgress* progress = outputs.progress;
  const double days_back = static_cast<double>(rules.settings->number_of_days) - 1;
  const double today_number = dates.today_number;

  CallContext call;
  call.style = dates.style;
  call.settings = rules.settings;
  call.tallies = outputs.tallies;
  call.log = reader;
  call.trimmed = trimmed;
  call.chat_report = outputs.chat_report;
  call.run_log = outputs.run_log;
  call.progress = progress;
  call.download_counts = outputs.download_counts;
  call.files = rules.files;

  const LogDialect dialect = rules.settings->dialect;
  if (dialect != LogDialect::kRa && !reader->lf_ends()) reader->EndLinesAtLf();
  const bool elego = dialect == LogDialect::kEleGo;
  DayLookup day_lookup;
  LogDate* seen_date = outputs.tallies->days.on ? outputs.seen_date : nullptr;
  if (seen_date) {
    call.seen_date = seen_date;
    call.dates = &dates;
    day_lookup.tallies = &outputs.tallies->days;
    day_lookup.settings = rules.settings;
    day_lookup.today = rules.today;
    day_lookup.node = node;
  }

  std::unique_ptr<AgedCalls> aged_calls;
  if (seen_date && rules.count_before_window)
    aged_calls = std::make_unique<AgedCalls>(rules, dates, node, reader, outputs.tallies);

  const KeywordScanner& keywords = PassKeywordsOf(dialect);
  bool date_pending = false;
  bool before_first_date = leading != nullptr;
  ArchiveHandOver* archive_part = outputs.archive_part;
  std::string_view line;
  while (reader->Next(&line)) {
    if (stop_at && reader->Position() == stop_at && !reader->altered()) {
      seen.one_line_with_lf = false;
      *form = seen;
      return true;
    }
    if (progress) progress->PassLineRead();
    size_t found_at[16];
    const bool date_line = dates.IsDateLine(line);
    if (!seen.line_read) [[unlikely]]
      TakeFirstLine(*reader, line, &seen, &first_end);
    if (!seen.non_blank) seen.non_blank = HoldsNonBlank(line);
    if (date_line) seen.date_line = true;
    if (before_first_date) {
      if (!date_line) {
        const uint32_t found = keywords.Scan(line, found_at);
        // A line still being written is kept: what it will say is not known yet.
        if ((!IsUtilityNoise(line, found) && (found & kOpening)) || reader->unended() ||
            (elego && LocalLogOnAt(line) != kNotFound)) {
          leading->handed_over = true;
          *form = seen;  // not used: the piece is read again at its turn
          return false;
        }
        seen.leading_lines = true;
        // The archive keeps it if the date it takes at its turn is before the window.
        if (archive_part) archive_part->TakeLine(line, reader->ended_by_lf());
        continue;
      }
      before_first_date = false;
    }
    if (date_line) {
      dates.TakeDateLine(line, date);
      if (seen_date) day_lookup.TakeDateLine(*date, seen_date);
      date_pending = true;
      if (archive_part && !archive_part->TakeDateLine(*date)) [[unlikely]]
        archive_part = nullptr;
    }
    if (date->day_number + days_back < today_number) {
      if (seen.window_met) [[unlikely]]
        seen.aged_after_window = true;
      seen.aged = true;
      if (aged_calls) [[unlikely]]
        aged_calls->Count(line, keywords, elego, *seen_date);
      KeepUnended(*reader, line, trimmed);
      // The archive keeps it; an unended last line stays in the copy alone.
      if (archive_part && !reader->unended()) archive_part->TakeLine(line, reader->ended_by_lf());
      continue;
    }
    seen.window_met = true;
    if (archive_part) [[unlikely]] {
      archive_part->closed = true;
      // The lines before the first date line take its month: it may be still to come.
      if (!archive_part->first_month.empty()) archive_part = nullptr;
    }
    // The whole line is scanned: "on-line at" may follow a utility word.
    const uint32_t found = keywords.Scan(line, found_at);
    // EleBBS-Go's local log-on has no word after "on-line".
    size_t local = kNotFound;
    if (elego && !(found & kOpening)) [[unlikely]]
      local = LocalLogOnAt(line);
    if (local == kNotFound && IsUtilityNoise(line, found)) {
      KeepUnended(*reader, line, trimmed);
      continue;
    }
    const bool opening = (found & kOpening) != 0 || local != kNotFound;
    if (!opening) {
      if (date_pending) {
        date_pending = false;
        CopyLine(*reader, line, trimmed);
      } else {
        KeepUnended(*reader, line, trimmed);
      }
      continue;
    }
    date_pending = false;
    if (date->day_number == today_number && !rules.count_today) {
      CopyCallUntallied(line, dialect, reader, trimmed);
    } else {
      // An opening was found: its place is known.
      call.online_at = local != kNotFound ? local : OpeningAt(found, found_at);
      call.day = seen_date ? day_lookup.Of(*seen_date) : nullptr;
      ParseCall(line, node, &call);
    }
  }
  // More than the one line (or an empty one after it) was read, in a call or outside.
  if (reader->Position() > first_end + 1) seen.one_line_with_lf = false;
  *form = seen;
  return false;
}

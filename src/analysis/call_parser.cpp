// Walks one call in a node log and turns it into tallies, chat lines and a run-log line.
#include "analysis/call_parser.h"

#include <cfloat>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include "analysis/keyword_scan.h"
#include "common/number_reader.h"
#include "common/text_format.h"

const KeywordScanner& CallKeywords() {
  static const KeywordScanner scanner{"off-line",        "Lost carrier", " Download [",
                                      "Reason for chat", "errorlevel",   "DOS shell",
                                      "back on-line",    "on-line at"};
  return scanner;
}

namespace {

const char kRulerTens[] =
    "         1         2         3         4         5         6         7         8";
const char kRulerUnits[] =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";

// The keywords every line inside a call is examined for, in one scan. "chat :", "bytes"
// and "(" matter only on lines already known to hold another keyword.
enum CallKeyword {
  kOffLine,
  kLostCarrier,
  kDownload,
  kReasonForChat,
  kErrorlevel,
  kDosShell,
  kBackOnLine,
  kOnLineAt,
  kCallKeywordCount
};

// What one scan found in a line.
struct LineFacts {
  uint32_t found = 0;
  size_t at[kCallKeywordCount];  // valid for the keywords found
  bool Has(CallKeyword k) const { return (found >> k) & 1; }
  bool Closing() const { return Has(kOffLine) || Has(kLostCarrier); }
  // As OpensNextCall, from the scan.
  bool OpensNextCall() const { return Has(kOnLineAt) && !Closing() && !Has(kReasonForChat); }
};

// `log` is the reader the line came from, for the places it marked.
inline void Examine(const KeywordScanner& keywords, const LineReader& log, std::string_view line,
                    LineFacts* facts) {
  facts->found = keywords.Scan(line, facts->at, log.MarksOf(line));
}

size_t Find(std::string_view line, std::string_view keyword) {
  const size_t at = line.find(keyword);
  return at == std::string_view::npos ? kNotFound : at;
}

// Where a line's time stamp starts in the given style.
size_t StampColumn(LogStyle style) { return style == LogStyle::kCompact ? 2 : 9; }

// The 8-character time stamp from `column` on (shorter or empty when the line is short).
std::string_view StampAt(std::string_view line, size_t column) {
  if (line.size() >= column + 8) return std::string_view(line.data() + column, 8);
  if (line.size() <= column) return std::string_view();
  return std::string_view(line.data() + column, line.size() - column);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "hh:mm" at least: digits, a colon, digits (no range check).
bool ValidTime(std::string_view stamp) {
  return stamp.size() >= 5 && IsDigit(stamp[0]) && IsDigit(stamp[1]) && stamp[2] == ':' &&
         IsDigit(stamp[3]) && IsDigit(stamp[4]);
}

// Hours * 60 + minutes of a stamp whose four digits stand in their places (the colon is
// not looked at); false for any other text, which MinuteOfDay reads by the number rule.
bool ReadClock(std::string_view stamp, int* minutes) {
  if (stamp.size() < 5 || !IsDigit(stamp[0]) || !IsDigit(stamp[1]) || !IsDigit(stamp[3]) ||
      !IsDigit(stamp[4]))
    return false;
  *minutes =
      ((stamp[0] - '0') * 10 + (stamp[1] - '0')) * 60 + (stamp[3] - '0') * 10 + (stamp[4] - '0');
  return true;
}

// At most 8 bytes copied out of a line (a time stamp, an errorlevel), which the
// reader's next line overwrites.
struct Clip {
  char text[8];
  size_t size = 0;
  void Take(std::string_view from) {
    size = from.size();
    if (size == sizeof text) {
      memcpy(text, from.data(), sizeof text);  // the usual case: a fixed-size copy, no call
    } else if (size) {
      memcpy(text, from.data(), size);
    }
  }
  std::string_view view() const { return std::string_view(text, size); }
  // Writes the bytes at `to`; returns the end.
  char* Put(char* to) const {
    if (size == sizeof text) {
      memcpy(to, text, sizeof text);
    } else if (size) {
      memcpy(to, text, size);
    }
    return to + size;
  }
};

// What reading the call's next line gave.
enum class Read { kLine, kEnd, kNextCall };

// Reads the call's next line into `line`, with what a scan of it found in `found`, unless
// the log has ended or the line opens the next call: that one is held back, unread, for
// the node log pass, and `line` is left as it was.
inline Read ReadCallLine(const KeywordScanner& keywords, LineReader* log, std::string_view* line,
                         LineFacts* found) {
  // The line is read straight into `line`, and the one before put back when it must stay:
  // a line just written and copied whole at once would be read back before its bytes
  // could be, on every line.
  const std::string_view before = *line;
  if (!log->Next(line)) {
    *line = before;
    return Read::kEnd;
  }
  Examine(keywords, *log, *line, found);
  if (found->OpensNextCall()) {
    log->HoldBack(*line);
    *line = before;
    return Read::kNextCall;
  }
  return Read::kLine;
}

// The rest of `line` from index `from` (empty when the line ends sooner), at most `count`.
std::string_view Rest(std::string_view line, size_t from, size_t count = std::string_view::npos) {
  if (from >= line.size()) return std::string_view();
  return line.substr(from, count);
}

// Minutes to add to a tally: whole, and never negative (a time stamp with a sign in it
// could give that), since no writer lowers a tally.
int64_t WholeMinutes(double minutes) {
  double whole = RoundHalfEven(minutes);
  if (!(whole > 0)) return 0;
  if (whole > 1e15) return static_cast<int64_t>(1e15);
  return static_cast<int64_t>(whole);
}

void AddDownloadBytes(std::string_view detail, size_t paren, CallContext* c, NodeTally* tally) {
  const std::string_view number = paren == kNotFound ? detail : Rest(detail, paren + 1);
  const double count = RoundHalfEven(ReadNumber(number));
  if (!(count >= 0)) return;  // negative or not a number: no writer lowers a tally
  if (c->download_counts) {
    c->download_counts->push_back(count);
    return;
  }
  AddDownloadCount(count, tally);
}

// WholeMinutes(MinutesBetween(start, end)); two clock stamps, the usual case, in whole
// numbers throughout (which gives the same: every step is exact).
int64_t WholeMinutesBetween(std::string_view start, std::string_view end) {
  int from, to;
  if (!ReadClock(start, &from) || !ReadClock(end, &to))
    return WholeMinutes(MinutesBetween(start, end));
  if (to < from) to += 1440;
  return to > from ? to - from : 0;
}

// Whether two texts are the same; the first bytes are compared before the call that
// compares the rest, since errorlevel keys mostly differ there.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || (a[0] == b[0] && a == b));
}

// Every entry with the key gets the minutes and a use, in the tally beside it.
void CreditDoors(const std::vector<DoorEntry>& entries, std::string_view key, int64_t minutes,
                 std::vector<DoorTally>* tallies) {
  const size_t count = entries.size();
  for (size_t i = 0; i < count; ++i) {
    if (!SameText(entries[i].key, key)) continue;
    AddSaturating(&(*tallies)[i].minutes, minutes);
    AddSaturating(&(*tallies)[i].hits, 1);
  }
}

// Writes `text` at `to`; returns the end.
char* Put(std::string_view text, char* to) {
  memcpy(to, text.data(), text.size());
  return to + text.size();
}

// Writes what NumberText gives (a "-" or a blank, then the digits, at most 11 bytes) at
// `to`; returns the end.
char* PutNumberText(int32_t value, char* to) {
  const int64_t wide = value;
  *to++ = wide < 0 ? '-' : ' ';
  return std::to_chars(to, to + 10, wide < 0 ? -wide : wide).ptr;
}

void WriteRulers(RunLog* log) {
  log->Line(kRulerTens);
  log->Line(kRulerUnits);
}

}  // namespace

std::string_view TimeStamp(std::string_view line, LogStyle style) {
  return StampAt(line, StampColumn(style));
}

// Two digits are read directly: the number rule would give the same, far more slowly.
static double TwoDigitNumber(std::string_view text) {
  if (text.size() == 2 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9')
    return (text[0] - '0') * 10 + (text[1] - '0');
  return ReadNumber(text);
}

double MinuteOfDay(std::string_view time_stamp) {
  int minutes;
  if (ReadClock(time_stamp, &minutes)) return minutes;
  return TwoDigitNumber(Rest(time_stamp, 0, 2)) * 60 + TwoDigitNumber(Rest(time_stamp, 3, 2));
}

double MinutesBetween(std::string_view start, std::string_view end) {
  const double from = MinuteOfDay(start);
  double to = MinuteOfDay(end);
  if (to < from) to += 1440;
  return to - from;
}

void AddDownloadCount(double count, NodeTally* tally) {
  const double sum = static_cast<double>(tally->bytes) + count;
  if (!(sum <= FLT_MAX)) return;  // would overflow the single: skipped
  tally->bytes = static_cast<float>(sum);
}

bool OpensNextCall(std::string_view line) {
  return Holds(line, "on-line at") && !Holds(line, "off-line") && !Holds(line, "Lost carrier") &&
         !Holds(line, "Reason for chat");
}

bool HoldsNonBlank(std::string_view line) {
  for (char c : line)
    if (c != ' ') return true;  // almost always the first byte or the third
  return false;
}

void ParseCall(std::string_view opening_line, int node, CallContext* c) {
  const Settings& settings = *c->settings;
  const bool debug = settings.run_log_mode == RunLogMode::kDebug;
  const bool doors = settings.door_tracking;
  NodeTally& tally = c->tallies->nodes[static_cast<size_t>(node)];
  // Held here: the writes of every line could otherwise change them, as far as the
  // compiler knows, and each would be read again.
  LineReader* const log = c->log;
  TextWriter* const trimmed = c->trimmed;
  PassProgress* const progress = c->progress;

  if (progress) progress->CallStarted();

  const size_t name_column = c->style == LogStyle::kCompact ? 13 : 24;  // from 1
  const size_t online = c->online_at != kNotFound ? c->online_at : opening_line.find("on-line at");
  long name_length = 0;
  if (online != std::string_view::npos)
    name_length = static_cast<long>(online + 1) - static_cast<long>(name_column + 1);
  if (debug) {
    WriteRulers(c->run_log);
    c->run_log->Line(opening_line);
    c->run_log->Line("Name field is" + FreeNumber(static_cast<int32_t>(name_length)) +
                     "characters long.");
    c->run_log->Line(opening_line);
    c->run_log->Line("");
  }
  std::string& name = c->scratch.name;
  name.assign(name_length > 0
                  ? Rest(opening_line, name_column - 1, static_cast<size_t>(name_length))
                  : std::string_view());
  // Stamps are taken from the lines, never copied from one another: a stamp just
  // written is read back far faster from the line than from the stamp's own bytes.
  const size_t stamp_column = StampColumn(c->style);
  const std::string_view opening_stamp = StampAt(opening_line, stamp_column);
  Clip on_time, current_time, exit_time, back_time;
  on_time.Take(opening_stamp);
  Clip errorlevel;  // at most 3 bytes
  std::string& shell = c->scratch.shell;
  std::string& last_line = c->scratch.last_line;
  shell.clear();
  last_line.clear();
  bool shell_pending = false;
  // The stamp of the last line read that holds a valid time; the opening line's own
  // until a later line has one.
  Clip last_valid;
  last_valid.Take(opening_stamp);
  // A Type 7 door ends at `back`: credited to every entry whose key is the shell text.
  auto complete_shell = [&](const Clip& back) {
    back_time = back;
    CreditDoors(c->settings->type7, shell, WholeMinutesBetween(exit_time.view(), back_time.view()),
                &c->tallies->type7);
    shell_pending = false;
  };

  if (HoldsNonBlank(opening_line)) CopyLine(*log, opening_line, trimmed);

  std::string_view current = opening_line;
  current_time.Take(opening_stamp);
  if (debug) last_line.assign(current);
  const KeywordScanner& keywords = CallKeywords();
  // The current line's facts, and those a read fills: swapped when the line read is
  // taken, so a line held back leaves the current line's facts as they were.
  LineFacts facts_a, facts_b;
  LineFacts* facts = &facts_a;
  LineFacts* read_facts = &facts_b;
  Examine(keywords, *log, current, facts);
  // Makes the line just read the current one; true when it holds a valid time. A line
  // with a valid time is not blank.
  auto take_line = [&](bool draw) {
    std::swap(facts, read_facts);
    const std::string_view stamp = StampAt(current, stamp_column);
    current_time.Take(stamp);
    const bool valid = ValidTime(stamp);
    if (valid) last_valid.Take(stamp);
    if (debug) last_line.assign(current);
    if (valid || HoldsNonBlank(current)) CopyLine(*log, current, trimmed);
    if (progress) progress->CallLineRead(draw);
    return valid;
  };
  // The next caller's opening line came before a closing line: the node went down.
  bool cut = false;
  for (;;) {
    // Most lines hold no keyword at all.
    if (facts->found) {
      if (facts->Closing()) break;
      if (facts->Has(kDownload)) {
        const Read read = ReadCallLine(keywords, log, &current, read_facts);
        if (read == Read::kNextCall) cut = true;
        if (read == Read::kLine) {
          take_line(false);
          if (Holds(current, "bytes")) {
            AddSaturating(&tally.downloads, 1);
            AddDownloadBytes(current, Find(current, "("), c, &tally);
            if (progress) progress->DownloadCounted();
          }
        }
      }
      if (facts->Has(kReasonForChat)) {
        const size_t colon = Find(current, "chat :");
        const std::string_view reason =
            colon != kNotFound ? Rest(current, colon + 7) : Rest(current, 6);
        c->chat_report->Item(name);
        // A long name keeps one blank before the reason.
        c->chat_report->Item(Blanks(name.size() < 25 ? static_cast<int>(25 - name.size()) : 1));
        c->chat_report->Line(reason);
      }
      if (doors) {
        // A door left pending when the next one starts never came back with a time of its
        // own: it ends at the call's last valid time.
        if (facts->Has(kErrorlevel)) {
          if (shell_pending) complete_shell(last_valid);
          exit_time = current_time;
          errorlevel.Take(Rest(current, facts->at[kErrorlevel] + 11, 3));
        }
        if (facts->Has(kDosShell)) {
          if (shell_pending) complete_shell(last_valid);
          exit_time = current_time;
          shell.assign(Rest(current, facts->at[kDosShell] + 12));
          shell_pending = true;
        }
        if (facts->Has(kBackOnLine)) {
          back_time = current_time;
          CreditDoors(c->settings->type15, errorlevel.view(),
                      WholeMinutesBetween(exit_time.view(), back_time.view()), &c->tallies->type15);
        }
      }
      if (facts->Closing() || cut) break;
    }
    const Read read = ReadCallLine(keywords, log, &current, read_facts);
    if (read == Read::kNextCall) cut = true;
    if (read != Read::kLine) break;
    // The first line with a time after a shell line is the door's return.
    if (take_line(true) && shell_pending) complete_shell(current_time);
  }
  // A door still pending at the end (a crash inside it, a log that ends) ends at the
  // call's last valid time.
  if (shell_pending) complete_shell(last_valid);

  if (debug) {
    WriteRulers(c->run_log);
    c->run_log->Line(last_line);
  }
  // A cut call ends at the last line read that holds a time: a restart's date line or a
  // blank left by the crash has none.
  const Clip& off_time = cut ? last_valid : current_time;
  const bool counted = on_time.size > 0 && off_time.size > 0;
  const int64_t minutes = counted ? WholeMinutesBetween(on_time.view(), off_time.view()) : 0;
  if (settings.run_log_mode != RunLogMode::kNone) {
    // All after the name, made in one place and added at once: at most 80 bytes.
    char tail[96];
    char* end = Put(" on node", tail);
    end = PutNumberText(static_cast<int32_t>(node), end);
    end = Put(" from ", end);
    end = on_time.Put(end);
    end = Put(" to ", end);
    end = off_time.Put(end);
    end = Put(" for a total of", end);
    end = PutNumberText(static_cast<int32_t>(minutes), end);
    end = Put(" minutes.", end);
    std::string& line = c->scratch.run_log_line;
    line.assign(name);
    line.append(tail, static_cast<size_t>(end - tail));
    c->run_log->Line(line);
  }
  AddSaturating(&tally.minutes, minutes);
  if (counted) AddSaturating(&tally.calls, 1);
}

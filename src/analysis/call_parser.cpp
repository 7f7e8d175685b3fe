// Walks one call in a node log and turns it into tallies, chat lines and a run-log line.
#include "analysis/call_parser.h"

#include <cfloat>
#include <charconv>
#include <cstring>
#include <string>

#include "analysis/keyword_scan.h"
#include "common/number_reader.h"
#include "common/text_format.h"
#include "platform/ascii_case.h"

const KeywordScanner& CallKeywords() {
  static const KeywordScanner scanner{"off-line",        "Lost carrier", " Download [",
                                      "Reason for chat", "errorlevel",   "DOS shell",
                                      "back on-line",    "on-line at"};
  return scanner;
}

// EleBBS's: the same places, in its words, and its telnet log-on last.
const KeywordScanner& EleBbsCallKeywords() {
  static const KeywordScanner scanner{"off-line",      "Lost carrier", " Download [",
                                      "Page reason :", "errorlevel",   "OS shell",
                                      "back on-line",  "on-line at",   "on-line using "};
  return scanner;
}

// EleBBS-Go's: its closings in the places of RA's, and its failed log-on last. It has no
// Type 15 exits; their words stay in their places, unused.
const KeywordScanner& EleGoCallKeywords() {
  static const KeywordScanner scanner{
      "logged off",     "Inactivity timeout", " Download [",  "Page sysop:",
      "errorlevel",     "OS shell",           "back on-line", "on-line at",
      "on-line using ", "Logon failed",       " on-line"};
  return scanner;
}

const KeywordScanner& CallKeywordsOf(LogDialect dialect) {
  // Each scanner's keywords stand in the places of CallKeyword (LineFacts holds their
  // positions).
  switch (dialect) {
    case LogDialect::kEleBbs: return EleBbsCallKeywords();
    case LogDialect::kEleGo: return EleGoCallKeywords();
    case LogDialect::kRa: break;
  }
  return CallKeywords();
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
  kOnLineUsing,  // EleBBS and EleBBS-Go only
  kLogonFailed,  // EleBBS-Go only
  kLocalOnLine,  // EleBBS-Go only: " on-line", which its local log-on ends with
  kCallKeywordCount
};

// What one scan found in a line.
struct LineFacts {
  uint32_t found = 0;
  size_t at[kCallKeywordCount] = {};  // valid for the keywords found
  bool Has(CallKeyword k) const { return (found >> k) & 1; }
  bool Closing() const { return Has(kOffLine) || Has(kLostCarrier) || Has(kLogonFailed); }
  // As OpensNextCall, from the scan.
  bool OpensNextCall() const {
    return (Has(kOnLineAt) || Has(kOnLineUsing)) && !Closing() && !Has(kReasonForChat);
  }
};

// At most 8 bytes copied out of a line (a time stamp, an errorlevel), kept past the read
// that may overwrite the line.
struct ShortCopy {
  char text[8];
  size_t size = 0;
  void Take(std::string_view from) {
    size = from.size() < sizeof text ? from.size() : sizeof text;
    // A whole stamp, the usual case, in one fixed-size move: a memcpy of the size alone
    // is a call each time, 12 million instructions more of 600 million for a run on a
    // 64 MB board (2%).
    if (size == sizeof text) {
      memcpy(text, from.data(), sizeof text);
    } else if (size) {
      memcpy(text, from.data(), size);  // an empty view may be null
    }
  }
  std::string_view view() const { return std::string_view(text, size); }
};

// A call being parsed: where it writes, and what it has read so far.
struct CallInProgress {
  CallContext* context;
  // CallKeywords(), looked up once per call: per line, the look-up costs 12 million
  // instructions of 600 million for a run on a 64 MB board.
  const KeywordScanner* keywords;
  NodeTally* tally;
  bool debug;   // run-log mode Debug: every call's lines are shown
  bool doors;   // door tracking on
  bool elebbs;  // the log is in EleBBS's words (or its Go port's)
  bool elego;   // the log is in EleBBS-Go's words
  int node;
  size_t stamp_column;  // StampColumn of the log's style, found once
  // The line read last and what its scan found. The view is valid only until the next
  // read: what must outlive it is copied.
  std::string_view line;
  LineFacts facts;
  ShortCopy on_time;
  ShortCopy line_time;  // the stamp of the line read last
  // The stamp of the last line read that holds a valid time; the opening line's own
  // until a later line has one.
  ShortCopy last_valid_time;
  ShortCopy exit_time;         // when the last door was started
  ShortCopy errorlevel;        // of the last Type 15 exit, at most 3 bytes
  bool shell_pending = false;  // a Type 7 door (its shell text in the scratch) is running
  bool cut = false;            // the next caller's opening line came before a closing line
  bool log_ended = false;
};

// Where a line's time stamp starts in the given style.
size_t StampColumn(LogStyle style) {
  return style == LogStyle::kCompact ? 2 : style == LogStyle::kEleGo ? 11 : 9;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "hh:mm" at least: digits, a colon, digits (no range check).
bool IsValidTime(std::string_view stamp) {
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

// Minutes to add to a tally: whole, and never negative (a time stamp with a sign in it
// could give that), since no writer lowers a tally.
int64_t WholeMinutes(double minutes) {
  double whole = RoundHalfEven(minutes);
  if (!(whole > 0)) return 0;
  if (whole > 1e15) return static_cast<int64_t>(1e15);
  return static_cast<int64_t>(whole);
}

// WholeMinutes(MinutesBetween(start, end)); two clock stamps, the usual case, in whole
// numbers throughout (which gives the same: every step is exact). That saves 9 million
// instructions of 600 million for a run on a 64 MB board (1.5%).
int64_t WholeMinutesBetween(std::string_view start, std::string_view end) {
  int from, to;
  if (!ReadClock(start, &from) || !ReadClock(end, &to))
    return WholeMinutes(MinutesBetween(start, end));
  if (to < from) to += 1440;
  return to > from ? to - from : 0;
}

// Finds the keywords of call->line, the line the log handed out last (at the places the
// log marked).
inline void ScanCallLine(CallInProgress* call) {
  call->facts.found =
      call->keywords->Scan(call->line, call->facts.at, call->context->log->MarksOf(call->line));
}

// Reads the call's next line into call->line, with what a scan of it found; false when
// there is none: the log has ended, or the line opens the next call and is held back,
// unread, for the node log pass (the call is cut). Inline, as TakeCallLine: both run for
// every line, and out of line they cost 33 million instructions more of 600 million for
// a run on a 64 MB board (5%).
inline bool ReadCallLine(CallInProgress* call) {
  LineReader* log = call->context->log;
  if (!log->Next(&call->line)) {
    call->line = std::string_view();
    call->log_ended = true;
    return false;
  }
  ScanCallLine(call);
  if (call->facts.OpensNextCall() || (call->facts.Has(kLocalOnLine) && !call->facts.Closing() &&
                                      LocalLogOnAt(call->line) != kNotFound)) [[unlikely]] {
    log->HoldBack(call->line);
    call->line = std::string_view();
    call->cut = true;
    return false;
  }
  CallContext* c = call->context;
  // Every date line starts with "-" or ">"; the first byte spares most lines the call.
  if (c->seen_date && !call->line.empty() && (call->line[0] == '-' || call->line[0] == '>') &&
      c->dates->IsDateLine(call->line)) [[unlikely]]
    c->dates->TakeDateLine(call->line, c->seen_date);
  return true;
}

// Makes the line just read a line of the call: its stamp is taken and it goes to the
// trimmed copy unless blank. True when it holds a valid time (so it is not blank).
inline bool TakeCallLine(bool draw, CallInProgress* call) {
  CallContext* c = call->context;
  const std::string_view stamp = Substring(call->line, call->stamp_column, 8);
  call->line_time.Take(stamp);
  const bool valid = IsValidTime(stamp);
  if (valid) call->last_valid_time.Take(stamp);
  if (call->debug) c->scratch.last_line.assign(call->line);
  if (valid || HoldsNonBlank(call->line)) CopyLine(*c->log, call->line, c->trimmed);
  if (c->progress) c->progress->CallLineRead(draw);
  return valid;
}

// Where the words that open a call first stand in `line` (kNotFound: nowhere).
size_t OpeningAt(std::string_view line, const CallInProgress* call) {
  const size_t at = line.find("on-line at");
  if (!call->elebbs) return at;
  const size_t using_at = line.find("on-line using ");
  const size_t first = using_at < at ? using_at : at;
  if (first != kNotFound || !call->elego) return first;
  return LocalLogOnAt(line);
}

void WriteRulers(RunLog* log) {
  log->Line(kRulerTens);
  log->Line(kRulerUnits);
}

// Takes the opening line: the caller's name, the call's start and its first copied line.
void StartCall(std::string_view opening_line, CallInProgress* call) {
  CallContext* c = call->context;
  if (c->progress) c->progress->CallStarted();
  size_t name_column = c->style == LogStyle::kCompact ? 13
                       : c->style == LogStyle::kEleGo ? 25
                                                      : 24;  // from 1
  // EleBBS's nodes 100 to 255 have three digits in their tag, moving the text right.
  if (call->elebbs && c->style == LogStyle::kExpanded && opening_line.size() > 22 &&
      IsDigit(opening_line[22]))
    name_column = 25;
  const size_t online = c->online_at != kNotFound ? c->online_at : OpeningAt(opening_line, call);
  long name_length = 0;
  if (online != kNotFound)
    name_length = static_cast<long>(online + 1) - static_cast<long>(name_column + 1);
  if (call->debug) {
    WriteRulers(c->run_log);
    c->run_log->Line(opening_line);
    c->run_log->Line("Name field is" + FreeNumber(static_cast<int32_t>(name_length)) +
                     "characters long.");
    c->run_log->Line(opening_line);
    c->run_log->Line("");
  }
  c->scratch.name.assign(
      name_length > 0 ? Substring(opening_line, name_column - 1, static_cast<size_t>(name_length))
                      : std::string_view());
  c->scratch.shell.clear();
  c->scratch.last_line.clear();
  const std::string_view stamp = TimeStamp(opening_line, c->style);
  call->on_time.Take(stamp);
  call->line_time.Take(stamp);
  call->last_valid_time.Take(stamp);
  if (HoldsNonBlank(opening_line)) CopyLine(*c->log, opening_line, c->trimmed);
  if (call->debug) c->scratch.last_line.assign(opening_line);
  call->line = opening_line;
  ScanCallLine(call);
}

void AddDownloadBytes(std::string_view detail, CallInProgress* call) {
  const size_t paren = detail.find('(');
  const std::string_view number = paren == kNotFound ? detail : Substring(detail, paren + 1);
  const double count = RoundHalfEven(ReadNumber(number));
  if (!(count >= 0)) return;  // negative or not a number: no writer lowers a tally
  if (DayCounts* day = call->context->day) {
    if (count < 1.8e19) AddCount(&day->bytes, static_cast<uint64_t>(count));
  }
  if (call->context->download_counts) {
    call->context->download_counts->push_back(count);
    return;
  }
  AddDownloadCount(count, call->tally);
}

// A download line is followed by its detail line, which counts the download when it
// holds "bytes" and from then on stands in its place: the detail line's events are taken,
// the download line's are not. Without a detail line (the log ends, or the next caller's
// opening line comes) the download line stays the call's line: copied first, as the read
// may refill or grow the buffer under it.
void ReadDownloadDetail(CallInProgress* call) {
  CallContext* c = call->context;
  std::string& download_line = c->scratch.download_line;
  download_line.assign(call->line);
  const LineFacts download_facts = call->facts;
  if (!ReadCallLine(call)) {
    call->line = download_line;
    call->facts = download_facts;
    return;
  }
  TakeCallLine(false, call);
  if (!Contains(call->line, "bytes")) return;
  AddSaturating(&call->tally->downloads, 1);
  if (c->day) AddCount(&c->day->downloads, 1);
  AddDownloadBytes(call->line, call);
  if (c->progress) c->progress->DownloadCounted();
}

// The name of the file an EleBBS download line names: after "]: ", up to a ", NNNN CPS"
// that internal protocols add.
std::string_view DownloadedFile(std::string_view line, size_t download_at) {
  const size_t close = line.find("]: ", download_at);
  if (close == kNotFound) return std::string_view();
  std::string_view name = Substring(line, close + 3);
  const size_t comma = name.rfind(", ");
  if (comma != kNotFound && name.size() >= 4 && name.substr(name.size() - 4) == " CPS")
    name = name.substr(0, comma);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// An EleBBS download line is one download on its own, with no byte count: its bytes are
// the size the named file has now, when the drive mapping reaches it, else 0.
void CountEleBbsDownload(CallInProgress* call) {
  CallContext* c = call->context;
  AddSaturating(&call->tally->downloads, 1);
  double count = 0;
  const std::string_view name = DownloadedFile(call->line, call->facts.at[kDownload]);
  FileInfo info;
  std::string err;
  if (c->files && !name.empty() && c->files->Stat(std::string(name), &info, &err) && info.exists &&
      info.is_regular) {
    count = static_cast<double>(info.size);
  } else {
    AddSaturating(&call->tally->unsized_downloads, 1);
  }
  if (c->download_counts) {
    c->download_counts->push_back(count);
  } else {
    AddDownloadCount(count, call->tally);
  }
  if (c->progress) c->progress->DownloadCounted();
}

// Writes the caller's name and the reason to chatrqst.rpt.
void WriteChatRequest(CallInProgress* call) {
  const std::string_view line = call->line;
  const size_t colon = call->elebbs ? kNotFound : line.find("chat :");
  std::string_view reason = call->elego    ? Substring(line, call->facts.at[kReasonForChat] + 12)
                            : call->elebbs ? Substring(line, call->facts.at[kReasonForChat] + 14)
                            : colon != kNotFound ? Substring(line, colon + 7)
                                                 : Substring(line, 6);
  // EleBBS-Go adds the menu entry's data after the last blank.
  if (call->elego) {
    const size_t blank = reason.rfind(' ');
    if (blank != std::string_view::npos) reason = reason.substr(0, blank);
  }
  const std::string& name = call->context->scratch.name;
  TextWriter* chat_report = call->context->chat_report;
  if (DayCounts* day = call->context->day) AddCount(&day->chat_requests, 1);
  chat_report->Item(name);
  // A long name keeps one blank before the reason.
  chat_report->Item(Blanks(name.size() < 25 ? static_cast<int>(25 - name.size()) : 1));
  chat_report->Line(reason);
  AddSaturating(&call->tally->chat_requests, 1);
}

// The text without blanks at its ends, and each run of blanks inside it one blank: a
// flag removed from between two words leaves its blanks.
std::string JoinedWords(std::string_view text) {
  std::string words;
  for (char c : text) {
    if (c == ' ' && (words.empty() || words.back() == ' ')) continue;
    words += c;
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

// Whether `command` matches `pattern` from `p` on, where '\x01' stands for any run of
// characters other than a blank.
bool MatchesFilled(std::string_view pattern, size_t p, std::string_view command, size_t c) {
  for (; p < pattern.size(); ++p, ++c) {
    if (pattern[p] == '\x01') {
      for (size_t end = c;; ++end) {
        if (MatchesFilled(pattern, p + 1, command, end)) return true;
        if (end >= command.size() || command[end] == ' ') return false;
      }
    }
    if (c >= command.size() || command[c] != pattern[p]) return false;
  }
  return c == command.size();
}

// Whether an EleBBS-Go shell command is what a Type 7 entry's key becomes once the board
// fills in its codes: "*N" is the node, "*B", "*P" and "*F" what the call had (any word
// here), and the other codes are flags it removes; the result is trimmed. Blanks are
// compared as JoinedWords leaves them.
bool IsFilledKey(std::string_view key, std::string_view command, int node) {
  std::string pattern;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] != '*' || i + 1 == key.size()) {
      pattern += key[i];
      continue;
    }
    const char code = AsciiLower(key[++i]);
    if (code == 'n') {
      pattern += std::to_string(node);
    } else if (code == 'b' || code == 'p' || code == 'f') {
      pattern += '\x01';
    }
  }
  return MatchesFilled(JoinedWords(pattern), 0, JoinedWords(command), 0);
}

// Every entry with the key gets the minutes and a use, in the tally beside it. With
// `node` (EleBBS-Go), a key is compared as the board fills it in for that node.
void CreditDoors(const std::vector<DoorEntry>& entries, std::string_view key, int64_t minutes,
                 std::vector<DoorTally>* tallies, std::vector<DoorDay>* day, int node = 0) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (node ? !IsFilledKey(entries[i].key, key, node) : entries[i].key != key) continue;
    AddSaturating(&(*tallies)[i].minutes, minutes);
    AddSaturating(&(*tallies)[i].hits, 1);
    if (day && i < day->size()) {
      AddCount(&(*day)[i].minutes, static_cast<uint64_t>(minutes));
      AddCount(&(*day)[i].uses, 1);
    }
  }
}

// The running Type 7 door ends at `back`: credited to every entry whose key is its
// shell text.
void EndShell(const ShortCopy& back, CallInProgress* call) {
  CallContext* c = call->context;
  CreditDoors(c->settings->type7, c->scratch.shell,
              WholeMinutesBetween(call->exit_time.view(), back.view()), &c->tallies->type7,
              c->day ? &c->day->type7 : nullptr, call->elego ? call->node : 0);
  call->shell_pending = false;
}

// Door exits (Type 15 by errorlevel, Type 7 by DOS shell) and returns. A door left
// pending when the next one starts never came back with a time of its own: it ends at
// the call's last valid time.
void TakeDoorEvents(CallInProgress* call) {
  const LineFacts& facts = call->facts;
  // EleBBS-Go has no Type 15 exits: its errorlevel words are no door's.
  if (facts.Has(kErrorlevel) && !call->elego) {
    if (call->shell_pending) EndShell(call->last_valid_time, call);
    call->exit_time = call->line_time;
    call->errorlevel.Take(Substring(call->line, facts.at[kErrorlevel] + 11, 3));
  }
  if (facts.Has(kDosShell)) {
    if (call->shell_pending) EndShell(call->last_valid_time, call);
    call->exit_time = call->line_time;
    // The command stands 11 columns after "OS shell", which "DOS shell" holds.
    const size_t os_shell = call->elebbs ? facts.at[kDosShell] : facts.at[kDosShell] + 1;
    call->context->scratch.shell.assign(Substring(call->line, os_shell + 11));
    call->shell_pending = true;
  }
  if (facts.Has(kBackOnLine) && !call->elego) {
    CallContext* c = call->context;
    CreditDoors(c->settings->type15, call->errorlevel.view(),
                WholeMinutesBetween(call->exit_time.view(), call->line_time.view()),
                &c->tallies->type15, c->day ? &c->day->type15 : nullptr);
  }
}

// Takes what the call's line tells; false when the call ends with it.
bool TakeLineEvents(CallInProgress* call) {
  if (!call->facts.found) return true;  // most lines hold no keyword at all
  if (call->facts.Closing()) return false;
  if (call->facts.Has(kDownload)) {
    if (call->elebbs) {
      CountEleBbsDownload(call);
    } else {
      ReadDownloadDetail(call);
    }
  }
  if (call->facts.Has(kReasonForChat)) WriteChatRequest(call);
  if (call->doors) TakeDoorEvents(call);
  return !call->facts.Closing() && !call->cut && !call->log_ended;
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

// Writes "NAME on node N from HH:MM:SS to HH:MM:SS for a total of M minutes." to the
// run log. All after the name is made in place and added at once: built of NumberText
// and string appends it takes 39 million instructions more of 600 million for a run on
// a 64 MB board (6%).
void WriteCallLine(int node, std::string_view off_time, int64_t minutes, CallInProgress* call) {
  char tail[96];  // at most 80 bytes
  char* end = Put(" on node", tail);
  end = PutNumberText(static_cast<int32_t>(node), end);
  end = Put(" from ", end);
  end = Put(call->on_time.view(), end);
  end = Put(" to ", end);
  end = Put(off_time, end);
  end = Put(" for a total of", end);
  end = PutNumberText(static_cast<int32_t>(minutes), end);
  end = Put(" minutes.", end);
  std::string& line = call->context->scratch.run_log_line;
  line.assign(call->context->scratch.name);
  line.append(tail, static_cast<size_t>(end - tail));
  call->context->run_log->Line(line);
}

// Ends the call: a door still running, the call's minutes and its run-log line.
void EndCall(int node, CallInProgress* call) {
  CallContext* c = call->context;
  // A door still pending at the end (a crash inside it, a log that ends) ends at the
  // call's last valid time.
  if (call->shell_pending) EndShell(call->last_valid_time, call);
  if (call->debug) {
    WriteRulers(c->run_log);
    c->run_log->Line(c->scratch.last_line);
  }
  // A cut call ends at the last line read that holds a time: a restart's date line or a
  // blank left by the crash has none.
  const ShortCopy& off_time = call->cut ? call->last_valid_time : call->line_time;
  const bool counted = call->on_time.size > 0 && off_time.size > 0;
  const int64_t minutes = counted ? WholeMinutesBetween(call->on_time.view(), off_time.view()) : 0;
  if (c->settings->run_log_mode != RunLogMode::kNone)
    WriteCallLine(node, off_time.view(), minutes, call);
  AddSaturating(&call->tally->minutes, minutes);
  if (counted) AddSaturating(&call->tally->calls, 1);
  if (DayCounts* day = c->day) {
    AddCount(&day->minutes, static_cast<uint64_t>(minutes));
    if (counted) AddCount(&day->calls, 1);
  }
}

}  // namespace

std::string_view TimeStamp(std::string_view line, LogStyle style) {
  return Substring(line, StampColumn(style), 8);
}

double MinuteOfDay(std::string_view time_stamp) {
  return ReadNumber(Substring(time_stamp, 0, 2)) * 60 + ReadNumber(Substring(time_stamp, 3, 2));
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
  return Contains(line, "on-line at") && !Contains(line, "off-line") &&
         !Contains(line, "Lost carrier") && !Contains(line, "Reason for chat");
}

bool OpensNextCall(std::string_view line, LogDialect dialect) {
  if (dialect == LogDialect::kRa) return OpensNextCall(line);
  if (dialect == LogDialect::kEleGo)
    return (Contains(line, "on-line at") || Contains(line, "on-line using ") ||
            LocalLogOnAt(line) != kNotFound) &&
           !Contains(line, "logged off") && !Contains(line, "Inactivity timeout") &&
           !Contains(line, "Logon failed") && !Contains(line, "Page sysop:");
  return (Contains(line, "on-line at") || Contains(line, "on-line using ")) &&
         !Contains(line, "off-line") && !Contains(line, "Lost carrier") &&
         !Contains(line, "Page reason :");
}

size_t LocalLogOnAt(std::string_view line) {
  constexpr std::string_view kWords = " on-line";
  constexpr size_t kText = 24;  // where the text starts
  if (line.size() <= kText + kWords.size() || line.substr(line.size() - kWords.size()) != kWords)
    return kNotFound;
  const std::string_view name = line.substr(kText, line.size() - kWords.size() - kText);
  // The file server's "[FTPSERV:n] [ip] NAME on-line" and a return are no log-ons.
  if (!HoldsNonBlank(name) || name[0] == '[' || name[0] == ' ' ||
      (name.size() >= 5 && name.substr(name.size() - 5) == " back"))
    return kNotFound;
  return line.size() - kWords.size() + 1;
}

bool HoldsNonBlank(std::string_view line) {
  return line.find_first_not_of(' ') != std::string_view::npos;
}

void ParseCall(std::string_view opening_line, int node, CallContext* context) {
  CallInProgress call;
  call.context = context;
  call.elebbs = context->settings->dialect != LogDialect::kRa;
  call.elego = context->settings->dialect == LogDialect::kEleGo;
  call.node = node;
  call.stamp_column = StampColumn(context->style);
  call.keywords = &CallKeywordsOf(context->settings->dialect);
  call.tally = &context->tallies->nodes[static_cast<size_t>(node)];
  call.debug = context->settings->run_log_mode == RunLogMode::kDebug;
  call.doors = context->settings->door_tracking;
  StartCall(opening_line, &call);
  while (TakeLineEvents(&call)) {
    if (!ReadCallLine(&call)) break;
    // The first line with a time after a shell line is the door's return.
    if (TakeCallLine(true, &call) && call.shell_pending) EndShell(call.line_time, &call);
  }
  EndCall(node, &call);
}

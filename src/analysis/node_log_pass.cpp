// Reads every node log once inside the date window, tallies its calls and trims it.
#include "analysis/node_log_pass.h"

#include <cstring>
#include <optional>
#include <vector>

#include "analysis/call_parser.h"
#include "analysis/keyword_scan.h"
#include "analysis/log_trimmer.h"
#include "common/number_reader.h"

namespace {

constexpr size_t kBlockSize = 1 << 20;

// The keywords a line outside a call is examined for; every one but the first marks
// utility noise, unless the line also holds the first (a caller named "MR CLEAN").
const KeywordScanner& PassKeywords() {
  static const KeywordScanner scanner{
      "on-line at", "RAFILE", "CLEAN", "SORT",    "UPDATE",   "Moved",             "FILELIST",
      "IMPORT",     "Removed", "Imported", "in use by another", "REARC", "Unable"};
  return scanner;
}
constexpr uint32_t kOnLineAt = 1u;
constexpr uint32_t kUtilityWords = ~0u << 1;

// The date of the lines read so far; carries over from one node's log to the next.
struct DateState {
  bool set = false;  // a date line has been read
  char text[9];
  size_t size = 0;
  int year = 0;
  double day_number = 0;  // of the date text, recomputed when it changes
};

int WholeNumber(double value) {
  const double whole = RoundHalfEven(value);
  if (!(whole == whole)) return 0;
  if (whole > 1e9) return 1000000000;
  if (whole < -1e9) return -1000000000;
  return static_cast<int>(whole);
}

// Whether the date text is the one already read: most date lines repeat the last.
bool SameDate(std::string_view date_text, const DateState& date) {
  return date.set && date_text.size() == date.size &&
         (date.size == 0 || memcmp(date_text.data(), date.text, date.size) == 0);
}

std::string_view Slice(std::string_view line, size_t from, size_t count) {
  if (from >= line.size()) return std::string_view();
  return line.substr(from, count);
}

// The day number of a date text ("dd Mon ..."), its day read by the number rule.
int DayOfText(std::string_view date_text, int year) {
  const int day = WholeNumber(ReadNumber(Slice(date_text, 0, 2)));
  return DayNumber(day, Slice(date_text, 3, 3), year);
}

void SetDate(std::string_view date_text, int year, DateState* date) {
  date->set = true;
  date->size = date_text.size() > sizeof(date->text) ? sizeof(date->text) : date_text.size();
  if (date->size) memcpy(date->text, date_text.data(), date->size);
  date->year = year;
  date->day_number = DayOfText(std::string_view(date->text, date->size), date->year);
}

// A day separator's two-digit year placed in the century nearest to this year: 96 read
// in 2026 is 1996 (-4), 99 read in 2000 is 1999 (-1). A year exactly 50 years away is
// taken as the past one.
int NearestCenturyYear(int year, int this_year) {
  if (year - this_year >= 50) return year - 100;
  if (this_year - year > 50) return year + 100;
  return year;
}

// An expanded date line's year: of next year, this year and last year, the latest whose
// day lies no more than one day after today (a node clock a little fast may write
// tomorrow). "20 Dec" read in January is last December's; "01 Jan" read on 31 Dec is
// tomorrow's. A day no year brings that close (a garbled "99 Dec" in early January)
// takes last year; it lies after today in every year.
int YearlessDateYear(std::string_view date_text, int this_year, double today_number) {
  for (int year : {this_year + 1, this_year})
    if (DayOfText(date_text, year) <= today_number + 1) return year;
  return this_year - 1;
}

bool IsUtilityNoise(std::string_view line, uint32_t found) {
  if (found & kOnLineAt) return false;  // a caller is never noise
  if (found & kUtilityWords) return true;
  if (line.empty()) return true;
  return line.size() >= 24 && line.substr(14, 4) == "Area" && line[23] == '-';
}

bool IsClosing(std::string_view line) {
  return Holds(line, "off-line") || Holds(line, "Lost carrier");
}

// A call of today while today is not counted: copied whole, not tallied, not counted as
// read. A blank last line of the log is left out. A call cut off by a crash ends before
// the next caller's opening line, which is held back for the pass.
void CopyCallUntallied(std::string_view opening_line, LineReader* log, TextWriter* trimmed) {
  trimmed->Line(opening_line);
  if (IsClosing(opening_line)) return;
  std::vector<size_t> held_blanks;  // blank lines waiting to learn whether one is the last
  std::string_view line;
  while (log->Next(&line)) {
    if (OpensNextCall(line)) {
      for (size_t blanks : held_blanks) trimmed->Line(std::string(blanks, ' '));
      log->HoldBack(line);
      return;
    }
    if (!HoldsNonBlank(line)) {
      held_blanks.push_back(line.size());
      continue;
    }
    for (size_t blanks : held_blanks) trimmed->Line(std::string(blanks, ' '));
    held_blanks.clear();
    trimmed->Line(line);
    if (IsClosing(line)) return;
  }
  if (!held_blanks.empty()) held_blanks.pop_back();
  for (size_t blanks : held_blanks) trimmed->Line(std::string(blanks, ' '));
}

// Puts a finished copy in place as the trimmed copy beside the log (RA<n>.TMP), replacing
// the one an earlier run left, unless that name has become something else than a file.
void KeepCopy(FileSystem* fs, const TrimFiles& files, const std::string& place, Warnings* warnings) {
  std::string err;
  FileInfo info;
  if (fs->Stat(place, &info, &err) && info.exists && !info.is_regular) {
    warnings->CantWrite(files.copy_name, kNotRegularFile);
    RemoveCopy(fs, files, warnings);
    return;
  }
  if (!fs->Rename(files.copy_path, place, &err)) {
    warnings->CantWrite(files.copy_name, err);
    RemoveCopy(fs, files, warnings);
    return;
  }
  const std::string directory = DirectoryPart(place);
  if (!fs->SyncDirectory(directory.empty() ? "." : directory, &err))
    warnings->CantWrite(files.copy_name, err);
}

// The pass's own run-wide state.
struct Pass {
  PassContext* context;
  FileSystem* fs;
  Warnings* warnings;
  std::string start_directory;
  DateState date;
  double today_number = 0;
  int this_year = 0;

  void WriteDirectoryCapture();
  void PassNode(int node);
  void ReadLog(int node, LineReader* reader, TextWriter* trimmed);
};

void Pass::WriteDirectoryCapture() {
  const std::string name = "cdchk.zzz";
  std::string err;
  std::unique_ptr<OutputFile> file = fs->Create(name, &err);
  if (!file) {
    warnings->CantWrite(name, err);
    return;
  }
  TextWriter writer(file.get(), 4096);
  writer.Line(start_directory);
  if (!writer.Finish(false, &err)) warnings->CantWrite(name, err);
}

void Pass::ReadLog(int node, LineReader* reader, TextWriter* trimmed) {
  const Settings& settings = *context->settings;
  PassProgress* progress = context->progress;
  const LogStyle style = context->plan->style;
  const double days_back = static_cast<double>(settings.number_of_days) - 1;
  const bool count_today = context->count_today;

  CallContext call;
  call.style = style;
  call.settings = context->settings;
  call.tallies = context->tallies;
  call.log = reader;
  call.trimmed = trimmed;
  call.chat_report = context->chat_report;
  call.run_log = context->run_log;
  call.progress = progress;

  const KeywordScanner& keywords = PassKeywords();
  bool date_pending = false;
  std::string_view line;
  while (reader->Next(&line)) {
    progress->PassLineRead();
    if (style == LogStyle::kCompact) {
      if (line.size() >= 4 && memcmp(line.data(), "----", 4) == 0) {
        // The year is read from the text, so the same text gives the same day.
        const std::string_view text = Slice(line, 16, 9);
        if (!SameDate(text, date)) {
          const int year = WholeNumber(ReadNumber(Slice(text, 7, 2)));
          SetDate(text, NearestCenturyYear(year, this_year), &date);
        }
        date_pending = true;
      }
    } else if (!line.empty() && line[0] == '>') {
      const std::string_view text = Slice(line, 2, 6);
      if (!SameDate(text, date))
        SetDate(text, YearlessDateYear(text, this_year, today_number), &date);
      date_pending = true;
    }
    if (date.day_number + days_back < today_number) continue;
    size_t found_at[16];
    // The whole line is scanned: "on-line at" may follow a utility word.
    const uint32_t found = keywords.Scan(line, found_at);
    if (IsUtilityNoise(line, found)) continue;
    const bool opening = (found & kOnLineAt) != 0;
    if (date_pending) {
      date_pending = false;
      if (!opening) trimmed->Line(line);
    }
    if (!opening) continue;
    if (date.day_number == today_number && !count_today) {
      CopyCallUntallied(line, reader, trimmed);
    } else {
      call.online_at = found_at[0];  // kOnLineAt was found: its place is known
      ParseCall(line, node, &call);
    }
  }
}

// How long a run waits for another run to finish with a node's log: 10 s, or the
// seconds LOGTALY_LOCK_WAIT gives (tests shorten it).
int LockWaitMs(const Environment* env) {
  std::optional<std::string> text = env ? env->Get("LOGTALY_LOCK_WAIT") : std::nullopt;
  if (!text || text->empty()) return 10000;
  const double seconds = ReadNumber(*text);
  if (!(seconds >= 0)) return 0;
  return seconds > 3600 ? 3600000 : static_cast<int>(seconds * 1000);
}

void Pass::PassNode(int node) {
  const Settings& settings = *context->settings;
  const bool overwrite = settings.overwrite;
  TrimFiles files;
  files.log_name = NodeLogName(*context->plan, node);
  files.log_path = files.log_name;
  files.target_path = files.log_path;
  files.copy_name = TrimmedCopyName(files.log_name, node);
  files.copy_path = files.copy_name;

  std::string err;
  FileInfo opened;
  if (!fs->Stat(files.log_path, &opened, &err)) {
    warnings->CantRead(files.log_name, err);
    return;
  }
  // A FIFO, device or directory is never read, copied or replaced; a log switched off
  // as a link to /dev/null stays that link.
  if (opened.exists && !opened.is_regular) {
    warnings->CantRead(files.log_name, kNotRegularFile);
    return;
  }
  if (!opened.exists) {
    std::unique_ptr<OutputFile> created = fs->Create(files.log_path, &err);
    if (!created || !created->Close(&err)) {
      warnings->CantWrite(files.log_name, err);
      return;
    }
  }
  // Another run that reaches the same log (through its own CONFIG.RA) waits its turn;
  // past the wait the log is still tallied, but neither copied nor replaced.
  bool held_elsewhere = false;
  std::unique_ptr<FileLock> lock =
      fs->LockFile(files.log_path, LockWaitMs(context->platform->env), &held_elsewhere, &err);
  if (!lock && !held_elsewhere) {
    warnings->CantRead(files.log_name, err);
    return;
  }
  if (!lock)
    warnings->Line("LOGTALY: " + files.log_name + " is in use by another run; left as it was",
                   files.log_name);
  // Measured under the lock: the run before may have just replaced the log.
  if (!fs->Stat(files.log_path, &opened, &err)) {
    warnings->CantRead(files.log_name, err);
    return;
  }
  // A log that exists but can't be read is left untouched: reading it as empty would
  // trim it to nothing.
  std::unique_ptr<InputFile> input = fs->OpenRead(files.log_path, &err);
  if (!input) {
    warnings->CantRead(files.log_name, err);
    return;
  }
  if (overwrite && opened.is_symlink && !FollowLinkedLog(fs, node, &files, &err)) {
    warnings->CantRead(files.log_name, err);
    return;
  }
  // The copy is written under a name of this run's own and renamed into place.
  const std::string copy_place = files.copy_path;
  const std::string copy_directory = DirectoryPart(copy_place);
  DiscardFile discard;
  std::unique_ptr<OutputFile> output;
  FileInfo kept;
  if (!lock) {
    // The other run's copy is its own business.
  } else if (CopyIsTheLog(fs, files)) {
    warnings->CantWrite(files.copy_name, "it is the node log itself");
  } else if (!overwrite && fs->Stat(copy_place, &kept, &err) && kept.exists && !kept.is_regular) {
    warnings->CantWrite(files.copy_name, kNotRegularFile);
  } else {
    RemoveLeftCopies(fs, copy_directory, node, warnings);
    output = fs->CreateTemporary(copy_directory + CopyTemporaryPrefix(node), kCopyTemporarySuffix,
                                 &files.copy_path, &err);
    if (!output) warnings->CantWrite(files.copy_name, err);
  }
  const bool copy_created = output != nullptr;
  TextWriter trimmed(copy_created ? output.get() : &discard, kBlockSize);

  context->progress->NodeStarted(node, opened.size);

  LineReader reader(input.get(), kBlockSize);
  ReadLog(node, &reader, &trimmed);
  const bool read_failed = reader.failed();
  // Calls after a stray end-of-file byte would be lost by trimming: tally, don't replace.
  const bool data_after_end = overwrite && !read_failed && reader.DataAfterEndOfFile();

  const bool written = trimmed.Finish(true, &err);
  if (!copy_created) return;
  if (!written) {
    warnings->CantWrite(files.copy_name, err);
    RemoveCopy(fs, files, warnings);
  } else if (read_failed) {
    warnings->CantRead(files.log_name, reader.error());
    RemoveCopy(fs, files, warnings);
  } else if (data_after_end) {
    warnings->Line("LOGTALY: can't trim " + files.log_name +
                       ": data follows its end-of-file byte (26); left as it was",
                   files.log_name);
    RemoveCopy(fs, files, warnings);
  } else if (overwrite) {
    ReplaceLogByCopy(fs, files, opened, warnings, input.get(), context->platform->interrupts);
  } else {
    KeepCopy(fs, files, copy_place, warnings);
  }
}

}  // namespace

int DayNumber(int day, std::string_view month, int year) {
  static const char* const kMonths[12][2] = {
      {"JAN", "01"}, {"FEB", "02"}, {"MAR", "03"}, {"APR", "04"}, {"MAY", "05"}, {"JUN", "06"},
      {"JUL", "07"}, {"AUG", "08"}, {"SEP", "09"}, {"OCT", "10"}, {"NOV", "11"}, {"DEC", "12"}};
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const std::string capitals = ToCapitals(month);
  int before = 0;
  for (int m = 0; m < 12; ++m) {
    if (capitals == kMonths[m][0] || capitals == kMonths[m][1]) {
      before = kDaysBefore[m];
      break;
    }
  }
  return year * 365 + before + day;
}

void PassNodeLogs(PassContext* context) {
  Pass pass;
  pass.context = context;
  pass.fs = context->platform->files;
  pass.warnings = context->warnings;
  pass.start_directory = pass.fs->CurrentDirectory();
  pass.this_year = context->today.year % 100;
  char month[3] = {static_cast<char>('0' + context->today.month / 10 % 10),
                   static_cast<char>('0' + context->today.month % 10), 0};
  pass.today_number = DayNumber(context->today.day, month, pass.this_year);

  pass.WriteDirectoryCapture();
  // The pass stays in the starting directory: a change into the log directory would
  // change nothing a DOS name names, and a host path is never glued to a DOS name.
  const NodePlan& plan = *context->plan;
  for (int node = 1; node <= plan.node_count; ++node) pass.PassNode(node);
}

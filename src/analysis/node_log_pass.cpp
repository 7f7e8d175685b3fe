// Reads every node log once inside the date window, tallies its calls and trims it.
#include "analysis/node_log_pass.h"

#include <cstring>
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

bool IsAbsolute(std::string_view name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return true;
  return name.size() >= 2 && name[1] == ':';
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

  // A node file name resolved against the starting directory, so the change into the
  // log directory does not move relative names.
  std::string Anchor(const std::string& name) const {
    if (name.empty() || IsAbsolute(name)) return name;
    return start_directory + "/" + name;
  }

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

void Pass::PassNode(int node) {
  const Settings& settings = *context->settings;
  const bool overwrite = settings.overwrite;
  TrimFiles files;
  files.log_name = NodeLogName(*context->plan, node);
  files.log_path = Anchor(files.log_name);
  files.target_path = files.log_path;
  files.copy_name = TrimmedCopyName(files.log_name, node);
  files.copy_path = Anchor(files.copy_name);

  std::string err;
  FileInfo opened;
  if (!fs->Stat(files.log_path, &opened, &err)) {
    warnings->CantRead(files.log_name, err);
    return;
  }
  if (!opened.exists) {
    std::unique_ptr<OutputFile> created = fs->Create(files.log_path, &err);
    if (!created || !created->Close(&err)) {
      warnings->CantWrite(files.log_name, err);
      return;
    }
    if (!fs->Stat(files.log_path, &opened, &err)) {
      warnings->CantRead(files.log_name, err);
      return;
    }
  }
  if (opened.is_directory) {
    warnings->CantRead(files.log_name, "Is a directory");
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
  DiscardFile discard;
  std::unique_ptr<OutputFile> output;
  if (CopyIsTheLog(fs, files)) {
    warnings->CantWrite(files.copy_name, "it is the node log itself");
  } else {
    output = fs->Create(files.copy_path, &err);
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
  input.reset();

  const bool written = trimmed.Finish(overwrite, &err);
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
    ReplaceLogByCopy(fs, files, opened, warnings);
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
  const NodePlan& plan = *context->plan;
  const std::string log_directory =
      plan.found_through_config ? DirectoryPart(plan.log_path) : std::string();
  bool changed = false;
  if (!log_directory.empty()) {
    std::string err;
    // A failure is harmless: every node file name is a complete path.
    changed = pass.fs->ChangeDirectory(pass.Anchor(log_directory), &err);
  }
  for (int node = 1; node <= plan.node_count; ++node) pass.PassNode(node);
  if (changed) {
    std::string err;
    if (!pass.fs->ChangeDirectory(pass.start_directory, &err))
      pass.warnings->Line("LOGTALY: can't change back to " + pass.start_directory + ": " + err,
                          pass.start_directory);
  }
}

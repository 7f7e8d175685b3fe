// Reads every node log once inside the date window, tallies its calls and trims it.
#include "analysis/node_log_pass.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/call_parser.h"
#include "analysis/held_output.h"
#include "analysis/keyword_scan.h"
#include "analysis/log_trimmer.h"
#include "analysis/node_pool.h"
#include "common/number_reader.h"

// The keywords a line outside a call is examined for; every one but the first marks
// utility noise, unless the line also holds the first (a caller named "MR CLEAN").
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

namespace {

constexpr size_t kBlockSize = 1 << 20;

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
void KeepCopy(HostFileSystem* fs, const TrimFiles& files, const HostPath& place, Warnings* warnings,
              DirectorySyncs* syncs) {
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
  syncs->Add(place.Directory(), files.copy_name);
}

// Where a node's results go: the run's own files and tallies, or a worker's, which wait
// there until the node's turn.
struct NodeSinks {
  const Settings* settings;
  Tallies* tallies;
  TextWriter* chat_report;
  RunLog* run_log;
  PassProgress* progress;
  Warnings* warnings;
  DirectorySyncs* syncs;
};

// One node's files while the pass works on it.
struct NodeWork {
  TrimFiles files;
  FileInfo opened;                 // the log as measured under its lock
  std::unique_ptr<FileLock> lock;  // null: another run holds the log
  std::unique_ptr<InputFile> input;
  std::unique_ptr<OutputFile> output;  // the copy's temporary; null: no copy is made
  HostPath copy_place;                 // where the copy goes with Overwrite off
};

// The lines before a node's first date line take the date the node before it ends with,
// which a worker does not know yet. Unless one of them opens a call, they change nothing
// whatever that date is (they are dropped, or kept and written nowhere), so the worker
// reads on; a call there hands the node over, to be read whole at its turn.
struct LeadingLines {
  bool handed_over = false;
};

// Reads an open file from its start, whatever was read from it before.
struct ReadFromStart : InputFile {
  explicit ReadFromStart(InputFile* file) : file_(file) {}
  int64_t Read(char* buffer, size_t size, std::string* err) override {
    const int64_t got = file_->ReadAt(at_, buffer, size, err);
    if (got > 0) at_ += static_cast<uint64_t>(got);
    return got;
  }
  InputFile* file_;
  uint64_t at_ = 0;
};

// What a worker's node tells of its progress, shown at the node's turn. Workers run only
// off a terminal or without a display, where the display draws nothing but the node line
// and the cursor placed below it after the first line read: that is all that is kept.
struct HeldProgress : PassProgress {
  explicit HeldProgress(const std::vector<HeldWarning>* warnings) : warnings_(warnings) {}
  void NodeStarted(int, uint64_t log_bytes) override {
    started = true;
    bytes = log_bytes;
    warnings_before = warnings_->size();
  }
  void PassLineRead() override { line_read = true; }
  void CallStarted() override {}
  void CallLineRead(bool) override {}
  void DownloadCounted() override {}
  // Shows on the real display what the node showed.
  void Show(int node, PassProgress* display) const {
    if (!started) return;
    display->NodeStarted(node, bytes);
    if (line_read) display->PassLineRead();
  }
  const std::vector<HeldWarning>* warnings_;
  bool started = false;
  uint64_t bytes = 0;
  size_t warnings_before = 0;  // warnings given before the node started
  bool line_read = false;
};

// How much of a worker's run-log and chat lines waits in memory before it is spilled.
constexpr size_t kHeldInMemory = 64 << 10;
// The buffer of a worker's chat report writer.
constexpr size_t kHeldWriterBlock = 64 << 10;

// A node worked on by a worker, waiting for its turn.
struct NodeResult {
  NodeResult(FileSystem* fs, const Settings& settings, int node_count)
      : warnings(&held_warnings),
        progress(&held_warnings),
        run_log(std::make_unique<HeldOutput>(fs, "logtaly.log.", kHeldInMemory)),
        chat_held(fs, "chatrqst.rpt.", kHeldInMemory),
        chat(&chat_held, kHeldWriterBlock) {
    CreateTallies(settings, node_count, &tallies);
  }
  std::vector<HeldWarning> held_warnings;
  Warnings warnings;
  HeldProgress progress;
  Tallies tallies;  // this node's own, door lists included
  RunLog run_log;   // into a HeldOutput
  HeldOutput chat_held;
  TextWriter chat;
  DirectorySyncs syncs;
  NodeWork work;  // still open when the node was handed over
  LeadingLines leading;
  DateState date;  // the date the node's own date lines end with
  NodeSinks Sinks(const Settings* run_settings) {
    return {run_settings, &tallies, &chat, &run_log, &progress, &warnings, &syncs};
  }
};

// The pass's own run-wide state.
struct Pass {
  PassContext* context;
  FileSystem* fs;
  Warnings* warnings;
  HostPath start_directory;
  DateState date;
  double today_number = 0;
  int this_year = 0;
  int lock_wait_ms = 0;
  DirectorySyncs syncs;
  std::vector<std::unique_ptr<NodeResult>> results;  // by node, while a worker has them

  NodeSinks RunSinks() {
    return {context->settings,
            context->tallies,
            context->chat_report,
            context->run_log,
            context->progress,
            warnings,
            &syncs};
  }
  void WriteDirectoryCapture();
  bool OpenNode(int node, Warnings* warnings, NodeWork* work);
  void ReadNode(int node, NodeWork* work, InputFile* input, DateState* date, LeadingLines* leading,
                const NodeSinks& sinks);
  void ReadLog(int node, LineReader* reader, TextWriter* trimmed, DateState* date,
               LeadingLines* leading, const NodeSinks& sinks);
  void FinishNode(NodeWork* work, LineReader* reader, TextWriter* trimmed, const NodeSinks& sinks);
  void PassNodesInTurn();
  bool NodesAreApart();
  void PassNodesOnWorkers(int workers);
  void WorkOnNode(int node);
  void CommitNode(int node);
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
  writer.Line(start_directory.text);
  if (!writer.Finish(false, &err)) warnings->CantWrite(name, err);
}

void Pass::ReadLog(int node, LineReader* reader, TextWriter* trimmed, DateState* date_state,
                   LeadingLines* leading, const NodeSinks& sinks) {
  const Settings& settings = *context->settings;
  PassProgress* progress = sinks.progress;
  const LogStyle style = context->plan->style;
  const double days_back = static_cast<double>(settings.number_of_days) - 1;
  const bool count_today = context->count_today;
  DateState& date = *date_state;

  CallContext call;
  call.style = style;
  call.settings = sinks.settings;
  call.tallies = sinks.tallies;
  call.log = reader;
  call.trimmed = trimmed;
  call.chat_report = sinks.chat_report;
  call.run_log = sinks.run_log;
  call.progress = progress;

  const KeywordScanner& keywords = PassKeywords();
  bool date_pending = false;
  bool before_first_date = leading != nullptr;
  std::string_view line;
  while (reader->Next(&line)) {
    progress->PassLineRead();
    size_t found_at[16];
    const bool date_line = style == LogStyle::kCompact
                               ? line.size() >= 4 && memcmp(line.data(), "----", 4) == 0
                               : !line.empty() && line[0] == '>';
    if (before_first_date) {
      if (!date_line) {
        const uint32_t found = keywords.Scan(line, found_at);
        if (!IsUtilityNoise(line, found) && (found & kOnLineAt)) {
          leading->handed_over = true;
          return;
        }
        continue;
      }
      before_first_date = false;
    }
    if (date_line) {
      if (style == LogStyle::kCompact) {
        // The year is read from the text, so the same text gives the same day.
        const std::string_view text = Slice(line, 16, 9);
        if (!SameDate(text, date)) {
          const int year = WholeNumber(ReadNumber(Slice(text, 7, 2)));
          SetDate(text, NearestCenturyYear(year, this_year), &date);
        }
      } else {
        const std::string_view text = Slice(line, 2, 6);
        if (!SameDate(text, date))
          SetDate(text, YearlessDateYear(text, this_year, today_number), &date);
      }
      date_pending = true;
    }
    if (date.day_number + days_back < today_number) continue;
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

// Locks and opens node k's log and creates its copy's temporary. False when there is
// nothing more to do for the node (the warning has been given).
bool Pass::OpenNode(int node, Warnings* warnings, NodeWork* work) {
  const Settings& settings = *context->settings;
  const bool overwrite = settings.overwrite;
  TrimFiles& files = work->files;
  files.log_name = NodeLogName(*context->plan, node);
  files.log_path = files.log_name;
  files.copy_name = TrimmedCopyName(files.log_name, node);

  std::string err;
  FileInfo& opened = work->opened;
  if (!ResolveTrimFiles(fs, &files, &err) || !fs->Stat(files.log_path, &opened, &err)) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  // A FIFO, device or directory is never read, copied or replaced; a log switched off
  // as a link to /dev/null stays that link.
  if (opened.exists && !opened.is_regular) {
    warnings->CantRead(files.log_name, kNotRegularFile);
    return false;
  }
  if (!opened.exists) {
    std::unique_ptr<OutputFile> created = fs->Create(files.log_path, &err);
    if (!created || !created->Close(&err)) {
      warnings->CantWrite(files.log_name, err);
      return false;
    }
  }
  // Another run that reaches the same log (through its own CONFIG.RA) waits its turn;
  // past the wait the log is still tallied, but neither copied nor replaced.
  bool held_elsewhere = false;
  work->lock = fs->LockFile(files.log_path, lock_wait_ms, &held_elsewhere, &err);
  if (!work->lock && !held_elsewhere) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  if (!work->lock)
    warnings->Line("LOGTALY: " + files.log_name + " is in use by another run; left as it was", "");
  // Measured under the lock: the run before may have just replaced the log.
  if (!fs->Stat(files.log_path, &opened, &err)) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  // A log that exists but can't be read is left untouched: reading it as empty would
  // trim it to nothing.
  work->input = fs->OpenRead(files.log_path, &err);
  if (!work->input) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  HostFileSystem* host = fs->host();
  if (overwrite && opened.is_symlink && !FollowLinkedLog(host, node, &files, &err)) {
    warnings->CantRead(files.log_name, err);
    return false;
  }
  // The copy is written under a name of this run's own and renamed into place.
  work->copy_place = files.copy_path;
  FileInfo kept;
  if (!work->lock) {
    // The other run's copy is its own business.
  } else if (CopyIsTheLog(host, files)) {
    warnings->CantWrite(files.copy_name, "it is the node log itself");
  } else if (!overwrite && host->Stat(work->copy_place, &kept, &err) && kept.exists &&
             !kept.is_regular) {
    warnings->CantWrite(files.copy_name, kNotRegularFile);
  } else {
    RemoveLeftCopies(host, files, node, warnings);
    work->output = CreateCopyTemporary(host, node, &files, &err);
    if (!work->output) warnings->CantWrite(files.copy_name, err);
  }
  // The disk writes the copy while the pass reads on, so the final sync has little left.
  if (work->output) work->output->WriteBackAsWritten();
  return true;
}

// Reads an opened node's log (from `input`) into its copy and tallies, and puts the copy
// in place. With `leading`, a call before the first date line stops it (see LeadingLines).
void Pass::ReadNode(int node, NodeWork* work, InputFile* input, DateState* date,
                    LeadingLines* leading, const NodeSinks& sinks) {
  DiscardFile discard;
  TextWriter trimmed(work->output ? work->output.get() : &discard, kBlockSize);
  sinks.progress->NodeStarted(node, work->opened.size);
  LineReader reader(input, kBlockSize);
  ReadLog(node, &reader, &trimmed, date, leading, sinks);
  // Nothing was written yet: the node is read again, whole, at its turn.
  if (leading && leading->handed_over) return;
  FinishNode(work, &reader, &trimmed, sinks);
}

void Pass::FinishNode(NodeWork* work, LineReader* reader, TextWriter* trimmed,
                      const NodeSinks& sinks) {
  const bool overwrite = context->settings->overwrite;
  const TrimFiles& files = work->files;
  Warnings* warnings = sinks.warnings;
  const bool read_failed = reader->failed();
  // Calls after a stray end-of-file byte would be lost by trimming: tally, don't replace.
  const bool data_after_end = overwrite && !read_failed && reader->DataAfterEndOfFile();

  std::string err;
  const bool written = trimmed->Finish(true, &err);
  if (!work->output) return;
  if (!written) {
    warnings->CantWrite(files.copy_name, err);
    RemoveCopy(fs->host(), files, warnings);
  } else if (read_failed) {
    warnings->CantRead(files.log_name, reader->error());
    RemoveCopy(fs->host(), files, warnings);
  } else if (data_after_end) {
    warnings->Line("LOGTALY: can't trim " + files.log_name +
                       ": data follows its end-of-file byte (26); left as it was",
                   "");
    RemoveCopy(fs->host(), files, warnings);
  } else if (overwrite) {
    ReplaceLogByCopy(fs->host(), files, work->opened, warnings, work->input.get(),
                     context->platform->interrupts, sinks.syncs);
  } else {
    KeepCopy(fs->host(), files, work->copy_place, warnings, sinks.syncs);
  }
}

void Pass::PassNodesInTurn() {
  const NodeSinks sinks = RunSinks();
  for (int node = 1; node <= context->plan->node_count; ++node) {
    NodeWork work;
    if (OpenNode(node, warnings, &work))
      ReadNode(node, &work, work.input.get(), &date, nullptr, sinks);
  }
}

// Whether every node has a log of its own: two nodes naming one file (a log path without
// "*N", links to one file) are passed in turn, as each reads what the other left.
bool Pass::NodesAreApart() {
  std::vector<std::string> logs;
  for (int node = 1; node <= context->plan->node_count; ++node) {
    const std::string name = NodeLogName(*context->plan, node);
    HostPath real;
    std::string err;
    // Appended, not joined to a temporary: g++ -O3 warns of overlap inside such a join.
    if (fs->RealPath(name, &real, &err))
      logs.push_back(real.text);
    else
      logs.push_back(std::string("?").append(ToCapitals(name)));
  }
  std::sort(logs.begin(), logs.end());
  return std::adjacent_find(logs.begin(), logs.end()) == logs.end();
}

void Pass::WorkOnNode(int node) {
  results[static_cast<size_t>(node)] =
      std::make_unique<NodeResult>(fs, *context->settings, context->plan->node_count);
  NodeResult& result = *results[static_cast<size_t>(node)];
  NodeSinks sinks = result.Sinks(context->settings);
  // Nothing comes before node 1's lines: they go to the run log and the chat report at
  // once, which nothing else writes until node 1 is committed.
  if (node == 1) {
    sinks.run_log = context->run_log;
    sinks.chat_report = context->chat_report;
  }
  if (OpenNode(node, &result.warnings, &result.work)) {
    // Node 1 starts the run's dating: its lines before a date line have none.
    LeadingLines* leading = node > 1 ? &result.leading : nullptr;
    ReadNode(node, &result.work, result.work.input.get(), &result.date, leading, sinks);
  }
  if (!result.leading.handed_over) result.work = NodeWork();  // closed, the lock given up
  std::string err;
  result.run_log.writer.Flush(nullptr);
  result.chat.Finish(false, &err);  // a HeldOutput takes every write
}

// Hands a node's held run-log lines on to the run log, after what it has buffered; a
// failure to write is kept as the run log's own (warned about once, at its close).
void HandOnToRunLog(HeldOutput* held, RunLog* log, Warnings* warnings) {
  std::string err;
  bool write_failed = false;
  if (!log->file || !log->writer.Flush(nullptr)) return;
  if (held->HandOnTo(log->file.get(), &write_failed, &err)) return;
  if (write_failed) {
    log->writer.Fail(err);
  } else {
    warnings->CantRead(err, "");
  }
}

void Pass::CommitNode(int node) {
  std::unique_ptr<NodeResult> result = std::move(results[static_cast<size_t>(node)]);
  const std::vector<HeldWarning>& held = result->held_warnings;
  const size_t before = result->progress.started ? result->progress.warnings_before : held.size();
  for (size_t i = 0; i < before; ++i) warnings->Give(held[i]);
  if (result->leading.handed_over) {
    // Read whole now, as one at a time would, with the date the node before ended with.
    ReadFromStart from(result->work.input.get());
    ReadNode(node, &result->work, &from, &date, nullptr, RunSinks());
    return;
  }
  result->progress.Show(node, context->progress);
  context->tallies->nodes[static_cast<size_t>(node)] =
      result->tallies.nodes[static_cast<size_t>(node)];
  // Door tallies only grow, so the node's sums added at once give what its calls would.
  Tallies* tallies = context->tallies;
  for (size_t i = 0; i < tallies->type15.size(); ++i) {
    AddSaturating(&tallies->type15[i].minutes, result->tallies.type15[i].minutes);
    AddSaturating(&tallies->type15[i].hits, result->tallies.type15[i].hits);
  }
  for (size_t i = 0; i < tallies->type7.size(); ++i) {
    AddSaturating(&tallies->type7[i].minutes, result->tallies.type7[i].minutes);
    AddSaturating(&tallies->type7[i].hits, result->tallies.type7[i].hits);
  }
  std::string err;
  HandOnToRunLog(static_cast<HeldOutput*>(result->run_log.file.get()), context->run_log, warnings);
  TextWriter* chat = context->chat_report;
  if (!result->chat_held.HandOn([chat](std::string_view bytes) { chat->Item(bytes); }, &err))
    warnings->CantRead(err, "");
  for (size_t i = before; i < held.size(); ++i) warnings->Give(held[i]);
  if (result->date.set) date = result->date;
  syncs.Add(result->syncs);
}

void Pass::PassNodesOnWorkers(int workers) {
  const int count = context->plan->node_count;
  results.resize(static_cast<size_t>(count) + 1);
  // Each node waiting for its turn holds little (its held lines are spilled), and
  // a node handed over only its open files.
  RunNodePool(
      count, workers, 2 * workers, [this](int node) { WorkOnNode(node); },
      [this](int node) { CommitNode(node); });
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

  pass.lock_wait_ms = LockWaitMs(context->platform->env);

  pass.WriteDirectoryCapture();
  RemoveLeftSpills(pass.fs, {"logtaly.log.", "chatrqst.rpt."});
  // The pass stays in the starting directory: a change into the log directory would
  // change nothing a DOS name names, and a host path is never glued to a DOS name.
  if (context->workers > 1 && pass.NodesAreApart()) {
    pass.PassNodesOnWorkers(context->workers);
  } else {
    pass.PassNodesInTurn();
  }
  // Each directory's entries reach the disk once, after its last rename.
  SyncDirectories(pass.fs->host(), pass.syncs, pass.warnings);
}

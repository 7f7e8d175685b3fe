// Reads every node log once inside the date window, tallies its calls and trims it.
#include "analysis/node_log_pass.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "analysis/call_parser.h"
#include "analysis/keyword_scan.h"
#include "analysis/log_pieces.h"
#include "analysis/log_trimmer.h"
#include "analysis/node_pool.h"
#include "analysis/task_thread.h"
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

// Where a node's results go: the run's own files and tallies, or a piece's, which wait
// there until the piece's turn.
struct NodeSinks {
  const Settings* settings;
  Tallies* tallies;
  TextWriter* chat_report;
  RunLog* run_log;
  PassProgress* progress;
  Warnings* warnings;
  DirectorySyncs* syncs;
  std::vector<double>* download_counts;  // see CallContext; null: added at once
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
// reads on; a call there hands the piece over, to be read at its turn.
struct LeadingLines {
  bool handed_over = false;
};

// Reads the bytes [from, to) of an open file, whatever was read from it before.
struct ReadRange : InputFile {
  static constexpr uint64_t kToEnd = ~uint64_t{0};
  ReadRange(InputFile* file, uint64_t from, uint64_t to) : file_(file), at_(from), to_(to) {}
  int64_t Read(char* buffer, size_t size, std::string* err) override {
    if (at_ >= to_) {
      ended_at_limit = true;
      return 0;
    }
    if (size > to_ - at_) size = static_cast<size_t>(to_ - at_);
    const int64_t got = file_->ReadAt(at_, buffer, size, err);
    if (got > 0) at_ += static_cast<uint64_t>(got);
    return got;
  }
  InputFile* file_;
  uint64_t at_, to_;
  bool ended_at_limit = false;  // the reading met `to` (not the file's end)
};

// Output kept in memory until its turn, appended to a string of its owner's.
struct AppendFile : OutputFile {
  explicit AppendFile(std::string* to) : bytes(to) {}
  bool Write(std::string_view more, std::string*) override {
    bytes->append(more);
    return true;
  }
  bool Sync(std::string*) override { return true; }
  bool Close(std::string*) override { return true; }
  std::string* bytes;
};

// How a piece's reading begins.
enum class PieceStart {
  kKnown,    // with the date of the last date line before it (or none, on node 1)
  kCarried,  // with the date the node before ends with: no date line comes before it
  kUnknown,  // not known from the bytes near it: read at its turn
};

// The buffers of a piece's trimmed copy and chat lines.
constexpr size_t kPieceWriterBlock = 64 << 10;
// The block a piece's lines are read in; its pieces are smaller.
constexpr size_t kPieceReadBlock = 256 << 10;
// How far back a piece looks for the date line it starts under.
constexpr uint64_t kDateReach = 1 << 20;

// A piece of a node log read by a worker, waiting for its turn. A piece runs from a line
// that opens a call (every reading of the log meets such a line outside a call) to the
// next piece's first line, which it reads but leaves. Used again for a later piece once
// committed, so its memory is taken once.
struct PieceResult {
  // Ready for another piece, its texts' memory kept.
  void Clear(const Settings& settings, int node_count) {
    empty = true;
    start = stop = 0;
    begins = PieceStart::kUnknown;
    start_date = date = DateState();
    clean = false;
    leading = LeadingLines();
    line_read = false;
    CreateTallies(settings, node_count, &tallies);
    download_counts.clear();
    trimmed_overflow.clear();
    trimmed.Restart();
    chat.clear();
    run_log_overflow.clear();
    run_log.writer.Restart();
  }
  explicit PieceResult(size_t piece_bytes)
      : trimmed(&overflow_file, piece_bytes + piece_bytes / 8 + kPieceWriterBlock),
        run_log(std::make_unique<AppendFile>(&run_log_overflow), "", piece_bytes / 4) {}
  bool empty = true;  // no line in the piece's share of the log starts a piece
  uint64_t start = 0;
  uint64_t stop = 0;  // just after the next piece's first line; 0: the log's end
  PieceStart begins = PieceStart::kUnknown;
  DateState start_date;  // kKnown: the date it was read with
  bool clean = false;    // a worker read it up to `stop` (or the end) without a NUL, byte 26
                         // or failure
  LeadingLines leading;
  DateState date;          // the date the piece ends with
  bool line_read = false;  // the display is told a line was read (off a terminal, all it draws)
  Tallies tallies;         // this piece's own
  std::vector<double> download_counts;
  // The copy's lines: in the writer's buffer, which is large enough for a piece's unless
  // its lines are longer than the log's (CR-only line ends), and before them what overflowed.
  std::string trimmed_overflow;
  AppendFile overflow_file{&trimmed_overflow};
  TextWriter trimmed;
  std::string chat;  // the bytes the chat report gets from it
  // Its run-log lines, as its copy's: in the run log's buffer, large enough for a piece's
  // call lines, and before them what overflowed.
  std::string run_log_overflow;
  RunLog run_log;
  bool Wrote() const { return !trimmed_overflow.empty() || !trimmed.Buffered().empty(); }
};

// What a worker reads its pieces with, kept from one piece to the next: the buffers are
// made (and their pages touched) once per worker, not once per piece.
struct WorkerTools {
  WorkerTools() : reader(nullptr, kPieceReadBlock), chat(&chat_file, kPieceWriterBlock) {
    reader.MarkPairs(&CallKeywords().classes());
  }
  // Ready to read `input` into `piece`'s texts.
  void Start(InputFile* input, PieceResult* piece) {
    reader.Restart(input);
    chat_file.bytes = &piece->chat;
    chat.Restart();
  }
  LineReader reader;
  AppendFile chat_file{nullptr};
  TextWriter chat;
};

// A node whose pieces workers read: opened by the first of them to come, committed on
// the pass's own thread piece by piece, its copy written and put in place on a thread of
// its own.
struct NodeShare {
  std::once_flag opening;
  bool opened = false;
  std::vector<HeldWarning> held_warnings;  // given at the node's turn
  Warnings warnings{&held_warnings};
  NodeWork work;
  int pieces = 1;
  uint64_t planned_size = 0;  // the log's size when its pieces were planned
  // Known to the pass's own thread, and to the writer once handed to it:
  bool finished = false;                // no more is written to its copy
  std::unique_ptr<TextWriter> trimmed;  // the copy, written piece by piece
  DiscardFile discard;
  std::vector<HeldWarning> finish_warnings;  // from putting the copy in place
  Warnings finish_sink{&finish_warnings};
  DirectorySyncs syncs;
  std::atomic<bool> put_in_place{false};  // finish_warnings and syncs are complete
  int node = 0;
  std::unique_ptr<TaskThread> writer;  // last: it ends before what its tasks use
};

// What the console is told, in the order reading the logs in turn tells it; an entry
// waits until the node whose copy is put in place before it is done.
struct ConsoleEntry {
  enum Kind { kWarning, kNodeStarted, kLineRead, kPutInPlace } kind;
  int node = 0;
  uint64_t bytes = 0;
  HeldWarning warning;
};

// Progress told while a piece is read in turn: only what is drawn off a terminal.
struct QueuedProgress : PassProgress {
  explicit QueuedProgress(std::deque<ConsoleEntry>* console) : console_(console) {}
  void NodeStarted(int, uint64_t) override {}
  void PassLineRead() override {
    if (console_->empty() || console_->back().kind != ConsoleEntry::kLineRead)
      console_->push_back({ConsoleEntry::kLineRead, 0, 0, {}});
  }
  void CallStarted() override {}
  void CallLineRead(bool) override {}
  void DownloadCounted() override {}
  std::deque<ConsoleEntry>* console_;
};

// A piece of the work: a node and the index of its piece.
struct PieceUnit {
  int node = 0;
  int index = 0;
};

// Whether two dates are the same: the rest of a date follows from its text.
bool SameDateState(const DateState& a, const DateState& b) {
  return a.set == b.set && (!a.set || SameDate(std::string_view(b.text, b.size), a));
}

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
  std::vector<std::unique_ptr<NodeShare>> shares;     // by node
  std::vector<PieceUnit> units;                       // in the order they are committed
  std::vector<std::unique_ptr<PieceResult>> results;  // by unit, while a worker has them
  std::vector<std::unique_ptr<WorkerTools>> tools;    // by worker, each made by its own
  std::mutex spare_mutex;
  std::condition_variable spare_given;
  std::vector<std::unique_ptr<PieceResult>> spare;  // committed, to be used again
  size_t pieces_out = 0;                            // pieces not in `spare`
  size_t most_pieces = 0;  // pieces out at once, at most: workers wait for one beyond
  uint64_t piece_bytes = 1;
  std::deque<ConsoleEntry> console;
  QueuedProgress queued_progress{&console};

  NodeSinks RunSinks() {
    return {context->settings,
            context->tallies,
            context->chat_report,
            context->run_log,
            context->progress,
            warnings,
            &syncs,
            nullptr};
  }
  bool IsDateLine(std::string_view line) const;
  void TakeDateLine(std::string_view line, DateState* date) const;
  void WriteDirectoryCapture();
  bool OpenNode(int node, Warnings* warnings, NodeWork* work);
  void ReadNode(int node, NodeWork* work, const NodeSinks& sinks);
  bool ReadLog(int node, LineReader* reader, TextWriter* trimmed, DateState* date,
               LeadingLines* leading, const NodeSinks& sinks, uint64_t stop_at);
  void FinishNode(NodeWork* work, LineReader* reader, TextWriter* trimmed, const NodeSinks& sinks);
  void PassNodesInTurn();
  bool NodesAreApart();
  void PlanPieces();
  void PassPiecesOnWorkers(int workers);
  void WorkOnPiece(size_t unit, int worker);
  void ReadPiece(int node, int index, NodeShare* share, WorkerTools* tools, PieceResult* piece);
  void CommitPiece(size_t unit);
  void ApplyPiece(int node, const PieceResult& piece);
  void ReadInTurn(int node, uint64_t start, uint64_t stop, NodeShare* share);
  void PutInPlace(NodeShare* share, LineReader* reader);
  void ShowConsole(bool wait);
  std::unique_ptr<PieceResult> TakePiece();
  void GivePiece(std::unique_ptr<PieceResult> piece);
};

bool Pass::IsDateLine(std::string_view line) const {
  return context->plan->style == LogStyle::kCompact
             ? line.size() >= 4 && memcmp(line.data(), "----", 4) == 0
             : !line.empty() && line[0] == '>';
}

// Takes the date of a date line into `date`.
void Pass::TakeDateLine(std::string_view line, DateState* date) const {
  if (context->plan->style == LogStyle::kCompact) {
    // The year is read from the text, so the same text gives the same day.
    const std::string_view text = Slice(line, 16, 9);
    if (!SameDate(text, *date)) {
      const int year = WholeNumber(ReadNumber(Slice(text, 7, 2)));
      SetDate(text, NearestCenturyYear(year, this_year), date);
    }
  } else {
    const std::string_view text = Slice(line, 2, 6);
    if (!SameDate(text, *date))
      SetDate(text, YearlessDateYear(text, this_year, today_number), date);
  }
}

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

// Reads lines to the end of the log; with `stop_at`, stops when the line read outside a
// call is the one that ends `stop_at` bytes into it (and returns true), leaving it.
bool Pass::ReadLog(int node, LineReader* reader, TextWriter* trimmed, DateState* date_state,
                   LeadingLines* leading, const NodeSinks& sinks, uint64_t stop_at) {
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
  call.download_counts = sinks.download_counts;

  const KeywordScanner& keywords = PassKeywords();
  bool date_pending = false;
  bool before_first_date = leading != nullptr;
  std::string_view line;
  while (reader->Next(&line)) {
    if (stop_at && reader->Position() == stop_at && !reader->altered()) return true;
    if (progress) progress->PassLineRead();
    size_t found_at[16];
    const bool date_line = IsDateLine(line);
    if (before_first_date) {
      if (!date_line) {
        const uint32_t found = keywords.Scan(line, found_at);
        if (!IsUtilityNoise(line, found) && (found & kOnLineAt)) {
          leading->handed_over = true;
          return false;
        }
        continue;
      }
      before_first_date = false;
    }
    if (date_line) {
      TakeDateLine(line, &date);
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
  return false;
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
  // The disk writes the copy while the pass reads on, so the final sync has little left;
  // and the copy, rarely longer than the log, has its room set aside at once.
  if (work->output) {
    work->output->WriteBackAsWritten();
    work->output->Reserve(opened.size);
  }
  return true;
}

// Reads an opened node's log whole, with the run's date, into its copy and tallies, and
// puts the copy in place.
void Pass::ReadNode(int node, NodeWork* work, const NodeSinks& sinks) {
  DiscardFile discard;
  TextWriter trimmed(work->output ? work->output.get() : &discard, kBlockSize);
  sinks.progress->NodeStarted(node, work->opened.size);
  LineReader reader(work->input.get(), kBlockSize);
  reader.MarkPairs(&CallKeywords().classes());
  ReadLog(node, &reader, &trimmed, &date, nullptr, sinks, 0);
  FinishNode(work, &reader, &trimmed, sinks);
}

// Puts the copy in place; `reader` read the log's last part (null: the pieces read it
// whole, each without a NUL, byte 26 or failed read).
void Pass::FinishNode(NodeWork* work, LineReader* reader, TextWriter* trimmed,
                      const NodeSinks& sinks) {
  const bool overwrite = context->settings->overwrite;
  const TrimFiles& files = work->files;
  Warnings* warnings = sinks.warnings;
  const bool read_failed = reader && reader->failed();
  // Calls after a stray end-of-file byte would be lost by trimming: tally, don't replace.
  const bool data_after_end = reader && overwrite && !read_failed && reader->DataAfterEndOfFile();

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
    if (OpenNode(node, warnings, &work)) ReadNode(node, &work, sinks);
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

// Cuts each node's log, by its size now, into pieces of about the piece size. The cuts
// are only where to look: a log that has changed size by the time it is locked is still
// read whole (its last piece reads to its end; pieces past it find no line).
void Pass::PlanPieces() {
  shares.resize(static_cast<size_t>(context->plan->node_count) + 1);
  for (int node = 1; node <= context->plan->node_count; ++node) {
    auto share = std::make_unique<NodeShare>();
    share->node = node;
    FileInfo info;
    std::string err;
    if (fs->Stat(NodeLogName(*context->plan, node), &info, &err) && info.is_regular)
      share->planned_size = info.size;
    if (share->planned_size > 0)
      share->pieces = static_cast<int>(
          std::min<uint64_t>(1 << 20, (share->planned_size + piece_bytes - 1) / piece_bytes));
    for (int index = 0; index < share->pieces; ++index) units.push_back({node, index});
    shares[static_cast<size_t>(node)] = std::move(share);
  }
  results.resize(units.size());
}

void Pass::WorkOnPiece(size_t unit, int worker) {
  const PieceUnit& at = units[unit];
  NodeShare& share = *shares[static_cast<size_t>(at.node)];
  std::call_once(share.opening,
                 [&] { share.opened = OpenNode(at.node, &share.warnings, &share.work); });
  std::unique_ptr<PieceResult> piece = TakePiece();
  piece->Clear(*context->settings, context->plan->node_count);
  std::unique_ptr<WorkerTools>& mine = tools[static_cast<size_t>(worker)];
  if (!mine) mine = std::make_unique<WorkerTools>();
  if (share.opened) ReadPiece(at.node, at.index, &share, mine.get(), piece.get());
  results[unit] = std::move(piece);
}

// Finds where piece `index` of the node starts and ends and what date it starts under,
// and reads it, unless that date is not known from the bytes near it.
void Pass::ReadPiece(int node, int index, NodeShare* share, WorkerTools* tools,
                     PieceResult* piece) {
  InputFile* input = share->work.input.get();
  const LineTest starts_piece = [this](std::string_view line) {
    return OpensNextCall(line) && !IsDateLine(line);
  };
  FoundLine found;
  if (index > 0) {
    const uint64_t from = static_cast<uint64_t>(index) * piece_bytes;
    if (!FindLineAfter(input, from, from + piece_bytes, starts_piece, &found)) return;
    piece->start = found.start;
  }
  piece->empty = false;
  for (int next = index + 1; next < share->pieces; ++next) {
    const uint64_t from = static_cast<uint64_t>(next) * piece_bytes;
    if (FindLineAfter(input, from, from + piece_bytes, starts_piece, &found)) {
      piece->stop = found.end;
      break;
    }
  }
  // Lines before a node's first date line go with the node before it; node 1's have no date.
  piece->begins = node == 1 ? PieceStart::kKnown : PieceStart::kCarried;
  if (index > 0) {
    const LineTest date_line = [this](std::string_view line) { return IsDateLine(line); };
    switch (FindLineBefore(input, piece->start, kDateReach, date_line, &found)) {
      case LineBefore::kFound:
        piece->begins = PieceStart::kKnown;
        TakeDateLine(found.text, &piece->start_date);
        break;
      case LineBefore::kNone: break;
      case LineBefore::kUnknown: piece->begins = PieceStart::kUnknown; return;
    }
  }
  piece->date = piece->start_date;
  // The last piece reads to the log's end, unless the log has grown by more than a piece
  // since the pieces were planned: then it is read in turn, straight into the copy.
  const uint64_t limit = piece->stop ? piece->stop : share->planned_size + 2 * piece_bytes;
  ReadRange range(input, piece->start, limit);
  tools->Start(&range, piece);
  LineReader& reader = tools->reader;
  TextWriter& chat = tools->chat;
  // Off a terminal the display draws only that a line was read: a piece tells it nothing
  // as it reads, and that once at its turn.
  const NodeSinks sinks = {context->settings, &piece->tallies, &chat,   &piece->run_log,
                           nullptr,           nullptr,         nullptr, &piece->download_counts};
  LeadingLines* leading = piece->begins == PieceStart::kCarried ? &piece->leading : nullptr;
  const bool stopped = ReadLog(node, &reader, &piece->trimmed, &piece->date, leading, sinks,
                               piece->stop ? piece->stop - piece->start : 0);
  piece->line_read = reader.Position() > 0;
  piece->clean =
      !reader.failed() && !reader.altered() && (piece->stop ? stopped : !range.ended_at_limit);
  std::string err;
  chat.Finish(false, &err);  // an AppendFile takes every write
}

// A piece to read into: one used before where there is one, waiting while as many are
// out as may be (the copies' writers give them back).
std::unique_ptr<PieceResult> Pass::TakePiece() {
  std::unique_lock<std::mutex> lock(spare_mutex);
  spare_given.wait(lock, [this] { return pieces_out < most_pieces; });
  ++pieces_out;
  if (spare.empty()) return std::make_unique<PieceResult>(piece_bytes);
  std::unique_ptr<PieceResult> piece = std::move(spare.back());
  spare.pop_back();
  return piece;
}

void Pass::GivePiece(std::unique_ptr<PieceResult> piece) {
  {
    std::lock_guard<std::mutex> hold(spare_mutex);
    spare.push_back(std::move(piece));
    --pieces_out;
  }
  spare_given.notify_one();
}

void Pass::CommitPiece(size_t unit) {
  const PieceUnit at = units[unit];
  NodeShare& share = *shares[static_cast<size_t>(at.node)];
  std::unique_ptr<PieceResult> piece = std::move(results[unit]);
  if (at.index == 0) {
    for (const HeldWarning& held : share.held_warnings)
      console.push_back({ConsoleEntry::kWarning, 0, 0, held});
    if (!share.opened) {
      share.finished = true;
    } else {
      console.push_back({ConsoleEntry::kNodeStarted, at.node, share.work.opened.size, {}});
      OutputFile* output = share.work.output ? share.work.output.get() : &share.discard;
      share.trimmed = std::make_unique<TextWriter>(output, kPieceWriterBlock);
      share.writer = std::make_unique<TaskThread>();
    }
  }
  const bool last = at.index == share.pieces - 1;
  if (!share.finished && !piece->empty) {
    const bool dated_right =
        piece->begins == PieceStart::kCarried ||
        (piece->begins == PieceStart::kKnown && SameDateState(piece->start_date, date));
    if (piece->clean && !piece->leading.handed_over && dated_right) {
      ApplyPiece(at.node, *piece);
      if (piece->Wrote()) {
        // The writer appends the piece's lines to the copy and hands the piece back.
        PieceResult* written = piece.release();
        share.writer->Add([this, &share, written] {
          share.trimmed->Item(written->trimmed_overflow);
          share.trimmed->Item(written->trimmed.Buffered());
          GivePiece(std::unique_ptr<PieceResult>(written));
        });
      }
    } else {
      ReadInTurn(at.node, piece->start, piece->stop, &share);
    }
  }
  if (piece) GivePiece(std::move(piece));
  if (last) {
    if (share.finished) {
      // Read to its end in turn, or never opened: no worker reads the log any more, so
      // it is closed and its lock given up.
      share.work = NodeWork();
    } else {
      share.finished = true;
      share.writer->Add([this, &share] {
        PutInPlace(&share, nullptr);
        share.work = NodeWork();
      });
      console.push_back({ConsoleEntry::kPutInPlace, at.node, 0, {}});
    }
  }
  ShowConsole(false);
}

// Syncs the copy and puts it in place (on the node's writer, or on the pass's own thread
// after reading the log's last part in turn, with `reader`), its warnings kept for the
// console.
void Pass::PutInPlace(NodeShare* share, LineReader* reader) {
  NodeSinks sinks = RunSinks();
  sinks.warnings = &share->finish_sink;
  sinks.syncs = &share->syncs;
  FinishNode(&share->work, reader, share->trimmed.get(), sinks);
  share->trimmed.reset();
  share->put_in_place = true;
}

// Tells the console what waits for it, up to a copy not yet put in place (with `wait`,
// waits for each).
void Pass::ShowConsole(bool wait) {
  while (!console.empty()) {
    ConsoleEntry& entry = console.front();
    switch (entry.kind) {
      case ConsoleEntry::kWarning: warnings->Give(entry.warning); break;
      case ConsoleEntry::kNodeStarted:
        context->progress->NodeStarted(entry.node, entry.bytes);
        break;
      case ConsoleEntry::kLineRead: context->progress->PassLineRead(); break;
      case ConsoleEntry::kPutInPlace: {
        NodeShare& share = *shares[static_cast<size_t>(entry.node)];
        if (!share.put_in_place) {
          if (!wait) return;
          share.writer->Drain();
        }
        for (const HeldWarning& held : share.finish_warnings) warnings->Give(held);
        share.writer.reset();  // its work is done: the thread ends
        break;
      }
    }
    console.pop_front();
  }
}

// Adds what a worker made of a piece, but its copy's lines, as reading it in turn would.
void Pass::ApplyPiece(int node, const PieceResult& piece) {
  context->run_log->writer.Item(piece.run_log_overflow);
  context->run_log->writer.Item(piece.run_log.writer.Buffered());
  context->chat_report->Item(piece.chat);
  if (piece.line_read) queued_progress.PassLineRead();
  // Every tally only grows, so the piece's sums added at once give what its calls would;
  // the byte counts, added in floating point, are added one by one in order.
  NodeTally& to = context->tallies->nodes[static_cast<size_t>(node)];
  const NodeTally& from = piece.tallies.nodes[static_cast<size_t>(node)];
  AddSaturating(&to.minutes, from.minutes);
  AddSaturating(&to.calls, from.calls);
  AddSaturating(&to.downloads, from.downloads);
  for (double count : piece.download_counts) AddDownloadCount(count, &to);
  Tallies* tallies = context->tallies;
  for (size_t i = 0; i < tallies->type15.size(); ++i) {
    AddSaturating(&tallies->type15[i].minutes, piece.tallies.type15[i].minutes);
    AddSaturating(&tallies->type15[i].hits, piece.tallies.type15[i].hits);
  }
  for (size_t i = 0; i < tallies->type7.size(); ++i) {
    AddSaturating(&tallies->type7[i].minutes, piece.tallies.type7[i].minutes);
    AddSaturating(&tallies->type7[i].hits, piece.tallies.type7[i].hits);
  }
  if (piece.date.set) date = piece.date;
}

// Reads the log from `start` on this thread, with the date the pieces before left, up to
// the next piece's first line (`stop`) or, when the bytes on the way are not plain, to the
// log's end, where the node is finished.
void Pass::ReadInTurn(int node, uint64_t start, uint64_t stop, NodeShare* share) {
  // What the writer has been given comes first in the copy.
  share->writer->Drain();
  ReadRange range(share->work.input.get(), start, ReadRange::kToEnd);
  LineReader reader(&range, kBlockSize);
  reader.MarkPairs(&CallKeywords().classes());
  NodeSinks sinks = RunSinks();
  sinks.progress = &queued_progress;
  if (ReadLog(node, &reader, share->trimmed.get(), &date, nullptr, sinks,
              stop ? stop - start : 0)) {
    share->trimmed->Flush(nullptr);  // before the writer appends the next piece
    return;
  }
  PutInPlace(share, &reader);
  share->finished = true;
  console.push_back({ConsoleEntry::kPutInPlace, share->node, 0, {}});
}

void Pass::PassPiecesOnWorkers(int workers) {
  if (context->piece_bytes > 0) piece_bytes = context->piece_bytes;
  PlanPieces();
  workers = std::min(workers, static_cast<int>(units.size()));
  // Workers take pieces at most `ahead` past the last one committed. Pieces out: those
  // being read (fewer than the workers besides the next to commit), those read and
  // waiting for their turn (fewer than `ahead`), and those waiting for their writer. With
  // room for more than the first two, the next to commit always gets one: the writers
  // give theirs back whatever the pass does. The pieces the memory allows go to reading
  // ahead: a piece that takes long (its thread held off by the others, more so on few
  // processors) then keeps the other workers waiting for its turn far less often.
  const int ahead = std::max(workers + 2, kMostPiecesOut - workers - 2);
  most_pieces = static_cast<size_t>(ahead + workers + 2);
  tools.resize(static_cast<size_t>(std::max(workers, 1)));
  RunNodePool(
      static_cast<int>(units.size()), workers, ahead,
      [this](int unit, int worker) { WorkOnPiece(static_cast<size_t>(unit - 1), worker); },
      [this](int unit) { CommitPiece(static_cast<size_t>(unit - 1)); });
  ShowConsole(true);
  for (const std::unique_ptr<NodeShare>& share : shares)
    if (share) syncs.Add(share->syncs);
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
  // The pass stays in the starting directory: a change into the log directory would
  // change nothing a DOS name names, and a host path is never glued to a DOS name.
  if (context->workers > 1 && pass.NodesAreApart()) {
    pass.PassPiecesOnWorkers(context->workers);
  } else {
    pass.PassNodesInTurn();
  }
  // Each directory's entries reach the disk once, after its last rename.
  SyncDirectories(pass.fs->host(), pass.syncs, pass.warnings);
}

// The pass that reads the node logs in pieces side by side on worker threads and commits
// what each piece gives in order, so that every file ends as reading the logs in turn
// makes it.
#include "analysis/pieces_on_workers.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "analysis/call_parser.h"
#include "analysis/console_order.h"
#include "analysis/log_piece.h"
#include "analysis/log_pieces.h"
#include "analysis/log_range.h"
#include "analysis/node_pool.h"
#include "analysis/task_thread.h"

namespace {

// The size of the pieces in Debug mode, at most: each call's lines in detail are held
// for the run log, about three times the bytes of the piece's lines, and smaller pieces
// keep what the pieces out hold near what they hold in the other modes.
constexpr uint64_t kDebugPieceBytes = 128 << 10;
// How far back a piece looks for the date line it starts under.
constexpr uint64_t kDateReach = 1 << 20;

// Where a piece of a node's log starts: found once, by the first worker to need it, and
// then the same for the piece that starts there and the one that ends there.
struct LogCut {
  std::once_flag finding;
  bool found = false;  // false: no line in the piece's share of the log starts a piece
  FoundLine line;
};

// A node whose pieces workers read: opened, in node order, by the first worker to need
// it; committed on the pass's own thread piece by piece; its copy written and put in place
// on a writer thread.
struct NodeInProgress {
  int node = 0;
  int pieces = 1;
  uint64_t planned_size = 0;  // the log's size when its pieces were planned
  std::once_flag opening;
  bool opened = false;
  std::vector<HeldWarning> held_warnings;  // given at the node's turn
  Warnings warnings{&held_warnings};
  NodeFiles files;
  std::unique_ptr<LogRange> measured;  // the log up to the size measured under its lock
  std::unique_ptr<LogCut[]> cuts;      // by piece; piece 0 starts at the log's start
  // Known to the pass's own thread, and to the writer once handed to it:
  bool finished = false;                // no more is written to its copy
  std::unique_ptr<TextWriter> trimmed;  // the copy, written piece by piece
  DiscardFile discard;
  CopyPutInPlace put;
  Warnings put_warnings{&put.warnings};
  DirectorySyncs syncs;
};

// A piece of the work: a node and the index of its piece.
struct PieceUnit {
  int node = 0;
  int index = 0;
};

class PiecesOnWorkers {
 public:
  PiecesOnWorkers(PassRun* run, int workers);
  void Run();

 private:
  void PlanPieces();
  void OpenInOrder(int node);
  void OpenNode(NodeInProgress* node);
  const FoundLine* CutAt(NodeInProgress* node, int index);
  bool StartsPiece(std::string_view line) const;
  void WorkOnPiece(size_t unit, int worker);
  void ReadPiece(NodeInProgress* node, int index, PieceReader* tools, PieceResult* piece);
  void CommitPiece(size_t unit);
  void ApplyPiece(int node, const PieceResult& piece);
  void ReadInTurn(NodeInProgress* node, uint64_t start, uint64_t stop);
  void HandPieceOver(NodeInProgress* node, PieceResult* piece, bool keep);
  void PutInPlace(NodeInProgress* node, LineReader* reader);
  void CloseNode(NodeInProgress* node);
  TaskThread* WriterOf(const NodeInProgress& node) const;
  std::unique_ptr<PieceResult> TakePiece();
  void GivePiece(std::unique_ptr<PieceResult> piece);

  PassRun* run_;
  PassContext* context_;
  int workers_;
  uint64_t piece_bytes_ = kPieceBytes;
  size_t run_log_bytes_ = 0;                            // a piece's room for run-log lines
  std::vector<std::unique_ptr<NodeInProgress>> nodes_;  // by node
  std::vector<PieceUnit> units_;                        // in the order they are committed
  std::vector<std::unique_ptr<PieceResult>> results_;   // by unit, while a worker has them
  std::vector<std::unique_ptr<PieceReader>> readers_;   // by worker, each made by its own
  // The pass's own reader, for the parts read in turn: it grows for a long line, and
  // gives that memory back as it starts on the next part.
  std::unique_ptr<LineReader> in_turn_reader_;
  std::mutex spare_mutex_;
  std::condition_variable spare_given_;
  std::vector<std::unique_ptr<PieceResult>> spare_;  // committed, to be used again
  size_t pieces_out_ = 0;                            // pieces not in `spare_`
  size_t most_pieces_ = 0;  // pieces out at once, at most: workers wait for one beyond
  ConsoleOrder console_;
  QueuedProgress queued_progress_{&console_};
  // Last: they end, running what is left, before what their tasks use. Node k's copy is
  // written by writer (k - 1) % count, so each node's tasks run in order.
  std::vector<std::unique_ptr<TaskThread>> writers_;
};

PiecesOnWorkers::PiecesOnWorkers(PassRun* run, int workers)
    : run_(run), context_(run->context), workers_(workers) {
  if (context_->piece_bytes > 0) piece_bytes_ = context_->piece_bytes;
  const RunLogMode mode = context_->settings->run_log_mode;
  if (mode == RunLogMode::kDebug) piece_bytes_ = std::min(piece_bytes_, kDebugPieceBytes);
  run_log_bytes_ = PieceRunLogBytes(piece_bytes_, mode);
}

// Cuts each node's log, by its size now, into pieces of about the piece size. The cuts
// are only where to look: the log is read up to its size measured under its lock.
void PiecesOnWorkers::PlanPieces() {
  FileSystem* fs = context_->platform->files;
  nodes_.resize(static_cast<size_t>(context_->plan->node_count) + 1);
  for (int number = 1; number <= context_->plan->node_count; ++number) {
    auto node = std::make_unique<NodeInProgress>();
    node->node = number;
    FileInfo info;
    std::string err;
    if (fs->Stat(NodeLogName(*context_->plan, number), &info, &err) && info.is_regular)
      node->planned_size = info.size;
    if (node->planned_size > 0)
      node->pieces = static_cast<int>(
          std::min<uint64_t>(1 << 20, (node->planned_size + piece_bytes_ - 1) / piece_bytes_));
    // The cuts are found at CRs, and an EleBBS log may end lines at a LF alone: its log is
    // read whole (in turn, when it is larger than a piece may be).
    if (context_->settings->dialect != LogDialect::kRa && node->pieces > 1) node->pieces = 1;
    node->cuts = std::make_unique<LogCut[]>(static_cast<size_t>(node->pieces));
    for (int index = 0; index < node->pieces; ++index) units_.push_back({number, index});
    nodes_[static_cast<size_t>(number)] = std::move(node);
  }
  results_.resize(units_.size());
}

// Opens the nodes up to `node` that are not open yet, in node order: two runs that share
// logs take their locks in the same order, so neither waits for a lock the other holds
// while it waits for one of its own.
void PiecesOnWorkers::OpenInOrder(int node) {
  for (int number = 1; number <= node; ++number) {
    NodeInProgress& at = *nodes_[static_cast<size_t>(number)];
    std::call_once(at.opening, [this, &at] { OpenNode(&at); });
  }
}

void PiecesOnWorkers::OpenNode(NodeInProgress* node) {
  node->opened = OpenNodeFiles(run_->files, node->node, &node->warnings, &node->files);
  if (node->opened) SetUpHandOver(run_->files, &node->files);
  if (node->opened)
    node->measured =
        std::make_unique<LogRange>(node->files.input.get(), 0, node->files.opened.size);
}

bool PiecesOnWorkers::StartsPiece(std::string_view line) const {
  return OpensNextCall(line) && !run_->dates.IsDateLine(line);
}

// The line piece `index` (> 0) starts at, found in its share of the log; null when there
// is none (the piece is empty) or the bytes there are not plain.
const FoundLine* PiecesOnWorkers::CutAt(NodeInProgress* node, int index) {
  LogCut& cut = node->cuts[static_cast<size_t>(index)];
  std::call_once(cut.finding, [&] {
    const uint64_t from = static_cast<uint64_t>(index) * piece_bytes_;
    cut.found = FindLineAfter(
        node->measured.get(), from, from + piece_bytes_,
        [this](std::string_view line) { return StartsPiece(line); }, &cut.line);
  });
  return cut.found ? &cut.line : nullptr;
}

void PiecesOnWorkers::WorkOnPiece(size_t unit, int worker) {
  const PieceUnit& at = units_[unit];
  NodeInProgress& node = *nodes_[static_cast<size_t>(at.node)];
  OpenInOrder(at.node);
  std::unique_ptr<PieceResult> piece = TakePiece();
  piece->Clear(*context_->settings, context_->plan->node_count);
  std::unique_ptr<PieceReader>& mine = readers_[static_cast<size_t>(worker)];
  if (!mine) mine = std::make_unique<PieceReader>();
  if (node.opened) ReadPiece(&node, at.index, mine.get(), piece.get());
  results_[unit] = std::move(piece);
}

// Finds where piece `index` of the node starts and ends and what date it starts under,
// and reads it, unless that date is not known from the bytes near it.
void PiecesOnWorkers::ReadPiece(NodeInProgress* node, int index, PieceReader* tools,
                                PieceResult* piece) {
  if (index > 0) {
    const FoundLine* own = CutAt(node, index);
    if (!own) return;
    piece->start = own->start;
  }
  piece->empty = false;
  for (int next = index + 1; next < node->pieces; ++next) {
    if (const FoundLine* cut = CutAt(node, next)) {
      piece->stop = cut->end;
      break;
    }
  }
  const uint64_t end = piece->stop ? piece->stop : node->files.opened.size;
  // A log that grew by more than a piece since the pieces were planned is read from its
  // last piece on in turn, straight into the copy: a piece holds what it gives in memory.
  if (end - std::min(end, piece->start) > 2 * piece_bytes_) {
    piece->begins = PieceStart::kUnknown;
    return;
  }
  // Lines before a node's first date line go with the node before it; node 1's have no date.
  piece->begins = node->node == 1 ? PieceStart::kKnown : PieceStart::kCarried;
  if (index > 0) {
    FoundLine found;
    const LineTest date_line = [this](std::string_view line) {
      return run_->dates.IsDateLine(line);
    };
    switch (FindLineBefore(node->measured.get(), piece->start, kDateReach, date_line, &found)) {
      case LineBefore::kFound:
        piece->begins = PieceStart::kKnown;
        run_->dates.TakeDateLine(found.text, &piece->start_date);
        break;
      case LineBefore::kNone: break;
      case LineBefore::kUnknown: piece->begins = PieceStart::kUnknown; return;
    }
  }
  piece->date = piece->start_date;
  piece->seen_date = piece->start_date;
  LogRange range(node->files.input.get(), piece->start, end);
  LineReader& reader = tools->reader;
  reader.Restart(&range);
  // A piece tells the display nothing as it reads, and at its turn that lines were read:
  // off a terminal, all it draws; on one, how many, when the display is drawn.
  NodeOutputs outputs;
  if (context_->count_lines) outputs.progress = &piece->lines;
  outputs.tallies = &piece->tallies;
  outputs.chat_report = &piece->chat;
  outputs.run_log = &piece->run_log;
  outputs.download_counts = &piece->download_counts;
  outputs.seen_date = &piece->seen_date;
  LeadingLines* leading = piece->begins == PieceStart::kCarried ? &piece->leading : nullptr;
  // Its lines before the window wait in a temporary of its own, for its turn.
  const ArchiveHandOver& node_part = node->files.hand_over;
  if (node_part.archive) {
    const bool dated = index > 0 && piece->begins == PieceStart::kKnown;
    StartPieceHandOver(node_part, dated ? &piece->start_date : nullptr, &piece->hand_over);
    outputs.archive_part = &piece->hand_over;
  }
  const bool stopped =
      ReadLogLines(run_->reading, node->node, &reader, &piece->trimmed, &piece->date, leading,
                   outputs, piece->stop ? piece->stop - piece->start : 0, &piece->form);
  if (node_part.archive) EndPieceHandOver(&piece->hand_over);
  piece->line_read = reader.Position() > 0;
  // A line longer than the reader's block fails it: the pass's reader reads it at its turn.
  piece->clean =
      !reader.failed() && !reader.altered() && (piece->stop ? stopped : true) && piece->Held();
}

// A piece to read into: one used before where there is one, waiting while as many are
// out as may be (the copies' writers give them back).
std::unique_ptr<PieceResult> PiecesOnWorkers::TakePiece() {
  std::unique_lock<std::mutex> lock(spare_mutex_);
  spare_given_.wait(lock, [this] { return pieces_out_ < most_pieces_; });
  ++pieces_out_;
  if (spare_.empty()) return std::make_unique<PieceResult>(piece_bytes_, run_log_bytes_);
  std::unique_ptr<PieceResult> piece = std::move(spare_.back());
  spare_.pop_back();
  return piece;
}

void PiecesOnWorkers::GivePiece(std::unique_ptr<PieceResult> piece) {
  {
    std::lock_guard<std::mutex> hold(spare_mutex_);
    spare_.push_back(std::move(piece));
    --pieces_out_;
  }
  spare_given_.notify_one();
}

TaskThread* PiecesOnWorkers::WriterOf(const NodeInProgress& node) const {
  return writers_[static_cast<size_t>(node.node - 1) % writers_.size()].get();
}

void PiecesOnWorkers::CommitPiece(size_t unit) {
  const PieceUnit at = units_[unit];
  NodeInProgress& node = *nodes_[static_cast<size_t>(at.node)];
  TaskThread* writer = WriterOf(node);
  std::unique_ptr<PieceResult> piece = std::move(results_[unit]);
  if (at.index == 0) {
    for (const HeldWarning& held : node.held_warnings) console_.Warning(held);
    if (!node.opened) {
      node.finished = true;
    } else {
      console_.NodeStarted(at.node, node.files.opened.size);
      node.files.start_date = run_->date;
      DayTallies& days = context_->tallies->days;
      if (days.on) days.read_whole[static_cast<size_t>(at.node)] = 1;
      OutputFile* output = node.files.output ? node.files.output.get() : &node.discard;
      node.trimmed = std::make_unique<TextWriter>(output, kPieceWriterBlock);
      node.put.writer = writer;
    }
  }
  const bool last = at.index == node.pieces - 1;
  if (!node.finished && !piece->empty) {
    const bool dated_right =
        piece->begins == PieceStart::kCarried ||
        (piece->begins == PieceStart::kKnown && SameLogDate(piece->start_date, run_->date));
    if (piece->clean && !piece->leading.handed_over && dated_right) {
      // Its lines before the log's first date line took the date the node before ended with.
      const double days_back = static_cast<double>(context_->settings->number_of_days) - 1;
      const bool leading_in_window =
          piece->begins == PieceStart::kCarried && piece->form.leading_lines &&
          !(run_->date.day_number + days_back < run_->dates.today_number);
      if (leading_in_window) node.files.form.window_met = true;
      // Such lines are not archived; were there old lines after them, the log is left whole.
      HandPieceOver(&node, piece.get(), !leading_in_window);
      ApplyPiece(at.node, *piece);
      node.files.form.Add(piece->form);
      if (piece->Wrote()) {
        // The writer appends the piece's lines to the copy and hands the piece back.
        PieceResult* written = piece.release();
        writer->Add([this, &node, written] {
          node.trimmed->Item(written->trimmed.Buffered());
          GivePiece(std::unique_ptr<PieceResult>(written));
        });
      }
    } else {
      HandPieceOver(&node, piece.get(), false);
      ReadInTurn(&node, piece->start, piece->stop);
    }
  }
  if (piece && piece->hand_over.archive) HandPieceOver(&node, piece.get(), false);
  if (piece) GivePiece(std::move(piece));
  if (last) {
    if (node.finished) {
      // Read to its end in turn, or never opened: no worker reads the log any more, so
      // it is closed and its lock given up.
      CloseNode(&node);
    } else {
      node.finished = true;
      writer->Add([this, &node] {
        PutInPlace(&node, nullptr);
        CloseNode(&node);
      });
      console_.PutInPlace(&node.put);
    }
  }
  console_.Show(false, context_->progress, context_->warnings);
}

// Gives the node a piece's archived lines at its turn (or only removes them, when they are
// not kept or the piece is read again in turn), on the node's writer, in order with the
// copy's lines.
void PiecesOnWorkers::HandPieceOver(NodeInProgress* node, PieceResult* piece, bool keep) {
  if (!piece->hand_over.archive) return;
  auto part = std::make_shared<ArchiveHandOver>(std::move(piece->hand_over));
  piece->hand_over = ArchiveHandOver();
  WriterOf(*node)->Add([node, part, keep] {
    if (keep)
      MergeHandOver(&node->files.hand_over, part.get(), &node->put_warnings);
    else
      DropHandOver(part.get(), &node->put_warnings);
  });
}

// Syncs the copy and puts it in place (on the node's writer, or on the pass's own thread
// after reading the log's last part in turn, with `reader`), its warnings kept for the
// console.
void PiecesOnWorkers::PutInPlace(NodeInProgress* node, LineReader* reader) {
  FinishNodeFiles(run_->files, &node->files, reader, node->trimmed.get(), &node->put_warnings,
                  &node->syncs);
  node->trimmed.reset();
  node->put.done = true;
}

// Closes the node's log and gives up its lock. The last node's goes to the run's closer,
// when there is one, as the pass waits for nothing else at its end; the others are closed
// by their writers side by side while the pass goes on.
void PiecesOnWorkers::CloseNode(NodeInProgress* node) {
  if (!context_->closer || node->node != context_->plan->node_count) {
    node->files = NodeFiles();
    return;
  }
  auto held = std::make_shared<NodeFiles>(std::move(node->files));
  node->files = NodeFiles();
  context_->closer->Add([held] { *held = NodeFiles(); });
}

// Adds what a worker made of a piece, but its copy's lines, as reading it in turn would.
void PiecesOnWorkers::ApplyPiece(int node, const PieceResult& piece) {
  context_->run_log->writer.Item(piece.run_log.writer.Buffered());
  context_->chat_report->Item(piece.chat.Buffered());
  if (piece.line_read) queued_progress_.LinesCommitted(piece.lines.lines);
  // Every tally only grows, so the piece's sums added at once give what its calls would;
  // the byte counts, added in floating point, are added one by one in order.
  NodeTally& to = context_->tallies->nodes[static_cast<size_t>(node)];
  const NodeTally& from = piece.tallies.nodes[static_cast<size_t>(node)];
  AddSaturating(&to.minutes, from.minutes);
  AddSaturating(&to.calls, from.calls);
  AddSaturating(&to.downloads, from.downloads);
  AddSaturating(&to.chat_requests, from.chat_requests);
  AddSaturating(&to.unsized_downloads, from.unsized_downloads);
  for (double count : piece.download_counts) AddDownloadCount(count, &to);
  Tallies* tallies = context_->tallies;
  for (size_t i = 0; i < tallies->type15.size(); ++i) {
    AddSaturating(&tallies->type15[i].minutes, piece.tallies.type15[i].minutes);
    AddSaturating(&tallies->type15[i].hits, piece.tallies.type15[i].hits);
  }
  for (size_t i = 0; i < tallies->type7.size(); ++i) {
    AddSaturating(&tallies->type7[i].minutes, piece.tallies.type7[i].minutes);
    AddSaturating(&tallies->type7[i].hits, piece.tallies.type7[i].hits);
  }
  if (tallies->days.on) AddDayTallies(piece.tallies.days, &tallies->days);
  AddDayTallies(piece.tallies.before_window, &tallies->before_window);
  if (piece.date.set) run_->date = piece.date;
  if (piece.seen_date.set) run_->seen_date = piece.seen_date;
}

// Reads the log from `start` on this thread, with the date the pieces before left, up to
// the next piece's first line (`stop`) or, when the bytes on the way are not plain, to the
// log's measured end, where the node is finished.
void PiecesOnWorkers::ReadInTurn(NodeInProgress* node, uint64_t start, uint64_t stop) {
  // What the writer has been given comes first in the copy.
  WriterOf(*node)->Drain();
  LogRange range(node->files.input.get(), start, node->files.opened.size);
  if (!in_turn_reader_) {
    in_turn_reader_ = std::make_unique<LineReader>(nullptr, kInTurnBlockBytes);
    in_turn_reader_->MarkPairs(&CallKeywordsOf(context_->settings->dialect).classes());
  }
  LineReader& reader = *in_turn_reader_;
  reader.Restart(&range);
  NodeOutputs outputs = run_->RunOutputs();
  outputs.progress = &queued_progress_;
  if (node->files.hand_over.archive) outputs.archive_part = &node->files.hand_over;
  LogForm form;
  const bool stopped = ReadLogLines(run_->reading, node->node, &reader, node->trimmed.get(),
                                    &run_->date, nullptr, outputs, stop ? stop - start : 0, &form);
  node->files.form.Add(form);
  DayTallies& days = context_->tallies->days;
  if (days.on && reader.failed()) days.read_whole[static_cast<size_t>(node->node)] = 0;
  if (stopped) {
    node->trimmed->Flush(nullptr);  // before the writer appends the next piece
    return;
  }
  PutInPlace(node, &reader);
  node->finished = true;
  console_.PutInPlace(&node->put);
}

void PiecesOnWorkers::Run() {
  PlanPieces();
  const int workers = std::min(workers_, static_cast<int>(units_.size()));
  // Workers take pieces at most `ahead` past the last one committed. Pieces out: those
  // being read (fewer than the workers besides the next to commit), those read and
  // waiting for their turn (fewer than `ahead`), and those waiting for their writer. With
  // room for more than the first two, the next to commit always gets one: the writers
  // give theirs back whatever the pass does. The pieces the memory allows go to reading
  // ahead: a piece that takes long (its thread held off by the others, more so on few
  // processors) then keeps the other workers waiting for its turn far less often.
  // The pieces out are as many as the memory holds beside the workers' readers, up to
  // kMostPiecesOut, and never so few that the workers cannot read ahead.
  const size_t readers_bytes = static_cast<size_t>(workers) * kPieceReaderBytes;
  const size_t fit = (kPiecesMemory - std::min(kPiecesMemory, readers_bytes)) /
                     PieceResult::HeldBytes(piece_bytes_, run_log_bytes_);
  const int room = static_cast<int>(std::min<size_t>(fit, kMostPiecesOut));
  const int ahead = std::max(workers + 2, room - workers - 2);
  most_pieces_ = static_cast<size_t>(ahead + workers + 2);
  readers_.resize(static_cast<size_t>(std::max(workers, 1)));
  const int writers = std::max(1, std::min(workers, context_->plan->node_count));
  for (int i = 0; i < writers; ++i) writers_.push_back(std::make_unique<TaskThread>());
  RunNodePool(
      static_cast<int>(units_.size()), workers, ahead,
      [this](int unit, int worker) { WorkOnPiece(static_cast<size_t>(unit - 1), worker); },
      [this](int unit) { CommitPiece(static_cast<size_t>(unit - 1)); });
  console_.Show(true, context_->progress, context_->warnings);
  for (const std::unique_ptr<NodeInProgress>& node : nodes_)
    if (node) run_->syncs.Add(node->syncs);
}

}  // namespace

void PassPiecesOnWorkers(PassRun* run, int workers) {
  PiecesOnWorkers pass(run, workers);
  pass.Run();
}

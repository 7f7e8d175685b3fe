// A piece of a node log read by a worker: what it made of the piece, held until its turn.
#include "analysis/log_piece.h"

#include <memory>

#include "analysis/call_parser.h"

size_t PieceRunLogBytes(size_t piece_bytes, RunLogMode mode) {
  return (mode == RunLogMode::kDebug ? 3 * piece_bytes : piece_bytes / 4) + kPieceWriterBlock;
}

// The copy's lines are at most the piece's, and an eighth more for CR LF where the log
// has a lone CR; each buffer has a block to spare for the line that crosses its end.
PieceResult::PieceResult(size_t piece_bytes, size_t run_log_bytes)
    : trimmed(&full, piece_bytes + piece_bytes / 8 + kPieceWriterBlock),
      chat(&full, kPieceWriterBlock),
      run_log(std::make_unique<HoldFull>(), "", run_log_bytes) {}

size_t PieceResult::HeldBytes(size_t piece_bytes, size_t run_log_bytes) {
  return piece_bytes + piece_bytes / 8 + 2 * kPieceWriterBlock + run_log_bytes;
}

void PieceResult::Clear(const Settings& settings, int node_count) {
  empty = true;
  start = stop = 0;
  begins = PieceStart::kUnknown;
  start_date = date = seen_date = LogDate();
  clean = false;
  leading = LeadingLines();
  form = LogForm();
  line_read = false;
  lines.lines = 0;
  CreateTallies(settings, node_count, &tallies);
  download_counts.clear();
  hand_over = ArchiveHandOver();
  trimmed.Restart();
  chat.Restart();
  run_log.writer.Restart();
}

PieceReader::PieceReader() : reader(nullptr, kPieceReadBlock) {
  reader.MarkPairs(&CallKeywords().classes());
  reader.KeepToBlock();
}

// A piece of a node log read by a worker: what it made of the piece, held until its turn.
#include "analysis/log_piece.h"

#include <memory>

#include "analysis/call_parser.h"

PieceResult::PieceResult(size_t piece_bytes)
    : trimmed(&overflow_file, piece_bytes + piece_bytes / 8 + kPieceWriterBlock),
      run_log(std::make_unique<StringOutput>(&run_log_overflow), "", piece_bytes / 4) {}

void PieceResult::Clear(const Settings& settings, int node_count) {
  empty = true;
  start = stop = 0;
  begins = PieceStart::kUnknown;
  start_date = date = LogDate();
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

PieceReader::PieceReader() : reader(nullptr, kPieceReadBlock), chat(&chat_file, kPieceWriterBlock) {
  reader.MarkPairs(&CallKeywords().classes());
}

void PieceReader::Start(InputFile* input, PieceResult* piece) {
  reader.Restart(input);
  chat_file.bytes = &piece->chat;
  chat.Restart();
}

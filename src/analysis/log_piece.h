// A piece of a node log read by a worker: what it made of the piece, held until its turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/log_dates.h"
#include "analysis/log_reading.h"
#include "analysis/tallies.h"
#include "common/text_file.h"
#include "run/run_log.h"
#include "run/settings.h"

// Output kept in memory until its turn, appended to a string of its owner's.
struct StringOutput : OutputFile {
  explicit StringOutput(std::string* to) : bytes(to) {}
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

// What a worker made of a piece of a node log. A piece runs from a line that opens a call
// (every reading of the log meets such a line outside a call) to the next piece's first
// line, which it reads but leaves. Used again for a later piece once committed, so its
// memory is taken once.
struct PieceResult {
  explicit PieceResult(size_t piece_bytes);
  // Ready for another piece, its texts' memory kept.
  void Clear(const Settings& settings, int node_count);
  // Whether the piece gave lines for the copy.
  bool Wrote() const { return !trimmed_overflow.empty() || !trimmed.Buffered().empty(); }

  bool empty = true;  // no line in the piece's share of the log starts a piece
  uint64_t start = 0;
  uint64_t stop = 0;  // just after the next piece's first line; 0: the log's measured end
  PieceStart begins = PieceStart::kUnknown;
  LogDate start_date;  // kKnown: the date it was read with
  bool clean = false;  // a worker read it up to `stop` (or the end) without a NUL, byte 26
                       // or failure
  LeadingLines leading;
  LogDate date;            // the date the piece ends with
  bool line_read = false;  // the display is told a line was read (off a terminal, all it draws)
  Tallies tallies;         // this piece's own
  std::vector<double> download_counts;
  // The copy's lines: in the writer's buffer, which is large enough for a piece's unless
  // its lines are longer than the log's (CR-only line ends), and before them what overflowed.
  std::string trimmed_overflow;
  StringOutput overflow_file{&trimmed_overflow};
  TextWriter trimmed;
  std::string chat;  // the bytes the chat report gets from it
  // Its run-log lines, as its copy's: in the run log's buffer, large enough for a piece's
  // call lines, and before them what overflowed.
  std::string run_log_overflow;
  RunLog run_log;
};

// What a worker reads its pieces with, kept from one piece to the next: the buffers are
// made (and their pages touched) once per worker, not once per piece.
struct PieceReader {
  PieceReader();
  // Ready to read `input` into `piece`'s texts.
  void Start(InputFile* input, PieceResult* piece);
  LineReader reader;
  StringOutput chat_file{nullptr};
  TextWriter chat;
};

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

// Where a piece's texts go past their buffers: nowhere. A piece holds only what its
// buffers take, so its memory stays the same whatever its lines; a piece whose lines do
// not fit is read again at its turn.
struct HoldFull : OutputFile {
  bool Write(std::string_view, std::string* err) override {
    *err = "more than a piece holds";
    return false;
  }
  bool Sync(std::string*) override { return true; }
  bool Close(std::string*) override { return true; }
};

// Counts the lines a worker reads, for the display of what is committed.
struct LineCount : PassProgress {
  void NodeStarted(int, uint64_t) override {}
  void PassLineRead() override { ++lines; }
  void CallStarted() override {}
  void CallLineRead(bool) override { ++lines; }
  void DownloadCounted() override {}
  void LinesCommitted(int64_t more) override { lines += more; }
  int64_t lines = 0;
};

// How a piece's reading begins.
enum class PieceStart {
  kKnown,    // with the date of the last date line before it (or none, on node 1)
  kCarried,  // with the date the node before ends with: no date line comes before it
  kUnknown,  // not known from the bytes near it: read at its turn
};

// The buffers of a piece's chat lines, and what its others hold besides its size's share.
constexpr size_t kPieceWriterBlock = 64 << 10;
// The block a piece's lines are read in; its pieces are smaller. A line longer than it
// is not read by a worker: its piece is read at its turn.
constexpr size_t kPieceReadBlock = 256 << 10;
// A worker's reader: the block and the marks of its bytes (two bits a byte).
constexpr size_t kPieceReaderBytes = kPieceReadBlock + kPieceReadBlock / 4;
// The most that the pieces out at once and the workers' readers hold together: with the
// pass's own reader, the copies' writers and the rest of the program, a run's peak stays
// under 32 MiB.
constexpr size_t kPiecesMemory = 26 << 20;

// The bytes a piece's run-log lines may take: a line for each call, or in Debug mode
// each call's lines in detail, about three times the bytes they come from.
size_t PieceRunLogBytes(size_t piece_bytes, RunLogMode mode);

// What a worker made of a piece of a node log. A piece runs from a line that opens a call
// (every reading of the log meets such a line outside a call) to the next piece's first
// line, which it reads but leaves. Used again for a later piece once committed, so its
// memory is taken once.
struct PieceResult {
  PieceResult(size_t piece_bytes, size_t run_log_bytes);
  // The bytes a piece made so takes, at most.
  static size_t HeldBytes(size_t piece_bytes, size_t run_log_bytes);
  // Ready for another piece, its texts' memory kept.
  void Clear(const Settings& settings, int node_count);
  // Whether the piece gave lines for the copy.
  bool Wrote() const { return !trimmed.Buffered().empty(); }
  // Whether every line the piece gave is in its buffers.
  bool Held() const { return trimmed.ok() && run_log.writer.ok() && chat.ok(); }

  bool empty = true;  // no line in the piece's share of the log starts a piece
  uint64_t start = 0;
  uint64_t stop = 0;  // just after the next piece's first line; 0: the log's measured end
  PieceStart begins = PieceStart::kUnknown;
  LogDate start_date;  // kKnown: the date it was read with
  bool clean = false;  // a worker read it up to `stop` (or the end) without a NUL, byte 26,
                       // failure or line longer than its block, and it holds all it gave
  LeadingLines leading;
  LogForm form;            // what the piece's lines show of the log's form
  LogDate date;            // the date the piece ends with
  LogDate seen_date;       // the same, date lines inside calls too (for the history)
  bool line_read = false;  // the display is told a line was read (off a terminal, all it draws)
  LineCount lines;         // with a display drawn from what is committed: the lines read
  Tallies tallies;         // this piece's own
  std::vector<double> download_counts;
  // The copy's lines, its chat-report lines and its run-log lines, each in its writer's
  // buffer: large enough for a piece's unless the copy's lines are longer than the log's
  // (CR-only line ends) or it has many chat or short calls.
  // With an archive kept: the lines before the window it read (and those before the log's
  // first date line), in a temporary of its own until its turn.
  ArchiveHandOver hand_over;
  HoldFull full;
  TextWriter trimmed;
  TextWriter chat;
  RunLog run_log;
};

// What a worker reads its pieces with, kept from one piece to the next: the buffer is
// made (and its pages touched) once per worker, not once per piece, and never grows.
struct PieceReader {
  PieceReader();
  LineReader reader;
};

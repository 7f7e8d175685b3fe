// The console on standard output, with a screen shadow and rate-limited flushing.
#include "platform/terminal_console.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/real_platform.h"

namespace {

// A burst of drawing is written out at most this often.
const int64_t kFlushIntervalNs = 1000000000 / 30;
const size_t kBufferLimit = 1 << 16;

// A coarse clock is enough for the flush interval, and far cheaper to read.
int64_t MonotonicNs() {
  timespec now;
#if defined(CLOCK_MONOTONIC_COARSE)
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TerminalConsole* g_standard = nullptr;

void FlushStandardAtExit() {
  if (g_standard) g_standard->Flush();
}

}  // namespace

TerminalConsole::TerminalConsole(int out_fd, int err_fd, bool terminal, bool utf8)
    : out_fd_(out_fd),
      err_fd_(err_fd),
      terminal_(terminal),
      utf8_(utf8),
      stream_is_tty_(isatty(out_fd) == 1),
      err_is_tty_(isatty(err_fd) == 1) {
  ForgetScreen();
  last_flush_ns_ = MonotonicNs() - kFlushIntervalNs;
}

TerminalConsole::~TerminalConsole() {
  Flush();
  if (g_standard == this) g_standard = nullptr;
}

void TerminalConsole::ForgetScreen() {
  for (auto& row : shadow_) std::fill(std::begin(row), std::end(row), kUnknown);
  placed_ = false;
  real_row_ = real_column_ = 0;
  column_ = 1;
  new_line_pending_ = false;
  draw_start_ = draw_end_ = kNoDraw;
}

void TerminalConsole::Clear() {
  if (!terminal_) {
    new_line_pending_ = true;
    return;
  }
  buffer_ += "\x1b[H\x1b[2J";
  for (auto& row : shadow_) std::fill(std::begin(row), std::end(row), static_cast<int16_t>(' '));
  row_ = column_ = 1;
  real_row_ = real_column_ = 1;
  placed_ = true;
  MaybeFlush();
}

void TerminalConsole::MoveTo(int row, int column) {
  if (!terminal_) {
    new_line_pending_ = true;
    return;
  }
  row_ = std::clamp(row, 1, kConsoleRows);
  column_ = std::clamp(column, 1, kConsoleColumns);
  // Nothing is written yet: the cursor is placed only when a character must be drawn.
  placed_ = true;
}

void TerminalConsole::Print(std::string_view item) {
  if (new_line_pending_ && !item.empty()) {
    new_line_pending_ = false;
    if (column_ > 1) LineEnd();
  }
  if (NeedsLineEndBefore(column_, item.size())) LineEnd();
  Write(item);
  MaybeFlush();
}

void TerminalConsole::PrintUnfitted(std::string_view item) {
  if (new_line_pending_ && !item.empty()) {
    new_line_pending_ = false;
    if (column_ > 1) LineEnd();
  }
  Write(item);
  MaybeFlush();
}

void TerminalConsole::EndLine() {
  new_line_pending_ = false;
  LineEnd();
  MaybeFlush();
}

void TerminalConsole::Bell() {
  if (!terminal_) return;
  buffer_ += '\a';
  MaybeFlush();
}

void TerminalConsole::NoteLineEchoed() {
  if (!stream_is_tty_) {
    // The echo went to another stream: this one still needs its line end.
    EndLine();
    return;
  }
  // The typed text and its Enter moved the cursor, perhaps scrolling the screen.
  ForgetScreen();
}

void TerminalConsole::ErrorLine(std::string_view line) {
  if (column_ != 1) EndLine();
  Flush();
  std::string bytes;
  if (err_is_tty_) {
    AppendShownOnTerminal(line, utf8_, &bytes);
  } else if (utf8_) {
    AppendCp437AsUtf8(line, &bytes);
  } else {
    bytes = line;
  }
  bytes += '\n';
  WriteOut(err_fd_, bytes);
}

void TerminalConsole::Flush() {
  if (terminal_ && placed_) MoveRealCursor();
  if (!buffer_.empty()) WriteOut(out_fd_, buffer_);
  buffer_.clear();
  draw_start_ = draw_end_ = kNoDraw;
  last_flush_ns_ = MonotonicNs();
}

void TerminalConsole::MaybeFlush() {
  if (buffer_.empty()) return;
  // Sparse output goes out at once; a burst is gathered and written a few dozen times a second.
  if (buffer_.size() >= kBufferLimit || MonotonicNs() - last_flush_ns_ >= kFlushIntervalNs) Flush();
}

void TerminalConsole::Write(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      LineEnd();
    } else if (terminal_) {
      PutChar(c);
    } else {
      Emit(c);
      ++column_;
    }
  }
}

void TerminalConsole::PutChar(char c) {
  if (column_ > kConsoleColumns) {
    // Wrap as an 80-column screen would, whatever the terminal's own width.
    if (placed_ && row_ < kConsoleRows) {
      ++row_;
      column_ = 1;
    } else {
      LineEnd();
    }
  }
  if (!placed_) {
    Emit(c);
    ++column_;
    return;
  }
  int16_t& cell = shadow_[row_ - 1][column_ - 1];
  int16_t wanted = static_cast<unsigned char>(c);
  if (cell != wanted) {
    if (buffer_.size() == draw_end_ && row_ == draw_row_ && column_ == draw_column_) {
      // Nothing written since this cell was last drawn: that draw is dropped unseen.
      buffer_.resize(draw_start_);
      real_row_ = draw_real_row_;
      real_column_ = draw_real_column_;
    }
    draw_start_ = buffer_.size();
    draw_row_ = row_;
    draw_column_ = column_;
    draw_real_row_ = real_row_;
    draw_real_column_ = real_column_;
    CatchUp();
    MoveRealCursor();
    Emit(c);
    cell = wanted;
    real_column_ = column_ + 1;
    draw_end_ = buffer_.size();
  }
  ++column_;
}

void TerminalConsole::LineEnd() {
  if (terminal_ && placed_) {
    if (row_ < kConsoleRows) {
      ++row_;
      column_ = 1;
      return;
    }
    // The bottom line: the screen scrolls, by how much depends on the terminal's height.
    MoveRealCursor();
    buffer_ += '\n';
    ForgetScreen();
    return;
  }
  buffer_ += '\n';
  column_ = 1;
}

void TerminalConsole::CatchUp() {
  // A short run of unchanged cells is cheaper to write again than to jump over.
  if (real_row_ != row_ || real_column_ >= column_ || column_ - real_column_ > 6) return;
  for (int c = real_column_; c < column_; ++c)
    if (shadow_[row_ - 1][c - 1] == kUnknown) return;
  for (int c = real_column_; c < column_; ++c) {
    char known = static_cast<char>(shadow_[row_ - 1][c - 1]);
    Emit(known);
  }
  real_column_ = column_;
}

void TerminalConsole::MoveRealCursor() {
  if (real_row_ == row_ && real_column_ == column_) return;
  int column = std::min(column_, kConsoleColumns);
  char move[32] = "\x1b[";
  char* end = std::to_chars(move + 2, move + 14, row_).ptr;
  *end++ = ';';
  end = std::to_chars(end, end + 12, column).ptr;
  *end++ = 'H';
  buffer_.append(move, static_cast<size_t>(end - move));
  real_row_ = row_;
  real_column_ = column_;
}

void TerminalConsole::Emit(char c) {
  if (stream_is_tty_) {
    AppendShownOnTerminal(std::string_view(&c, 1), utf8_, &buffer_);
  } else if (utf8_) {
    AppendCp437AsUtf8(std::string_view(&c, 1), &buffer_);
  } else {
    buffer_ += c;
  }
}

void TerminalConsole::WriteOut(int fd, std::string_view bytes) {
  if (fd == out_fd_ && failed_) return;
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // Nothing more can be shown on a stream that refuses writes.
      if (fd == out_fd_) failed_ = true;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

Console* AdoptStandardConsole(TerminalConsole* console) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(FlushStandardAtExit);
  }
  g_standard = console;
  return console;
}

void FlushStandardConsole(bool forget_screen) {
  if (!g_standard) return;
  g_standard->Flush();
  if (forget_screen) g_standard->ForgetScreen();
}

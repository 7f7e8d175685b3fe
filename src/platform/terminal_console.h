// The console on standard output: a VT terminal or a plain stream (file, pipe, TERM=dumb).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

// On a terminal it keeps a shadow of the 80x25 screen, so a redraw of the same
// characters writes nothing. Output is buffered and flushed at most a few dozen times a
// second, at Flush(), before an error line and when the console goes away. Off a
// terminal, clearing, the bell and placements write nothing; the next text after a
// placement or a clear starts a new line when the current one holds text.
struct TerminalConsole : Console {
  // `terminal`: the stream can place the cursor; `utf8`: bytes above 127 are written as
  // the UTF-8 of their CP437 character.
  TerminalConsole(int out_fd, int err_fd, bool terminal, bool utf8);
  ~TerminalConsole() override;

  bool IsTerminal() const override { return terminal_; }
  void Clear() override;
  void MoveTo(int row, int column) override;
  void Print(std::string_view item) override;
  void PrintUnfitted(std::string_view item) override;
  void EndLine() override;
  void Bell() override;
  void NoteLineEchoed() override;
  int Column() const override { return column_; }
  void Flush() override;
  void ErrorLine(std::string_view line) override;

  // Another program drew on the screen: nothing of the shadow can be trusted.
  void ForgetScreen();

 private:
  void Write(std::string_view text);
  void PutChar(char c);
  void LineEnd();
  // One character of text, as the stream shows it.
  void Emit(char c);
  void MoveRealCursor();
  void CatchUp();
  void MaybeFlush();
  void WriteOut(int fd, std::string_view bytes);

  int out_fd_, err_fd_;
  bool terminal_, utf8_;
  bool stream_is_tty_, err_is_tty_;
  int row_ = 1, column_ = 1;  // where the next character goes (column 81: line full)
  // On a terminal: whether row_ is a known screen row (after a clear or a placement, until
  // the screen scrolls), and where the terminal's own cursor stands.
  bool placed_ = false;
  int real_row_ = 0, real_column_ = 0;  // 0: not known
  bool new_line_pending_ = false;       // off a terminal: a placement awaits the next text
  // The characters known to stand on the screen; kUnknown where nothing is known.
  static constexpr int16_t kUnknown = -1;
  int16_t shadow_[kConsoleRows][kConsoleColumns];
  std::string buffer_;
  // The last cell drawn, while its bytes end the buffer: a new character for the same
  // cell replaces them, so a cell that changes often costs one draw per flush.
  static constexpr size_t kNoDraw = static_cast<size_t>(-1);
  size_t draw_start_ = kNoDraw, draw_end_ = kNoDraw;
  int draw_row_ = 0, draw_column_ = 0;
  int draw_real_row_ = 0, draw_real_column_ = 0;  // the terminal's cursor before it
  int64_t last_flush_ns_ = 0;
  bool failed_ = false;  // the stream refused a write: drop the rest
};

// Makes `console` the standard console, flushed at exit (for NewStandardConsole).
Console* AdoptStandardConsole(TerminalConsole* console);
// Flushes the standard console (before reading the keyboard or starting a program);
// `forget_screen` after another program has drawn on the screen.
void FlushStandardConsole(bool forget_screen);

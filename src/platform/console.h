// The 80-column console the programs draw on, and the standard error stream beside it.
#pragma once

#include <cstddef>
#include <string_view>

// Text is CP437 bytes; the console translates it for the terminal it stands on.
// Rows and columns count from 1.
struct Console {
  virtual ~Console() = default;

  // True when output goes to a terminal that can place the cursor (not a file, a pipe
  // or TERM=dumb). Off a terminal, clearing, the bell and cursor placement draw nothing.
  virtual bool IsTerminal() const = 0;

  virtual void Clear() = 0;
  virtual void MoveTo(int row, int column) = 0;
  // Writes an item with the fit rule: when it does not fit in what is left of the line
  // and the cursor is not at column 1, a line end comes first.
  virtual void Print(std::string_view item) = 0;
  // Writes an item with no fit test (numbers through a digit picture).
  virtual void PrintUnfitted(std::string_view item) = 0;
  virtual void EndLine() = 0;
  virtual void Bell() = 0;
  // The terminal's own echo of a typed line has moved the cursor to column 1.
  virtual void NoteLineEchoed() = 0;
  // The column the cursor stands in (1 at the start of a line; 81 once a line is full,
  // and more off a terminal, where a line has no width).
  virtual int Column() const = 0;
  virtual void Flush() = 0;

  // One line on standard error (LF appended); a line end on the console first when the
  // cursor is not at column 1.
  virtual void ErrorLine(std::string_view line) = 0;
};

// The screen's size.
constexpr int kConsoleRows = 25;
constexpr int kConsoleColumns = 80;

// The fit rule: an item of `width` characters starts on a new line when it does not fit
// in what is left of the line and the cursor is not at column 1.
bool NeedsLineEndBefore(int column, size_t width);

// Fakes of the console, environment, keyboard and launcher.
#include "testing/fake_platform.h"

#include <algorithm>

FakeConsole::FakeConsole(bool terminal)
    : terminal_(terminal), screen_(kConsoleRows, std::string(kConsoleColumns, ' ')) {}

void FakeConsole::Clear() {
  ++clears_;
  if (!terminal_) {
    // Off a terminal neither Clear nor MoveTo writes anything. They leave a mark, and the next
    // item that is not empty first ends a line already begun, so several moves in a row cost one
    // line end at most.
    new_line_pending_ = true;
    return;
  }
  output_ += "\x1b[H\x1b[2J";
  for (std::string& row : screen_) row.assign(kConsoleColumns, ' ');
  row_ = column_ = 1;
}

void FakeConsole::MoveTo(int row, int column) {
  if (!terminal_) {
    new_line_pending_ = true;
    return;
  }
  // Positions count from 1 and are pulled into the screen, so 0 becomes 1; the sequence carries
  // the clamped values.
  row_ = std::clamp(row, 1, kConsoleRows);
  column_ = std::clamp(column, 1, kConsoleColumns);
  output_ += "\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "H";
}

void FakeConsole::Print(std::string_view item) {
  if (new_line_pending_ && !item.empty()) {
    new_line_pending_ = false;
    if (line_column_ > 1) LineEnd();
  }
  // Asked after a pending line end is settled, since that changes the column. PrintUnfitted skips
  // this test.
  if (NeedsLineEndBefore(Column(), item.size())) LineEnd();
  Write(item);
}

void FakeConsole::PrintUnfitted(std::string_view item) {
  if (new_line_pending_ && !item.empty()) {
    new_line_pending_ = false;
    if (line_column_ > 1) LineEnd();
  }
  Write(item);
}

void FakeConsole::EndLine() {
  new_line_pending_ = false;
  LineEnd();
}

void FakeConsole::Bell() {
  ++bells_;
  if (terminal_) output_ += '\a';
}

void FakeConsole::NoteLineEchoed() {
  // Off a terminal the echo went elsewhere, so this output's line still needs its end.
  if (!terminal_) {
    EndLine();
    return;
  }
  // On a terminal the echoed Enter has already moved the cursor, so only the screen model follows
  // and output_ gets nothing.
  ScreenLineEnd();
}

void FakeConsole::ErrorLine(std::string_view line) {
  // Ends a line begun on the normal output, so that the error does not run on from it.
  if (Column() != 1) EndLine();
  errors_.emplace_back(line);
}

char FakeConsole::At(int row, int column) const {
  if (row < 1 || row > kConsoleRows || column < 1 || column > kConsoleColumns) return ' ';
  return screen_[row - 1][column - 1];
}

// Trailing blanks are dropped, so a test need not pad its text; a blank row or one off the screen
// gives "".
std::string FakeConsole::Row(int row) const {
  if (row < 1 || row > kConsoleRows) return "";
  const std::string& text = screen_[row - 1];
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

void FakeConsole::Write(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      LineEnd();
      continue;
    }
    output_ += c;
    ++line_column_;
    // The wrap waits for the next character. A row filled exactly and then ended by "\n" moves
    // down one row, not two, and a wrap adds no line end to output_.
    if (column_ > kConsoleColumns) ScreenLineEnd();
    screen_[row_ - 1][column_ - 1] = c;
    ++column_;
  }
}

void FakeConsole::LineEnd() {
  output_ += '\n';
  line_column_ = 1;
  ScreenLineEnd();
}

void FakeConsole::ScreenLineEnd() {
  column_ = 1;
  if (row_ < kConsoleRows) {
    ++row_;
    return;
  }
  // On the last row the screen scrolls: the top row goes, a blank one comes in below and row_
  // stays.
  screen_.erase(screen_.begin());
  screen_.emplace_back(kConsoleColumns, ' ');
}

void FakeEnvironment::Set(const std::string& name, const std::string& value) {
  std::string prefix = name + "=";
  // The "=" is part of the prefix, so setting A leaves AB=1 alone. A known name is replaced in
  // place, which keeps the order.
  for (std::string& s : strings) {
    if (s.compare(0, prefix.size(), prefix) == 0) {
      s = prefix + value;
      return;
    }
  }
  strings.push_back(prefix + value);
}

std::optional<std::string> FakeEnvironment::Get(const std::string& name) const {
  std::string prefix = name + "=";
  for (const std::string& s : strings)
    if (s.compare(0, prefix.size(), prefix) == 0) return s.substr(prefix.size());
  return std::nullopt;
}

bool FakeKeyboard::ReadLine(std::string* line) {
  // At the end of the script the caller's string is left as it was.
  if (next >= lines.size()) return false;
  *line = lines[next++];
  return true;
}

bool FakeKeyboard::WaitKey() {
  ++keys_waited;
  return !keys_end;
}

bool FakeLauncher::RunSetupProgram(std::string* name, std::string* err) {
  ++runs;
  *name = "logtset";
  // With no run function set, the launch fails as if the program were not there; the name and the
  // count of runs are set either way.
  if (!run) {
    *err = "No such file or directory";
    return false;
  }
  return run(err);
}

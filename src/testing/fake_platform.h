// Fakes of the console, clock, environment, keyboard and launcher, for tests.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/interrupt_cleanup.h"
#include "platform/keyboard.h"
#include "platform/launcher.h"

// A console that keeps an 80x25 screen of what was drawn and the bytes written. Off a
// terminal it follows the same rules as the real console there: clearing, the bell and
// cursor placement write nothing, and the next text after a placement or a clear starts
// a new line when the current one holds text.
// Text stays CP437: no translation.
struct FakeConsole : Console {
  explicit FakeConsole(bool terminal = true);

  bool IsTerminal() const override { return terminal_; }
  void Clear() override;
  void MoveTo(int row, int column) override;
  void Print(std::string_view item) override;
  void PrintUnfitted(std::string_view item) override;
  void EndLine() override;
  void Bell() override;
  void NoteLineEchoed() override;
  int Column() const override { return terminal_ ? column_ : line_column_; }
  void Flush() override {}
  void ErrorLine(std::string_view line) override;

  // The character at a screen cell (a blank when nothing was drawn there).
  char At(int row, int column) const;
  // Screen row as text, trailing blanks removed.
  std::string Row(int row) const;

  bool terminal_;
  int row_ = 1, column_ = 1;         // the screen's cursor (column 81: the line is full)
  int line_column_ = 1;              // off a terminal: the column in the output's line
  bool new_line_pending_ = false;    // off a terminal: a placement awaits the next text
  std::vector<std::string> screen_;  // 25 rows of 80 characters
  std::string output_;               // every byte as it would reach standard output
  std::vector<std::string> errors_;  // lines written to standard error
  int bells_ = 0;                    // Bell calls, on a terminal or off it
  int clears_ = 0;                   // Clear calls, on a terminal or off it

 private:
  void Write(std::string_view text);
  void LineEnd();
  void ScreenLineEnd();
};

struct FakeClock : Clock {
  LocalTime now;
  // Called at every Now(), to let a test move time along.
  std::function<void(LocalTime*)> advance;
  LocalTime Now() override {
    if (advance) advance(&now);
    return now;
  }
  // What SteadyMilliseconds gives, and how far it moves at each call after.
  int64_t milliseconds = 0;
  int64_t milliseconds_step = 0;
  int64_t SteadyMilliseconds() override {
    const int64_t now_ms = milliseconds;
    milliseconds += milliseconds_step;
    return now_ms;
  }
};

struct FakeEnvironment : Environment {
  std::vector<std::string> strings;  // "NAME=value"
  void Set(const std::string& name, const std::string& value);
  std::optional<std::string> Get(const std::string& name) const override;
  std::vector<std::string> All() const override { return strings; }
};

// Feeds prepared lines; Echoes() tells whether it poses as a terminal.
struct FakeKeyboard : Keyboard {
  std::vector<std::string> lines;
  size_t next = 0;
  bool echoes = false;
  int keys_waited = 0;
  bool keys_end = false;  // WaitKey finds the end of input
  bool ReadLine(std::string* line) override;
  bool Echoes() const override { return echoes; }
  bool WaitKey() override;
};

// Records what Ctrl-C would clean up instead of arming a signal handler; the pass's
// threads may call it at once.
struct FakeInterruptCleanup : InterruptCleanup {
  std::vector<std::string> calls;  // "remove NAME" and "clear", in order
  int held = 0;                    // Hold calls not yet released
  std::mutex mutex;
  void RemoveOnInterrupt(const std::string& name) override {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back("remove " + name);
  }
  void Clear() override {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back("clear");
  }
  void Hold() override {
    std::lock_guard<std::mutex> hold(mutex);
    ++held;
  }
  void Release() override {
    std::lock_guard<std::mutex> hold(mutex);
    --held;
  }
};

// Its name is "logtset"; with no `run` it cannot start ("No such file or directory").
struct FakeLauncher : Launcher {
  std::function<bool(std::string* err)> run;  // what the set-up program does; null: can't start
  int runs = 0;
  bool RunSetupProgram(std::string* name, std::string* err) override;
};

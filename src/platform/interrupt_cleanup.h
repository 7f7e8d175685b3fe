// What a program asks of Ctrl-C: which half-written file goes with it, and when to wait.
#pragma once

#include <string>

// From RemoveOnInterrupt until Clear, Ctrl-C (or SIGTERM, SIGHUP) removes the file, puts the
// terminal back and ends the program with status 128 + the signal's number.
struct InterruptCleanup {
  virtual ~InterruptCleanup() = default;
  // `name` is a path text of the program's file system (a DOS path text).
  virtual void RemoveOnInterrupt(const std::string& name) = 0;
  // The file is no longer removed on an interrupt.
  virtual void Clear() = 0;
  // Between Hold and Release the signals wait, so a file being put in place is not left
  // half-way.
  virtual void Hold() = 0;
  virtual void Release() = 0;
};

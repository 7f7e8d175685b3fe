// Keyboard input for the set-up program: whole lines and a wait for any key.
#pragma once

#include <string>

struct Keyboard {
  virtual ~Keyboard() = default;
  // Reads one line without its end (LF, CR or CR LF). False at the end of input with
  // nothing read.
  virtual bool ReadLine(std::string* line) = 0;
  // True when the typed line is echoed by the terminal (input is a terminal).
  virtual bool Echoes() const = 0;
  // Waits for one key (one byte from a pipe). False at the end of input.
  virtual bool WaitKey() = 0;
};

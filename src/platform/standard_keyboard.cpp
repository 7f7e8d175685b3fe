// Lines and single keys from standard input, a terminal or a pipe.
#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include "platform/interrupt.h"
#include "platform/real_platform.h"
#include "platform/terminal_console.h"

StandardKeyboard::StandardKeyboard() : StandardKeyboard(STDIN_FILENO) {}

StandardKeyboard::StandardKeyboard(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

bool StandardKeyboard::Echoes() const { return terminal_; }

bool StandardKeyboard::ReadByte(char* c) {
  for (;;) {
    ssize_t got = read(fd_, c, 1);
    if (got == 1) {
      if (skip_lf_) {
        skip_lf_ = false;
        if (*c == '\n') continue;
      }
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;  // the end of input, or input that can no longer be read
  }
}

bool StandardKeyboard::WaitKey() {
  FlushStandardConsole(false);
  char c;
  if (!terminal_) return ReadByte(&c);

  termios saved;
  if (tcgetattr(fd_, &saved) != 0) return ReadByte(&c);
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C still interrupts
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Ctrl-C during the wait must find the terminal restorable, even with no cleanup set.
  bool own_handler = !InterruptCleanupInstalled();
  if (own_handler) SetInterruptCleanup("");
  NoteTerminalChanged(fd_, &saved);
  bool changed = tcsetattr(fd_, TCSANOW, &raw) == 0;
  bool got = ReadByte(&c);
  if (changed) tcsetattr(fd_, TCSANOW, &saved);
  NoteTerminalChanged(fd_, nullptr);
  if (own_handler) ClearInterruptCleanup();
  return got;
}

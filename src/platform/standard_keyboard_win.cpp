// Lines and single keys from standard input: a console window or a redirected stream.
#include <fcntl.h>
#include <io.h>

#include "platform/real_platform.h"
#include "platform/terminal_console.h"
#include "platform/windows_platform.h"

namespace {

bool IsConsole(int fd) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// A read that Ctrl-C cuts short returns as the end of input, and the console handler
// runs a moment later on a thread of its own (Wine ends a read of a pipe so on SIGINT):
// the first end of input waits for it, so that the interrupt ends the program as an
// interrupt, not as input that ended.
void LetAnInterruptArrive() {
  static bool waited = false;
  if (waited) return;
  waited = true;
  Sleep(500);
}

}  // namespace

StandardKeyboard::StandardKeyboard() : StandardKeyboard(0) {}

StandardKeyboard::StandardKeyboard(int fd) : fd_(fd), terminal_(IsConsole(fd)) {
  // Bytes as they come: no CR LF folding, no end at byte 26.
  _setmode(fd_, _O_BINARY);
}

bool StandardKeyboard::Echoes() const { return terminal_; }

bool StandardKeyboard::ReadByte(char* c) {
  for (;;) {
    int got = _read(fd_, c, 1);
    if (got != 1) {
      LetAnInterruptArrive();
      return false;  // the end of input, or input that can no longer be read
    }
    if (skip_lf_) {
      skip_lf_ = false;
      if (*c == '\n') continue;
    }
    return true;
  }
}

bool StandardKeyboard::WaitKey() {
  FlushStandardConsole(false);
  char c;
  if (!terminal_) return ReadByte(&c);

  HANDLE input = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
  DWORD saved;
  if (!GetConsoleMode(input, &saved)) return ReadByte(&c);
  // One key, not echoed; processed input stays, so Ctrl-C still interrupts.
  InstallConsoleHandler();
  NoteConsoleInputChanged(input, saved, true);
  bool changed =
      SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  bool got = ReadByte(&c);
  if (changed) SetConsoleMode(input, saved);
  NoteConsoleInputChanged(input, saved, false);
  return got;
}

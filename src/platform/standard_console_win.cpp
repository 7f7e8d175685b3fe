// The console on standard output of Windows: a console window (code page 437, with
// virtual-terminal sequences), or a redirected stream written byte for byte.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/real_platform.h"
#include "platform/terminal_console.h"
#include "platform/windows_platform.h"

namespace {

void RestoreConsoleAtExit() { RestoreConsole(); }

}  // namespace

Console* NewStandardConsole(const Environment&) {
  // The C runtime's text mode would turn LF into CR LF and stop reading at byte 26.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  bool terminal =
      output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &mode);
  if (terminal) {
    UINT code_page = GetConsoleOutputCP(), input_code_page = GetConsoleCP();
    NoteConsoleOutputChanged(output, mode, code_page, input_code_page);
    static bool registered = false;
    if (!registered) {
      registered = true;
      std::atexit(RestoreConsoleAtExit);
    }
    // The text is CP437 bytes, shown and typed as they are.
    SetConsoleOutputCP(437);
    SetConsoleCP(437);
    // Without virtual-terminal mode (before Windows 10) the cursor cannot be placed:
    // the console is then written as a plain stream.
    terminal =
        SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  InstallConsoleHandler();
  return AdoptStandardConsole(
      new TerminalConsole(_fileno(stdout), _fileno(stderr), terminal, false));
}

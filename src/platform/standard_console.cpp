// The console on standard output of a POSIX system: a terminal when TERM says so.
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/real_platform.h"
#include "platform/terminal_console.h"

Console* NewStandardConsole(const Environment& env) {
  std::optional<std::string> term = env.Get("TERM");
  bool terminal = isatty(STDOUT_FILENO) == 1 && term && !term->empty() && *term != "dumb";
  return AdoptStandardConsole(
      new TerminalConsole(STDOUT_FILENO, STDERR_FILENO, terminal, LocaleIsUtf8(env)));
}

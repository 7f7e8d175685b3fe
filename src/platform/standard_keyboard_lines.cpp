// A line from standard input, the same on every system; the bytes come from the system's
// own ReadByte.
#include "platform/real_platform.h"
#include "platform/terminal_console.h"

bool StandardKeyboard::ReadLine(std::string* line) {
  FlushStandardConsole(false);
  line->clear();
  bool any = false;
  char c;
  while (ReadByte(&c)) {
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
      skip_lf_ = true;
      return true;
    }
    line->push_back(c);
  }
  return any;
}

// The console's fit rule, shared by every console.
#include "platform/console.h"

bool NeedsLineEndBefore(int column, size_t width) {
  if (column <= 1) return false;
  int left = kConsoleColumns + 1 - column;
  return left < 0 || width > static_cast<size_t>(left);
}

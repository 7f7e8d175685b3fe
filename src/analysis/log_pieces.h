// Where a node log can be cut into pieces that are read side by side: at lines every
// reading of the log meets outside a call, found by a short search near the cut.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

// A line of a log found by its place: the bytes [start, end) hold it and the CR that ends it.
struct FoundLine {
  uint64_t start = 0;
  uint64_t end = 0;
  std::string text;  // without its CR
};

// The longest line a piece may start at; past it the search gives up.
constexpr uint64_t kLongestCutLine = 64 << 10;

// Which lines a search takes.
using LineTest = std::function<bool(std::string_view line)>;

// Finds the first line that starts at or after `from` and before `limit`, ends in a CR
// within kLongestCutLine bytes of `limit` and passes `test`, reading `file` with ReadAt. Lines end
// as LineReader ends them. False when there is none, or when a NUL, a byte 26 or a failed read
// comes first: there the lines of a plain reading are not known from the bytes alone.
bool FindLineAfter(InputFile* file, uint64_t from, uint64_t limit, const LineTest& test,
                   FoundLine* found);

// What a search back from a line's start found.
enum class LineBefore {
  kFound,    // *found is the last line before that passes the test
  kNone,     // the log's start was reached without one
  kUnknown,  // the search gave up: `reach` ran out, or a NUL, byte 26 or failed read came
};

// Searches back from `before`, which starts a line, for the last whole line before it
// that passes `test`, looking no further back than `reach` bytes.
LineBefore FindLineBefore(InputFile* file, uint64_t before, uint64_t reach, const LineTest& test,
                          FoundLine* found);

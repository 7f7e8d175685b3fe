// Helpers for the report writers' tests: readable expected files, a board in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/tallies.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "run/warnings.h"
#include "testing/fake_platform.h"
#include "testing/memory_file_system.h"
#include "testing/test_board.h"

// The expected text written with the glyphs themselves: each maps to its CP437 byte,
// and "⎋" stands for ESC.
inline std::string Cp(std::string_view utf8) {
  const std::string_view escape = "⎋";
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::string_view glyph = utf8.substr(i, length);
    i += length;
    char byte = '?';
    if (glyph == escape) byte = '\x1b';
    for (int b = 1; b < 256 && byte == '?'; ++b) {
      std::string shown;
      AppendCp437Glyph(static_cast<unsigned char>(b), &shown);
      if (shown == glyph) byte = static_cast<char>(b);
    }
    out += byte;
  }
  return out;
}

inline std::string B(int n) { return std::string(static_cast<size_t>(n), ' '); }

// `text` `count` times over.
inline std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Lines (glyph text) joined into a file's bytes, each with CR LF.
inline std::string FileOf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += Cp(line) + "\r\n";
  return bytes;
}

// The lines of a file's bytes, without their CR LF.
inline std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A line as it stands on screen: escape sequences removed.
inline std::string Visible(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      while (i < line.size() &&
             !((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= 'a' && line[i] <= 'z')))
        ++i;
      continue;
    }
    out += line[i];
  }
  return out;
}

// The columns (from 1) holding any of `bytes`.
inline std::vector<int> ColumnsOf(const std::string& line, std::string_view bytes) {
  std::vector<int> columns;
  for (size_t i = 0; i < line.size(); ++i)
    if (bytes.find(line[i]) != std::string_view::npos) columns.push_back(static_cast<int>(i) + 1);
  return columns;
}

// A door entry of the settings with its tallies, as a writer's test sets them.
struct Door {
  const char* key;
  const char* name;
  int16_t minutes;
  int16_t hits;
};

// Puts `doors` into a door list of the settings and the tallies beside it.
inline void SetDoors(const std::vector<Door>& doors, std::vector<DoorEntry>* entries,
                     std::vector<DoorTally>* tallies) {
  entries->clear();
  tallies->clear();
  for (const Door& door : doors) {
    entries->push_back(DoorEntry{door.key, door.name});
    DoorTally tally;
    tally.minutes = door.minutes;
    tally.hits = door.hits;
    tallies->push_back(tally);
  }
}

// A board in memory started in its root, a clock that moves one second at each reading,
// and the warnings.
struct Board : FakeBoard {
  Warnings warnings{&console, &files};
  Board() {
    StartIn("/");
    clock.now = LocalTime{2026, 12, 22, 23, 15, 7};
    clock.advance = [](LocalTime* t) { ++t->second; };
  }
};

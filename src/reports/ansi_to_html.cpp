// A coloured report's bytes as they stand on an 80-column ANSI screen, as HTML lines.
#include "reports/ansi_to_html.h"

#include <algorithm>
#include <vector>

#include "platform/cp437.h"

namespace {

const int kColumns = 80;

// A cell's colours as the PC keeps them: foreground 0 to 15, background 0 to 7, blink.
struct Attribute {
  int foreground = 7;
  int background = 0;
  bool blink = false;
  bool operator==(const Attribute& other) const {
    return foreground == other.foreground && background == other.background && blink == other.blink;
  }
};

struct Cell {
  unsigned char glyph = ' ';
  Attribute attribute;
};

// The screen being drawn; rows grow as the cursor goes down.
struct Screen {
  std::vector<std::vector<Cell>> rows;
  int row = 0;
  int column = 0;
  int last_written = -1;  // the lowest row a character went to
  Attribute attribute;
  Attribute cleared;  // the colours of cells nothing was written to
};

std::vector<Cell>& RowAt(Screen* screen, int row) {
  while (static_cast<int>(screen->rows.size()) <= row)
    screen->rows.emplace_back(kColumns, Cell{' ', screen->cleared});
  return screen->rows[static_cast<size_t>(row)];
}

void Put(Screen* screen, unsigned char byte) {
  // A character written past the last column goes to the next row, as on the PC.
  if (screen->column >= kColumns) {
    screen->column = 0;
    ++screen->row;
  }
  RowAt(screen, screen->row)[static_cast<size_t>(screen->column)] = {byte, screen->attribute};
  if (screen->row > screen->last_written) screen->last_written = screen->row;
  ++screen->column;
}

// The PC's colour order (black, blue, green, cyan, red, ...) from ANSI's (black, red, ...).
int PcColour(int ansi) {
  static const int kOrder[] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[ansi];
}

void ApplySgr(const std::vector<int>& numbers, Screen* screen) {
  Attribute& a = screen->attribute;
  for (int n : numbers) {
    if (n == 0) {
      a = Attribute();
    } else if (n == 1) {
      a.foreground |= 8;
    } else if (n == 5) {
      a.blink = true;
    } else if (n >= 30 && n <= 37) {
      a.foreground = (a.foreground & 8) | PcColour(n - 30);
    } else if (n >= 40 && n <= 47) {
      a.background = PcColour(n - 40);
    }
  }
}

void Clear(Screen* screen) {
  screen->cleared = screen->attribute;
  screen->rows.clear();
  screen->row = 0;
  screen->column = 0;
  screen->last_written = -1;
}

// Obeys the sequence whose parameters are `numbers` and whose final byte is `final`.
void Obey(char final, const std::vector<int>& numbers, Screen* screen) {
  const int count = numbers.empty() || numbers[0] == 0 ? 1 : numbers[0];
  if (final == 'm') {
    ApplySgr(numbers.empty() ? std::vector<int>{0} : numbers, screen);
  } else if (final == 'J' && !numbers.empty() && numbers[0] == 2) {
    Clear(screen);
  } else if (final == 'C') {
    // A terminal stops the cursor at the last column.
    screen->column = std::min(screen->column + count, kColumns - 1);
  } else if (final == 'D') {
    screen->column = std::max(std::min(screen->column, kColumns - 1) - count, 0);
  }
}

// Reads the sequence after ESC "[" at `*at`; leaves *at after its final byte.
void ReadSequence(std::string_view ans, size_t* at, Screen* screen) {
  std::vector<int> numbers;
  int number = 0;
  bool digits = false;
  bool private_mode = false;  // "ESC [ ?": the terminal's own modes, none of them ours
  while (*at < ans.size()) {
    const char c = ans[(*at)++];
    if (c >= '0' && c <= '9') {
      if (number < 10000) number = number * 10 + (c - '0');
      digits = true;
    } else if (c == ';') {
      numbers.push_back(digits ? number : 0);
      number = 0;
      digits = false;
    } else if (c >= '<' && c <= '?') {
      private_mode = true;
    } else {
      if (digits || !numbers.empty()) numbers.push_back(digits ? number : 0);
      if (c >= '@' && c <= '~' && !private_mode) Obey(c, numbers, screen);
      return;
    }
  }
}

void AppendClasses(const Attribute& a, std::string* out) {
  *out += "<span class=\"f" + std::to_string(a.foreground) + " b" + std::to_string(a.background);
  if (a.blink) *out += " k";
  *out += "\">";
}

void AppendGlyph(unsigned char glyph, std::string* out) {
  if (glyph == '<')
    *out += "&lt;";
  else if (glyph == '>')
    *out += "&gt;";
  else if (glyph == '&')
    *out += "&amp;";
  else
    AppendCp437Glyph(glyph, out);
}

void AppendRow(const std::vector<Cell>& row, std::string* out) {
  size_t i = 0;
  while (i < row.size()) {
    const Attribute& a = row[i].attribute;
    AppendClasses(a, out);
    for (; i < row.size() && row[i].attribute == a; ++i) AppendGlyph(row[i].glyph, out);
    *out += "</span>";
  }
  *out += '\n';
}

}  // namespace

std::string AnsiToHtml(std::string_view ans) {
  Screen screen;
  size_t at = 0;
  while (at < ans.size()) {
    const unsigned char c = static_cast<unsigned char>(ans[at++]);
    if (c == 0x1B && at < ans.size() && ans[at] == '[') {
      ++at;
      ReadSequence(ans, &at, &screen);
    } else if (c == '\r') {
      screen.column = 0;
    } else if (c == '\n') {
      ++screen.row;
    } else {
      Put(&screen, c);
    }
  }
  std::string out;
  for (int row = 0; row <= screen.last_written; ++row) AppendRow(RowAt(&screen, row), &out);
  return out;
}

// Tests of the ANSI screen as HTML: colours, clearing, cursor moves, wrapping, escaping.
#include "reports/ansi_to_html.h"

#include <gtest/gtest.h>

namespace {

// Feeds short byte strings to AnsiToHtml and compares the whole HTML it returns. The helpers build
// the wanted spans and runs of blanks, and a single table of named cases goes through one loop.
std::string Span(const std::string& classes, const std::string& text) {
  return "<span class=\"" + classes + "\">" + text + "</span>";
}

std::string Blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

TEST(AnsiToHtml, Screens) {
  struct Case {
    const char* name;
    std::string ans;
    std::string want;
  };
  // The wanted runs of a row add up to 80 cells, as in "AB" and 78 blanks. In the case that stops
  // at the last column, the cursor goes from 78 to 79 rather than 83, Z fills that cell, and the
  // long move back ends at 0, where A replaces the first blank.
  const Case cases[] = {
      {"plain text fills the row with the screen's own blanks", "AB\r\n",
       Span("f7 b0", "AB" + Blanks(78)) + "\n"},
      {"bold brightens, the PC's colour order", "\x1b[1;33;44mX\x1b[0mY\r\n",
       Span("f14 b1", "X") + Span("f7 b0", "Y" + Blanks(78)) + "\n"},
      {"a colour keeps bold, blink is a class", "\x1b[1m\x1b[31;5mR\x1b[m.",
       Span("f12 b0 k", "R") + Span("f7 b0", "." + Blanks(78)) + "\n"},
      {"a clear takes the colour then set", "\x1b[46m\x1b[2J\x1b[30mK\r\n",
       Span("f0 b3", "K") + Span("f7 b3", Blanks(79)) + "\n"},
      {"a move forward stops at the last column", Blanks(78) + "\x1b[5CZ\x1b[255DA",
       Span("f7 b0", "A" + Blanks(78) + "Z") + "\n"},
      {"a move forward leaves cells as they were", "\x1b[44m\x1b[3CZ",
       Span("f7 b0", Blanks(3)) + Span("f7 b1", "Z") + Span("f7 b0", Blanks(76)) + "\n"},
      {"the 81st character wraps", std::string(81, 'x'),
       Span("f7 b0", std::string(80, 'x')) + "\n" + Span("f7 b0", "x" + Blanks(79)) + "\n"},
      {"a blank row between is kept, the rows after the last written are not", "a\r\n\r\nb\r\n\r\n",
       Span("f7 b0", "a" + Blanks(79)) + "\n" + Span("f7 b0", Blanks(80)) + "\n" +
           Span("f7 b0", "b" + Blanks(79)) + "\n"},
      {"CP437 glyphs and HTML's own characters", "\xDB\x10<&>\xC9",
       Span("f7 b0", "█►&lt;&amp;&gt;╔" + Blanks(74)) + "\n"},
      {"unknown sequences show nothing", "\x1b[1;1H\x1b[?7hq",
       Span("f7 b0", "q" + Blanks(79)) + "\n"},
      {"nothing written, no row", "\x1b[2J\r\n\x1b[0m\x1b[255D\r\n", ""},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure's message; since EXPECT_EQ does not end the test, the
    // remaining cases still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnsiToHtml(c.ans), c.want);
  }
}

}  // namespace

// A coloured report's bytes as they stand on an 80-column ANSI screen, as HTML lines.
#pragma once

#include <string>
#include <string_view>

// The screen `ans` leaves, from its first row to the last one it writes on, as HTML:
// one line per row, 80 cells wide, each run of one colour a <span> whose classes name
// its foreground (f0 to f15, bright ones 8 and up), background (b0 to b7) and blink
// ("k"). The characters are CP437's in UTF-8, with "<", ">" and "&" escaped. Only the
// codes the reports use are obeyed: SGR (0, 1, 5, 30 to 37, 40 to 47), clear screen
// (2J) and the cursor moves forward (C) and back (D); others are skipped.
std::string AnsiToHtml(std::string_view ans);

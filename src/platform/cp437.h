// Showing CP437 text on a UTF-8 terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/environment.h"

// Appends `text` to `out`, each byte above 127 as the UTF-8 of its CP437 character.
void AppendCp437AsUtf8(std::string_view text, std::string* out);

// Appends the UTF-8 of the character `byte` shows as on the PC screen: the CP437
// character, the graphic ones below 32 and 127 included (0 as a blank).
void AppendCp437Glyph(unsigned char byte, std::string* out);

// For a terminal: as AppendCp437AsUtf8 when `utf8` (else bytes above 127 as they are),
// and control bytes (below 32, and 127) as their CP437 glyphs, a tab as a blank, or "?"
// when not `utf8`, so that text read from files can never steer the terminal.
void AppendShownOnTerminal(std::string_view text, bool utf8, std::string* out);

// True when the first non-empty of LC_ALL, LC_CTYPE and LANG names UTF-8.
bool LocaleIsUtf8(const Environment& env);

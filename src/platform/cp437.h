// Showing CP437 text on a UTF-8 terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/environment.h"

// Appends `text` to `out`, each byte above 127 as the UTF-8 of its CP437 character.
void AppendCp437AsUtf8(std::string_view text, std::string* out);

// True when the first non-empty of LC_ALL, LC_CTYPE and LANG names UTF-8.
bool LocaleIsUtf8(const Environment& env);

// The set-up program's keyboard input: one answer line, trimmed, quoted or refused.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"

// Shows the prompt (and "? " when asked for), reads one line and moves to the next
// line. An answer holding a comma outside quotes, or text after its closing quote, is
// refused with "Redo from start" and the prompt is shown again. False at the end of
// input.
bool ReadAnswer(Console* console, Keyboard* keyboard, std::string_view prompt, bool question_mark,
                std::string* answer);

// The answer a typed line gives: leading blanks and tabs and trailing blanks removed;
// a leading double quote takes the text up to the next one (or the line's end). False
// when the line is refused.
bool ParseAnswer(std::string_view line, std::string* answer);

// Whether an answer to a yes/no question is yes: it holds a Y in any case, unless its
// first character other than a blank or a tab is an N in any case ("no way" is no).
bool IsYes(std::string_view answer);

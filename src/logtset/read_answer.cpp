// The set-up program's keyboard input.
#include "logtset/read_answer.h"

// Turns typed lines into answers: ReadAnswer prompts and reads until ParseAnswer accepts a line or
// the input ends, and IsYes judges an accepted answer.
bool ParseAnswer(std::string_view line, std::string* answer) {
  answer->clear();
  size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return true;
  // Only blanks are cut here, so an unquoted answer keeps a trailing tab, and the check after a
  // closing quote has to allow for tabs itself.
  size_t end = line.find_last_not_of(' ');
  std::string_view text = line.substr(begin, end + 1 - begin);
  if (text[0] == '"') {
    size_t close = text.find('"', 1);
    if (close == std::string_view::npos) {
      answer->assign(text.substr(1));
      return true;
    }
    // Blanks and tabs after the closing quote are not text.
    if (text.find_first_not_of(" \t", close + 1) != std::string_view::npos) return false;
    answer->assign(text.substr(1, close - 1));
    return true;
  }
  // A quote further in is plain text and shields no comma: say "a,b" is refused.
  if (text.find(',') != std::string_view::npos) return false;
  answer->assign(text);
  return true;
}

bool IsYes(std::string_view answer) {
  size_t first = answer.find_first_not_of(" \t");
  if (first != std::string_view::npos && (answer[first] == 'N' || answer[first] == 'n'))
    return false;
  // A Y anywhere counts, so "okay" and "any" are yes, while "0" is no.
  return answer.find_first_of("Yy") != std::string_view::npos;
}

bool ReadAnswer(Console* console, Keyboard* keyboard, std::string_view prompt, bool question_mark,
                std::string* answer) {
  for (;;) {
    console->Print(prompt);
    if (question_mark) console->Print("? ");
    console->Flush();
    std::string line;
    if (!keyboard->ReadLine(&line)) return false;
    // A terminal has echoed the line and its Enter; a pipe has not.
    if (keyboard->Echoes())
      console->NoteLineEchoed();
    else
      console->EndLine();
    if (ParseAnswer(line, answer)) return true;
    console->Print("Redo from start");
    console->EndLine();
  }
}

// Shows CP437 text on a UTF-8 terminal: every byte but CR and LF becomes its CP437
// character, the graphic ones below 32 included (the usage graph draws with 0x10 and 0x1F,
// which converters that treat them as control codes drop).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The character of each byte; 0x00 shows as a blank, as on the PC screen.
const char* const kCp437[256] = {
    " ",  "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "\n", "♂", "♀", "\r", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ",  "!",  "\"", "#",  "$",  "%",  "&",  "'",  "(",  ")",  "*",  "+",  ",",  "-",  ".",  "/",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  ":",  ";",  "<",  "=",  ">",  "?",
    "@",  "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "[",  "\\", "]",  "^",  "_",
    "`",  "a",  "b",  "c",  "d",  "e",  "f",  "g",  "h",  "i",  "j",  "k",  "l",  "m",  "n",  "o",
    "p",  "q",  "r",  "s",  "t",  "u",  "v",  "w",  "x",  "y",  "z",  "{",  "|",  "}",  "~",  "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

bool Convert(FILE* in, const char* name) {
  unsigned char block[65536];
  std::string out;
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
    out.clear();
    for (size_t i = 0; i < got; ++i) out += kCp437[block[i]];
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
      std::fprintf(stderr, "cp437_to_utf8: write failed: %s\n", std::strerror(errno));
      return false;
    }
  }
  if (std::ferror(in)) {
    std::fprintf(stderr, "cp437_to_utf8: %s: read failed\n", name);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::puts("usage: cp437_to_utf8 [FILE...]\nWrites CP437 files (or standard input) as UTF-8.");
    return 0;
  }
#ifdef _WIN32
  // Bytes as they are: no CR before each LF, no end at byte 26.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  bool ok = true;
  if (argc < 2) ok = Convert(stdin, "standard input");
  for (int i = 1; i < argc; ++i) {
    FILE* in = std::fopen(argv[i], "rb");
    if (!in) {
      std::fprintf(stderr, "cp437_to_utf8: %s: %s\n", argv[i], std::strerror(errno));
      ok = false;
      continue;
    }
    ok = Convert(in, argv[i]) && ok;
    std::fclose(in);
  }
  if (std::fflush(stdout) != 0) ok = false;
  return ok ? 0 : 1;
}

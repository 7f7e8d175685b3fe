// CP437 to UTF-8 for the console, and the locale test that decides it.
#include "platform/cp437.h"

#include <cstdint>

namespace {

// The characters of bytes 128 to 255.
const uint16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The glyphs of bytes 0 to 31 (0 shows as a blank, as on the PC screen).
const uint16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// Byte 127 lies between the two tables, which cover 0 to 31 and 128 to 255, so it has its own
// constant.
const uint16_t kDeleteGlyph = 0x2302;

// Encodes one code as UTF-8 in one, two or three bytes. Three are enough because a 16-bit code
// cannot exceed 0xFFFF.
void AppendCode(uint16_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
    return;
  }
  if (code < 0x800) {
    // Two-byte lead: 0x00E9 gives C3 here, and the shared last line adds A9.
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
  } else {
    // Three-byte form: 0x2502 gives E2, then 94, and the shared last line adds 82.
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
  }
  out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

// Whether `text` holds `word` (lower case), letters a to z compared without case.
bool HoldsWord(std::string_view text, std::string_view word) {
  // Adding to `at`, rather than subtracting the sizes, keeps the unsigned test from wrapping when
  // `text` is shorter than `word`.
  for (size_t at = 0; at + word.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < word.size()) {
      char c = text[at + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) break;
      ++i;
    }
    if (i == word.size()) return true;
  }
  return false;
}

}  // namespace

void AppendCp437AsUtf8(std::string_view text, std::string* out) {
  for (char c : text) {
    // A plain char may be signed; without this cast bytes above 127 could turn negative and pass
    // the test below as ASCII.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 128) {
      // Control bytes go through unchanged here, line ends included; AppendShownOnTerminal is the
      // variant that replaces them.
      out->push_back(c);
    } else {
      AppendCode(kUpperHalf[byte - 128], out);
    }
  }
}

void AppendCp437Glyph(unsigned char byte, std::string* out) {
  if (byte < 32) {
    AppendCode(kControlGlyphs[byte], out);
  } else if (byte == 127) {
    AppendCode(kDeleteGlyph, out);
  } else if (byte < 128) {
    out->push_back(static_cast<char>(byte));
  } else {
    AppendCode(kUpperHalf[byte - 128], out);
  }
}

void AppendShownOnTerminal(std::string_view text, bool utf8, std::string* out) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    bool control = byte < 32 || byte == 127;
    // Tested before the glyph table, which would draw a tab as the circle 0x25CB. LF and CR count
    // as controls too and come out as a glyph or "?", so a caller has to end lines by other means.
    if (control && (byte == 0 || byte == '\t')) {
      out->push_back(' ');
    } else if (control) {
      if (utf8) {
        AppendCp437Glyph(byte, out);
      } else {
        out->push_back('?');
      }
    } else if (utf8 && byte >= 128) {
      AppendCp437Glyph(byte, out);
    } else {
      out->push_back(c);
    }
  }
}

bool LocaleIsUtf8(const Environment& env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::optional<std::string> value = env.Get(name);
    // A variable set to an empty text counts as unset, and the next one is asked.
    if (!value || value->empty()) continue;
    // The first non-empty variable decides alone: LC_ALL=C gives false even when LANG is
    // en_US.UTF-8.
    return HoldsWord(*value, "utf-8") || HoldsWord(*value, "utf8");
  }
  return false;
}

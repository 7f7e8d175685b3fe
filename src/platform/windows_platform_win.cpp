// CP437 and UTF-16, error texts, and the console state to put back, for the Windows twins.
#include "platform/windows_platform.h"

#include <atomic>
#include <cstdint>

namespace {

// Converts texts between the programs' byte strings and the UTF-16 of the wide API, turns error
// codes into texts, and keeps the console state that must be put back. The CP437 conversions ask
// the system twice, first for the size and then for the text, while host paths go through a coder
// that lets a lone surrogate survive the round trip. The console functions share one saved record:
// noting stores the old values first and raises a flag last, and restoring takes the flag before
// it uses the values.
const UINT kCp437 = 437;

// The atomic flags guard the plain fields beside them: a thread that sees a flag raised also sees
// the handle and modes stored before it.
struct SavedConsole {
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD output_mode = 0;
  UINT code_page = 0, input_code_page = 0;
  std::atomic<bool> output_changed{false};
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD input_mode = 0;
  std::atomic<bool> input_changed{false};
};

SavedConsole g_console;

}  // namespace

std::wstring WideText(const std::string& text) {
  // The system call treats a source length of 0 as an error, so an empty text returns early.
  if (text.empty()) return std::wstring();
  // Without a buffer the call only returns the number of UTF-16 units needed. The source length is
  // explicit, so no terminating zero is counted.
  int length =
      MultiByteToWideChar(kCp437, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(kCp437, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string NarrowText(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  int wide_length = static_cast<int>(length);
  // Without the no-best-fit flag the system would put a lookalike for some characters, and the
  // result could name another file. Both calls need the same flags, or the measured size may not
  // fit.
  int size = WideCharToMultiByte(kCp437, WC_NO_BEST_FIT_CHARS, text, wide_length, nullptr, 0, "?",
                                 nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(kCp437, WC_NO_BEST_FIT_CHARS, text, wide_length, narrow.data(), size, "?",
                      nullptr);
  return narrow;
}

std::string NarrowText(const std::wstring& text) { return NarrowText(text.data(), text.size()); }

// Written by hand rather than by the system's UTF-8 conversions, which turn a lone
// surrogate into U+FFFD and so lose the name.
std::wstring WidePath(const std::string& host_text) {
  std::wstring wide;
  wide.reserve(host_text.size());
  const size_t size = host_text.size();
  for (size_t i = 0; i < size;) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
    const unsigned char lead = static_cast<unsigned char>(host_text[i]);
    // The length of the sequence, and the bits its lead byte holds.
    size_t length = 0;  // 0: no character starts so
    uint32_t code = lead;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      // C0 and C1 could only begin overlong forms of values below 0x80, and F5 and up would pass
      // 10FFFF, so they keep length 0, as do stray continuation bytes.
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
      code = lead & 0x07;
    }
    // The end of the text is checked before any continuation byte is read.
    bool whole = length > 0 && i + length <= size;
    for (size_t k = 1; whole && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(host_text[i + k]);
      whole = (next & 0xC0) == 0x80;
      // Each continuation byte adds six bits: E2 96 A0 goes from 2 to 0x96 to 0x25A0.
      code = (code << 6) | (next & 0x3F);
    }
    // The smallest value that needs each length, so E0 80 80 (value 0, below 0x800) is refused.
    // D800 to DFFF pass on purpose: they are the lone surrogates HostText wrote.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!whole || code < least[length] || code > 0x10FFFF) {
      // Not made from a Windows name: a byte of its own, as the replacement character.
      wide += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // 1F600 becomes F600, whose upper ten bits give D83D and lower ten DE00.
      code -= 0x10000;
      wide += static_cast<wchar_t>(0xD800 + (code >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code);
    }
    i += length;
  }
  return wide;
}

std::wstring WidePath(const HostPath& path) { return WidePath(path.text); }

std::string HostText(const wchar_t* text, size_t length) {
  std::string host;
  host.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    uint32_t code = static_cast<uint16_t>(text[i]);
    // Only a high half followed by a low half is joined, D83D DE00 to 1F600. A half on its own
    // falls through to the three-byte form.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    if (code < 0x80) {
      host += static_cast<char>(code);
    } else if (code < 0x800) {
      host += static_cast<char>(0xC0 | (code >> 6));
      host += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      host += static_cast<char>(0xE0 | (code >> 12));
      host += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      host += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      host += static_cast<char>(0xF0 | (code >> 18));
      host += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      host += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      host += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return host;
}

std::string HostText(const std::wstring& text) { return HostText(text.data(), text.size()); }

std::string ErrorText(DWORD error) {
  // The system allocates the text and stores its address here, hence the casts below; it has to be
  // released with LocalFree.
  wchar_t* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // English where the system has it, as the texts on other systems are.
  DWORD length = FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0)
    length =
        FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0) text = NarrowText(buffer, length);
  if (buffer) LocalFree(buffer);
  // The line end goes first, since the period stands before it.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A text Wine lacks.
  if (text.empty() && error == 336) text = "An operation is not supported on a directory";
  if (text.empty()) text = "Windows error " + std::to_string(error);
  return text;
}

bool FailWith(std::string* err, DWORD error) {
  if (err) *err = ErrorText(error);
  return false;
}

void NoteConsoleOutputChanged(HANDLE output, DWORD old_mode, UINT old_code_page,
                              UINT old_input_code_page) {
  // A later caller's "old" mode would be one the program itself had set, so the first note stands
  // until RestoreConsole clears the flag.
  if (g_console.output_changed) return;
  g_console.output = output;
  g_console.output_mode = old_mode;
  g_console.code_page = old_code_page;
  g_console.input_code_page = old_input_code_page;
  g_console.output_changed = true;
}

void NoteConsoleInputChanged(HANDLE input, DWORD old_mode, bool changed) {
  // When `changed` is false, the handle and mode passed in are ignored.
  if (changed) {
    g_console.input = input;
    g_console.input_mode = old_mode;
  }
  g_console.input_changed = changed;
}

void RestoreConsole() {
  // Exchange hands the raised flag to one caller only, so exit and the handler's thread do not
  // both restore.
  if (g_console.input_changed.exchange(false))
    SetConsoleMode(g_console.input, g_console.input_mode);
  if (g_console.output_changed.exchange(false)) {
    SetConsoleMode(g_console.output, g_console.output_mode);
    if (g_console.code_page) SetConsoleOutputCP(g_console.code_page);
    if (g_console.input_code_page) SetConsoleCP(g_console.input_code_page);
  }
}

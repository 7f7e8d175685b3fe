// CP437 and UTF-16, error texts, and the console state to put back, for the Windows twins.
#include "platform/windows_platform.h"

#include <atomic>

namespace {

// Both conversions name this code page, so their results do not depend on the machine's own ANSI
// or OEM setting.
const UINT kCp437 = 437;

// The two halves are noted and put back separately. Each flag tells whether the fields of its half
// hold something to restore, and it is atomic because the handler runs on a thread of its own.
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
  if (text.empty()) return std::wstring();
  // The first call only measures and the second fills. The source length is passed, so no
  // terminating zero is counted or stored.
  int length =
      MultiByteToWideChar(kCp437, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(kCp437, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string NarrowText(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  int wide_length = static_cast<int>(length);
  // Without WC_NO_BEST_FIT_CHARS a character CP437 lacks could turn into a lookalike and name
  // another file.
  int size = WideCharToMultiByte(kCp437, WC_NO_BEST_FIT_CHARS, text, wide_length, nullptr, 0, "?",
                                 nullptr);
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(kCp437, WC_NO_BEST_FIT_CHARS, text, wide_length, narrow.data(), size, "?",
                      nullptr);
  return narrow;
}

std::string NarrowText(const std::wstring& text) { return NarrowText(text.data(), text.size()); }

std::string ErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, which is why its address is passed and LocalFree releases it.
  // No arguments are supplied, so inserts such as %1 must stay as text.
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
  // Line ends and spaces go first, because only then is the period the last character:
  // "Denied.\r\n" becomes "Denied." and then "Denied".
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
  // A second change must not overwrite the state found at the start.
  if (g_console.output_changed) return;
  g_console.output = output;
  g_console.output_mode = old_mode;
  g_console.code_page = old_code_page;
  g_console.input_code_page = old_input_code_page;
  // Set last, so a handler that sees the flag also sees the filled fields.
  g_console.output_changed = true;
}

void NoteConsoleInputChanged(HANDLE input, DWORD old_mode, bool changed) {
  if (changed) {
    g_console.input = input;
    g_console.input_mode = old_mode;
  }
  g_console.input_changed = changed;
}

void RestoreConsole() {
  // The exchange lets just one caller restore each half when exit and the handler meet.
  if (g_console.input_changed.exchange(false))
    SetConsoleMode(g_console.input, g_console.input_mode);
  if (g_console.output_changed.exchange(false)) {
    SetConsoleMode(g_console.output, g_console.output_mode);
    if (g_console.code_page) SetConsoleOutputCP(g_console.code_page);
    if (g_console.input_code_page) SetConsoleCP(g_console.input_code_page);
  }
}

// Starting the set-up program that sits beside the running program, with no shell.
#include "platform/real_platform.h"
#include "platform/terminal_console.h"
#include "platform/windows_platform.h"

// Takes the running program's directory, starts logtset.exe there by full path and blocks until it
// exits; its exit code is not read.
bool RealLauncher::RunSetupProgram(std::string* name, std::string* err) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) {
      *name = "logtset.exe";
      return FailWith(err, GetLastError());
    }
    // A length equal to the buffer size means a truncated path, so the buffer doubles, from 260 to
    // 520, and the call repeats.
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  // Without a separator, npos + 1 wraps to 0, leaving the bare file name.
  std::wstring path = self.substr(0, self.find_last_of(L"\\/") + 1) + L"logtset.exe";
  *name = HostText(path);

  FlushStandardConsole(false);
  // Quotes keep a path with spaces whole; CreateProcessW needs a writable buffer.
  std::wstring command_line = L"\"" + path + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process))
    return FailWith(err, GetLastError());
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  // It drew on the same screen.
  FlushStandardConsole(true);
  return true;
}

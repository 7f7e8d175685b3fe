// Ctrl-C, Ctrl-Break and the closing of the console window: the handler runs on a thread
// of its own, removes the half-written file, puts the console back and ends the process
// with the status a shell shows for the matching signal elsewhere.
#include "platform/interrupt.h"
#include "platform/windows_platform.h"

namespace {

SRWLOCK g_lock = SRWLOCK_INIT;
wchar_t g_path[32768];
bool g_installed = false;

// 128 + the number of the signal with the same meaning: SIGINT, SIGHUP, SIGTERM.
DWORD StatusFor(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return 130;
    case CTRL_CLOSE_EVENT:
      return 129;
    default:  // log-off and shut-down
      return 143;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  AcquireSRWLockExclusive(&g_lock);
  if (g_path[0]) DeleteFileW(g_path);
  RestoreConsole();
  // At once, as _exit: nothing more is flushed or written by this process.
  TerminateProcess(GetCurrentProcess(), StatusFor(event));
  return TRUE;
}

}  // namespace

void InstallConsoleHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void SetInterruptCleanup(const std::string& path_to_remove) {
  std::wstring path;
  if (!path_to_remove.empty()) {
    std::wstring wide = WideText(path_to_remove);
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    path.assign(length, L'\0');
    length = GetFullPathNameW(wide.c_str(), length, path.data(), nullptr);
    path.resize(length < path.size() ? length : 0);
  }
  InstallConsoleHandler();
  AcquireSRWLockExclusive(&g_lock);
  if (path.size() >= sizeof g_path / sizeof g_path[0]) path.clear();  // too long: nothing removed
  path.copy(g_path, path.size());
  g_path[path.size()] = 0;
  g_installed = true;
  ReleaseSRWLockExclusive(&g_lock);
}

void ClearInterruptCleanup() {
  // The handler stays: Ctrl-C still ends the program with status 130 and the console put back.
  AcquireSRWLockExclusive(&g_lock);
  g_path[0] = 0;
  g_installed = false;
  ReleaseSRWLockExclusive(&g_lock);
}

bool InterruptCleanupInstalled() { return g_installed; }

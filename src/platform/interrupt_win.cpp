// Ctrl-C, Ctrl-Break and the closing of the console window: the handler runs on a thread
// of its own, waits while a log is being put in place, removes the half-written file and
// this run's temporaries, puts the console back and ends the process with the status a
// shell shows for the matching signal elsewhere.
#include "platform/interrupt.h"

#include <string>
#include <vector>

#include "platform/windows_platform.h"

namespace {

SRWLOCK g_lock = SRWLOCK_INIT;  // guards the names below
std::wstring g_path;
std::vector<std::wstring> g_temporaries;
// Held shared between HoldInterrupts and ReleaseInterrupts; the handler takes it
// exclusively, so it waits for every holder and keeps new ones out.
SRWLOCK g_hold = SRWLOCK_INIT;
bool g_installed = false;
bool g_always = false;

// 128 + the number of the signal with the same meaning: SIGINT, SIGHUP, SIGTERM.
DWORD StatusFor(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return 130;
    case CTRL_CLOSE_EVENT: return 129;
    default:  // log-off and shut-down
      return 143;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  AcquireSRWLockExclusive(&g_hold);
  AcquireSRWLockExclusive(&g_lock);
  if (!g_path.empty()) DeleteFileW(g_path.c_str());
  for (const std::wstring& path : g_temporaries) DeleteFileW(path.c_str());
  RestoreConsole();
  // At once, as _exit: nothing more is flushed or written by this process.
  TerminateProcess(GetCurrentProcess(), StatusFor(event));
  return TRUE;
}

// The full path of a host path (relative ones from the current directory now), or
// nothing when it has none.
std::wstring FullPath(const std::string& path) {
  if (path.empty()) return std::wstring();
  std::wstring wide = WidePath(path);
  DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(length < full.size() ? length : 0);
  return full;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

void InstallConsoleHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void InstallInterruptHandlers() {
  InstallConsoleHandler();
  g_installed = true;
  g_always = true;
}

void SetInterruptCleanup(const std::string& path_to_remove) {
  std::wstring path = FullPath(path_to_remove);
  InstallConsoleHandler();
  AcquireSRWLockExclusive(&g_lock);
  g_path = path;
  g_installed = true;
  ReleaseSRWLockExclusive(&g_lock);
}

void ClearInterruptCleanup() {
  // The handler stays: Ctrl-C still ends the program with status 130 and the console put back.
  AcquireSRWLockExclusive(&g_lock);
  g_path.clear();
  if (!g_always) g_installed = false;
  ReleaseSRWLockExclusive(&g_lock);
}

bool CreateNotedTemporary(const std::string& path, const std::function<bool()>& create,
                          std::string* err) {
  std::wstring full = FullPath(path);
  if (full.empty()) return FailWith(err, ERROR_BAD_PATHNAME);
  // Held as the rename of a log is: the handler, which takes it exclusively, comes before
  // the file is made or after it is noted.
  AcquireSRWLockShared(&g_hold);
  const bool made = create();
  if (made) {
    AcquireSRWLockExclusive(&g_lock);
    g_temporaries.push_back(std::move(full));
    ReleaseSRWLockExclusive(&g_lock);
  }
  ReleaseSRWLockShared(&g_hold);
  return made;
}

void ForgetTemporary(const std::string& path) {
  std::wstring full = FullPath(path);
  AcquireSRWLockExclusive(&g_lock);
  for (size_t i = 0; i < g_temporaries.size(); ++i) {
    if (SamePath(g_temporaries[i], full)) {
      g_temporaries.erase(g_temporaries.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  ReleaseSRWLockExclusive(&g_lock);
}

void HoldInterrupts() { AcquireSRWLockShared(&g_hold); }

void ReleaseInterrupts() { ReleaseSRWLockShared(&g_hold); }

bool InterruptCleanupInstalled() { return g_installed; }

// The signal handler: only async-signal-safe calls on data prepared beforehand.
#include "platform/interrupt.h"

#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kTemporarySlots = 32;
constexpr size_t kPathBytes = 4096;

char g_path[kPathBytes];
char g_temporaries[kTemporarySlots][kPathBytes];
termios g_saved_terminal;
int g_terminal_fd = -1;
volatile sig_atomic_t g_terminal_changed = 0;
bool g_installed = false;
bool g_always = false;
sigset_t g_held_mask;

void OnSignal(int signal_number) {
  if (g_path[0]) unlink(g_path);
  for (auto& path : g_temporaries)
    if (path[0]) unlink(path);
  if (g_terminal_changed) tcsetattr(g_terminal_fd, TCSANOW, &g_saved_terminal);
  _exit(128 + signal_number);
}

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

// Keeps the signals away while the handler's data changes.
struct BlockInterrupt {
  BlockInterrupt() {
    sigset_t set = HandledSignals();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockInterrupt() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  sigset_t old_;
};

void Install() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  action.sa_mask = HandledSignals();
  for (int s : kSignals) sigaction(s, &action, nullptr);
  g_installed = true;
}

}  // namespace

void InstallInterruptHandlers() {
  BlockInterrupt block;
  Install();
  g_always = true;
}

void SetInterruptCleanup(const std::string& path_to_remove) {
  std::string path = path_to_remove;
  if (!path.empty() && path[0] != '/') {
    if (char* cwd = getcwd(nullptr, 0)) {
      path = std::string(cwd) + "/" + path;
      free(cwd);
    }
  }
  BlockInterrupt block;
  if (path.size() >= sizeof g_path) path.clear();  // too long to keep: nothing removed
  memcpy(g_path, path.c_str(), path.size() + 1);
  Install();
}

void ClearInterruptCleanup() {
  BlockInterrupt block;
  g_path[0] = 0;
  if (g_always) return;
  for (int s : kSignals) signal(s, SIG_DFL);
  g_installed = false;
}

void NoteTemporary(const std::string& path) {
  if (path.size() >= kPathBytes) return;
  BlockInterrupt block;
  for (auto& slot : g_temporaries) {
    if (!slot[0]) {
      memcpy(slot, path.c_str(), path.size() + 1);
      return;
    }
  }
}

void ForgetTemporary(const std::string& path) {
  BlockInterrupt block;
  for (auto& slot : g_temporaries)
    if (slot[0] && path == slot) slot[0] = 0;
}

void HoldInterrupts() {
  sigset_t set = HandledSignals();
  sigprocmask(SIG_BLOCK, &set, &g_held_mask);
}

void ReleaseInterrupts() { sigprocmask(SIG_SETMASK, &g_held_mask, nullptr); }

void NoteTerminalChanged(int fd, const termios* saved) {
  BlockInterrupt block;
  if (saved) {
    g_saved_terminal = *saved;
    g_terminal_fd = fd;
    g_terminal_changed = 1;
  } else {
    g_terminal_changed = 0;
  }
}

bool InterruptCleanupInstalled() { return g_installed; }

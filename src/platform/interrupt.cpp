// The SIGINT handler: only async-signal-safe calls on data prepared beforehand.
#include "platform/interrupt.h"

#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace {

char g_path[4096];
termios g_saved_terminal;
int g_terminal_fd = -1;
volatile sig_atomic_t g_terminal_changed = 0;
bool g_installed = false;

void OnInterrupt(int) {
  if (g_path[0]) unlink(g_path);
  if (g_terminal_changed) tcsetattr(g_terminal_fd, TCSANOW, &g_saved_terminal);
  _exit(130);
}

// Keeps SIGINT away while the handler's data changes.
struct BlockInterrupt {
  BlockInterrupt() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockInterrupt() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  sigset_t old_;
};

}  // namespace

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
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  g_installed = true;
}

void ClearInterruptCleanup() {
  BlockInterrupt block;
  g_path[0] = 0;
  signal(SIGINT, SIG_DFL);
  g_installed = false;
}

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

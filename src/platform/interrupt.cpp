// The signal handler: only async-signal-safe calls on data prepared beforehand.
#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <new>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kPathBytes = 4096;

// The temporaries' paths, in a chain of blocks of slots: the first is here from the start,
// the others are allocated by a thread that finds every slot taken (never by the handler,
// which only walks the chain) and kept to the end. A run has as many temporaries at once
// as it has copies waiting to be put in place, which slow syncs make many.
constexpr int kBlockSlots = 32;
struct SlotBlock {
  char paths[kBlockSlots][kPathBytes];
  SlotBlock* next;
};

char g_path[kPathBytes];
SlotBlock g_temporaries;
termios g_saved_terminal;
int g_terminal_fd = -1;
volatile sig_atomic_t g_terminal_changed = 0;
bool g_installed = false;
bool g_always = false;
// Each thread blocks the signals for itself; the saved mask is its own.
thread_local sigset_t g_held_mask;

// Several threads note and forget temporaries; the handler, on whichever thread the
// signal reached, takes the same lock. A thread holding it has the signals blocked, so
// the handler never waits for its own thread. Lock-free atomics are safe in a handler.
std::atomic_flag g_slots_busy = ATOMIC_FLAG_INIT;
// Threads between HoldInterrupts and ReleaseInterrupts, and whether the handler is
// waiting for them: a thread that would hold after that waits for the end instead.
std::atomic<int> g_holders{0};
std::atomic<bool> g_ending{false};

void Pause(long nanoseconds) {
  timespec pause = {0, nanoseconds};
  nanosleep(&pause, nullptr);
}

void LockSlots() {
  while (g_slots_busy.test_and_set(std::memory_order_acquire)) Pause(100000);
}
void UnlockSlots() { g_slots_busy.clear(std::memory_order_release); }

void OnSignal(int signal_number) {
  // Another thread putting a log in place finishes first (bounded: a thread stuck on a
  // lock the interrupted one holds must not hang the exit).
  g_ending.store(true);
  for (int waited = 0; g_holders.load() > 0 && waited < 5000; ++waited) Pause(1000000);
  // Kept locked to the end: no other thread makes a temporary the loop below misses.
  LockSlots();
  if (g_path[0]) unlink(g_path);
  for (SlotBlock* chain = &g_temporaries; chain; chain = chain->next)
    for (auto& path : chain->paths)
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
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockInterrupt() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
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

namespace {

// With the slots locked: the first free slot, or null when every one is taken.
char* FreeSlot() {
  for (SlotBlock* chain = &g_temporaries; chain; chain = chain->next)
    for (auto& slot : chain->paths)
      if (!slot[0]) return slot;
  return nullptr;
}

// Adds an empty block at the end of the chain; false when there is no memory for one.
// Allocated with the slots unlocked: a handler waiting for them on a thread it stopped
// inside the allocator would otherwise never let this allocation finish.
bool AddBlock() {
  SlotBlock* added = new (std::nothrow) SlotBlock();
  if (!added) return false;
  LockSlots();
  SlotBlock* last = &g_temporaries;
  while (last->next) last = last->next;
  last->next = added;
  UnlockSlots();
  return true;
}

bool FailNoting(std::string* err, int error) {
  if (err) *err = strerror(error);
  return false;
}

}  // namespace

bool CreateNotedTemporary(const std::string& path, const std::function<bool()>& create,
                          std::string* err) {
  if (path.size() >= kPathBytes) return FailNoting(err, ENAMETOOLONG);
  BlockInterrupt block;
  for (;;) {
    LockSlots();
    if (char* slot = FreeSlot()) {
      const bool made = create();
      if (made) memcpy(slot, path.c_str(), path.size() + 1);
      UnlockSlots();
      return made;
    }
    UnlockSlots();
    if (!AddBlock()) return FailNoting(err, ENOMEM);
  }
}

void ForgetTemporary(const std::string& path) {
  BlockInterrupt block;
  LockSlots();
  for (SlotBlock* chain = &g_temporaries; chain; chain = chain->next)
    for (auto& slot : chain->paths)
      if (slot[0] && path == slot) slot[0] = 0;
  UnlockSlots();
}

void HoldInterrupts() {
  sigset_t set = HandledSignals();
  pthread_sigmask(SIG_BLOCK, &set, &g_held_mask);
  g_holders.fetch_add(1);
  // The handler is already waiting for the holders: this thread waits for the end.
  if (g_ending.load()) {
    g_holders.fetch_sub(1);
    for (;;) Pause(100000000);
  }
}

void ReleaseInterrupts() {
  g_holders.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &g_held_mask, nullptr);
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

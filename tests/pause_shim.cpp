// Loaded into a program under test (LD_PRELOAD): holds the first rename(2) onto a chosen
// name (before it or after it) until the test says go, so the test can act at that very moment.
//
//   PAUSE_RENAME_TO  the last name of the target to hold on (e.g. RA1.LOG)
//   PAUSE_FILE       created when the rename is held; the rename goes on once the test
//                    removes it (or after 30 s)
//   PAUSE_AFTER      when set, the hold comes right after the rename is made instead
#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool held_once = false;

const char* LastName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void HoldIfChosen(const char* to) {
  const char* chosen = getenv("PAUSE_RENAME_TO");
  const char* mark = getenv("PAUSE_FILE");
  if (held_once || !chosen || !mark || strcmp(LastName(to), chosen) != 0) return;
  held_once = true;
  int fd = open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  close(fd);
  for (int waited = 0; waited < 30000 && access(mark, F_OK) == 0; waited += 5) {
    timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using RenameFunction = int (*)(const char*, const char*);
  static RenameFunction real = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
  if (!getenv("PAUSE_AFTER")) {
    HoldIfChosen(to);
    return real(from, to);
  }
  int result = real(from, to);
  if (result == 0) HoldIfChosen(to);
  return result;
}

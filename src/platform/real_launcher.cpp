// Starting the set-up program that sits beside the running program.
#include <errno.h>
#include <limits.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/real_platform.h"
#include "platform/terminal_console.h"

// Takes the directory of the running executable from /proc/self/exe, spawns logtset there with
// this process's environment and blocks until it ends, flushing the console on both sides.
extern char** environ;

bool RealLauncher::RunSetupProgram(std::string* name, std::string* err) {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length < 0) {
    *name = "logtset";
    *err = strerror(errno);
    return false;
  }
  // readlink adds no terminating null, so the length it returned bounds the text.
  std::string path(self, static_cast<size_t>(length));
  path = path.substr(0, path.rfind('/') + 1) + "logtset";
  *name = path;

  FlushStandardConsole(false);
  char program[] = "logtset";
  char* argv[] = {program, nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    *err = strerror(rc);
    return false;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  // It drew on the same screen.
  FlushStandardConsole(true);
  // True means the program was started; its exit status is not looked at.
  return true;
}

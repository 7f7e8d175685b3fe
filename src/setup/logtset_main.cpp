// The LOGTSET program: the set-up dialogue on the real platform.
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dos_file_system.h"
#include "platform/platform.h"
#include "platform/real_platform.h"
#include "setup/run_setup.h"

namespace {

const char kUsage[] = "usage: logtset [--help | --version]\n";

}  // namespace

int main(int argc, char** argv) {
  // Any argument at all ends the program here, before the dialogue starts or a file is touched.
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs("Asks the set-up questions and writes LOGTALY.CFG in the current directory, "
                 "with the door exits of the board named by RA.\n",
                 stdout);
      // Output to a pipe or file is buffered, so a failed write may show only at the flush; it
      // becomes status 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::fputs("LOGTSET v1.4\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::fputs(kUsage, stderr);
    return 64;
  }

  RealFileSystem host;
  RealEnvironment env;
  // Takes pointers to host and env, so both are declared before it and outlive it.
  DosFileSystem files(&host, &env);
  std::unique_ptr<Console> console(NewStandardConsole(env));
  RealClock clock;
  StandardKeyboard keyboard;

  Platform platform;
  platform.files = &files;
  platform.console = console.get();
  platform.clock = &clock;
  platform.env = &env;
  platform.keyboard = &keyboard;
  // The status is kept so that the console can be flushed after the dialogue and before the
  // return.
  const int status = RunSetup(platform);
  console->Flush();
  return status;
}

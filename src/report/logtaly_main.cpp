// The report program's entry point: the real platform, --help and --version.
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/dos_file_system.h"
#include "platform/real_platform.h"
#include "report/run_driver.h"

namespace {
const char kUsage[] = "usage: logtaly [--help | --version]\n";
}

int main(int argc, char** argv) {
  if (argc > 1) {
    std::string_view arg = argv[1];
    if (argc == 2 && arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs("Tallies a multi-node board's node logs into activity reports and trims the logs.\n",
                 stdout);
      // Output to a file or pipe may sit in stdio's buffer, so a full disk can show up only at
      // this flush.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && arg == "--version") {
      std::fputs("LOGTALY v1.4\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // An unknown word, or a known one with more behind it, ends here without a run.
    std::fputs(kUsage, stderr);
    return 64;
  }
  RealEnvironment env;
  RealFileSystem host;
  // It is given the addresses of host and env, so both are declared before it and destroyed after
  // it.
  DosFileSystem files(&host, &env);
  std::unique_ptr<Console> console(NewStandardConsole(env));
  RealClock clock;
  RealLauncher launcher;
  // Platform gets plain pointers; the locals above stay the owners and outlive the run.
  Platform platform;
  platform.files = &files;
  platform.console = console.get();
  platform.clock = &clock;
  platform.env = &env;
  platform.launcher = &launcher;
  int status = RunLogtaly(platform);
  console->Flush();
  return status;
}

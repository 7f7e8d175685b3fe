// The real platform a program runs on, owned in one place, and its command-line words.
#include "platform/standard_platform.h"

#include <cstdio>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/processors.h"

StandardPlatform::StandardPlatform()
    : files(&host, &env), console(NewStandardConsole(env)), interrupts(&files) {
  // SIGINT, SIGTERM and SIGHUP remove this run's temporaries and end it with 128 + n.
  InstallInterruptHandlers();
  platform.files = &files;
  platform.console = console.get();
  platform.clock = &clock;
  platform.env = &env;
  platform.launcher = &launcher;
  platform.keyboard = &keyboard;
  platform.interrupts = &interrupts;
  platform.processors = UsableProcessors();
}

static int WriteLines(FILE* stream, const char* first, const char* second, int status) {
  std::fputs(first, stream);
  std::fputc('\n', stream);
  if (second) {
    std::fputs(second, stream);
    std::fputc('\n', stream);
  }
  return std::fflush(stream) == 0 ? status : 1;
}

int AnswerArguments(int argc, char** argv, const ProgramWords& words) {
  if (argc <= 1) return -1;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    if (!words.details) return WriteLines(stdout, words.usage, words.about, 0);
    std::fputs(words.usage, stdout);
    std::fputc('\n', stdout);
    return WriteLines(stdout, words.about, words.details, 0);
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    return WriteLines(stdout, words.version, nullptr, 0);
  WriteLines(stderr, words.usage, nullptr, 64);
  return 64;
}

// The real platform a program runs on, owned in one place, and its command-line words.
#pragma once

#include <memory>

#include "platform/dos_file_system.h"
#include "platform/platform.h"
#include "platform/real_platform.h"

// Every real service, wired as the programs use them: DOS paths over the host's files.
struct StandardPlatform {
  StandardPlatform();
  RealEnvironment env;
  RealFileSystem host;
  DosFileSystem files;
  std::unique_ptr<Console> console;
  RealClock clock;
  RealLauncher launcher;
  StandardKeyboard keyboard;
  RealInterruptCleanup interrupts;
  Platform platform;
};

// What a program says of itself for --help and --version.
struct ProgramWords {
  const char* usage;              // "usage: NAME [--help | --version]"
  const char* about;              // one line on what the program does
  const char* version;            // "NAME v1.4"
  const char* details = nullptr;  // more lines for --help (files, environment, statuses)
};

// Answers --help and --version on standard output (status 0), and any other argument
// with the usage line on standard error (status 64). Returns -1 when there is no
// argument and the program should run.
int AnswerArguments(int argc, char** argv, const ProgramWords& words);

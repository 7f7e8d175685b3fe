// Starting the set-up program from the report program.
#pragma once

#include <string>

struct Launcher {
  virtual ~Launcher() = default;
  // Runs the set-up program that sits beside the running program (no shell) with the
  // same standard streams, and waits for it. False when it could not be started.
  virtual bool RunSetupProgram(std::string* name, std::string* err) = 0;
};

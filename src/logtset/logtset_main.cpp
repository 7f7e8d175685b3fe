// The LOGTSET program: the set-up dialogue on the real platform.
#include "common/version.h"
#include "logtset/run_setup.h"
#include "platform/standard_platform.h"

// Lets AnswerArguments settle a --help or --version run, and otherwise runs the dialogue on the
// real platform and exits with its status.
int main(int argc, char** argv) {
  const ProgramWords words = {
      "usage: logtset [--help | --version]",
      "Asks the set-up questions and writes LOGTALY.CFG in the current directory, "
      "with the door exits of the board named by RA.",
      "LOGTSET v" LOGTALY_VERSION};
  const int answered = AnswerArguments(argc, argv, words);
  // A negative result means the arguments settled nothing, so the dialogue goes ahead.
  if (answered >= 0) return answered;
  StandardPlatform standard;
  const int status = RunSetup(standard.platform);
  standard.console->Flush();
  return status;
}

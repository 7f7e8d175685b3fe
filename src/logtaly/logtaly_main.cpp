// The report program's entry point: the real platform, --help and --version.
#include "common/version.h"
#include "logtaly/run_driver.h"
#include "platform/standard_platform.h"

// Lets the arguments be answered first; only a negative result there leads to building the
// platform and running the report, whose status is 0, 1 for a stopped run or 2 after warnings.
int main(int argc, char** argv) {
  const ProgramWords words = {
      "usage: logtaly [--help | --version]",
      "Tallies a multi-node board's node logs into activity reports and trims the logs.",
      "LOGTALY v" LOGTALY_VERSION};
  const int answered = AnswerArguments(argc, argv, words);
  if (answered >= 0) return answered;
  StandardPlatform standard;
  const int status = RunLogtaly(standard.platform);
  standard.console->Flush();
  return status;
}

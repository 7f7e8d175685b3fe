// The report program's entry point: the real platform, --check, --help and --version.
#include <cstring>

#include "common/version.h"
#include "logtaly/run_driver.h"
#include "platform/standard_platform.h"

namespace {

// Turns the command line into an exit status. A lone --check goes straight to CheckLogtaly;
// anything else is first offered to AnswerArguments, and RunLogtaly starts only when that gives
// back a negative number. Both work on a StandardPlatform built once the arguments are settled.
// The text here reaches AnswerArguments through words.details.
const char kDetails[] =
    "\n"
    "  --check    read everything a run reads and write nothing: show the settings, each\n"
    "             node's log (DOS name, host path, size, style), the date window, what\n"
    "             trimming would keep, and every warning; exit as a run would\n"
    "  --help     show this and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Files: reads logtaly.cfg in the current directory, %RA%\\CONFIG.RA and the node\n"
    "logs; writes logtaly.log, chatrqst.rpt, cdchk.zzz and the reports there, and the\n"
    "trimmed copies RA<n>.TMP beside the logs (with Overwrite=True they replace the logs).\n"
    "As logtaly.cfg names them, also: the archive of what trimming removes (Archive_Dir),\n"
    "the daily history and its monthly report (History_File, History_Report), the web\n"
    "page (Html_File) and the JSON document (Json_File).\n"
    "Starts logtset when there is no logtaly.cfg.\n"
    "\n"
    "Environment: RA (the board directory), LOGTALY_DRIVE_<X> (the host directory of DOS\n"
    "drive X), LC_ALL, LC_CTYPE, LANG (UTF-8 or CP437 output), TERM (dumb or unset: plain\n"
    "lines, no progress display).\n"
    "\n"
    "Exit status: 0 complete; 1 did not start (failed checks, no configuration, another\n"
    "run here); 2 complete with warnings; 64 a wrong argument; 128 + n stopped by signal n.\n"
    "\n"
    "See man logtaly (on Windows, logtaly.txt) and README.";

}  // namespace

int main(int argc, char** argv) {
  // The version is joined to the text before it at compile time, so LOGTALY_VERSION has to be a
  // string literal.
  ProgramWords words = {
      "usage: logtaly [--check | --help | --version]",
      "Tallies a multi-node board's node logs into activity reports and trims the logs.",
      "LOGTALY v" LOGTALY_VERSION};
  words.details = kDetails;
  // argc counts the program's name too, so 2 means one argument; --check with more after it is
  // left to AnswerArguments.
  const bool check = argc == 2 && std::strcmp(argv[1], "--check") == 0;
  if (!check) {
    const int answered = AnswerArguments(argc, argv, words);
    // Zero is an answer as well, and ends the program with success.
    if (answered >= 0) return answered;
  }
  StandardPlatform standard;
  // Either call gives 1 when it could not start, 2 after any counted warning and 0 otherwise.
  const int status = check ? CheckLogtaly(standard.platform) : RunLogtaly(standard.platform);
  standard.console->Flush();
  return status;
}

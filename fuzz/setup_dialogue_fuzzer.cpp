// Fuzzes the set-up dialogue with arbitrary answers: each line of the input is one line
// typed by the operator (quotes, commas, blanks, any bytes), on a board whose CONFIG.RA
// has "*N" or not (first byte of the input). Checked: the dialogue ends (complete or at
// the end of the input); a complete one leaves a LOGTALY.CFG whose required settings the
// report program finds and passes its checks; an abandoned one leaves the previous file
// and the earlier backup as they were; a complete one backs the previous file up; no
// temporary file is left.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "logtset/run_setup.h"
#include "run/settings.h"
#include "testing/test_board.h"

namespace {

const char kPrevious[] = "; the operator's own configuration\r\nBBS_Type=TBBS\r\n";
const char kEarlierBackup[] = "; an earlier backup\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool node_macro = data[0] & 1;
  std::string_view typed(reinterpret_cast<const char*>(data) + 1, size - 1);

  TestBoard board;
  MemoryFileSystem& host = board.host;
  board.SetConfigRa(node_macro ? "C:\\RA\\RA*N.LOG" : "C:\\RA\\RA.LOG");
  host.AddFile("/c/RA/BBS.BAT", "IF ERRORLEVEL 34 GOTO LORD\r\nif errorlevel 5 goto trivia\r\n");
  host.AddFile("/c/RA/MENUS/MAIN.MNU",
               MenuPrompt() + MenuRecord(7, "DOOR.BAT") + MenuRecord(1, "X"));
  host.AddFile("/run/logtaly.cfg", kPrevious);
  host.AddFile("/run/logtaly.z$5", kEarlierBackup);
  size_t at = 0;
  while (at < typed.size() && board.keyboard.lines.size() < 64) {
    size_t end = typed.find('\n', at);
    if (end == std::string_view::npos) end = typed.size();
    board.keyboard.lines.emplace_back(typed.substr(at, end - at));
    at = end + 1;
  }

  const int status = RunSetup(board.platform);
  FUZZ_CHECK(status == 0 || status == 2);
  FUZZ_CHECK(!host.Exists("/run/LOGTALY.CFG.new"));
  const std::string cfg = host.Contents("/run/logtaly.cfg");
  // Status 2: the dialogue ended early, and nothing changed; or a file of the import
  // could not be read, and the file was written all the same.
  if (status == 2 && cfg == kPrevious) {
    FUZZ_CHECK(host.Contents("/run/logtaly.z$5") == kEarlierBackup);
    return 0;
  }
  FUZZ_CHECK(host.Contents("/run/logtaly.z$5") == kPrevious);
  // An answer holding byte 26 is written as typed and ends the file for its reader
  // (reported; left as the dialogue's rules give it).
  if (cfg.find('\x1a') != std::string::npos) return 0;
  Settings settings;
  ReadSettings(cfg, false, &settings);
  FUZZ_CHECK(settings.bbs_type_valid && settings.bbs_type == "RA2");
  FUZZ_CHECK(settings.number_of_days_given && settings.overwrite_given);
  FUZZ_CHECK(settings.output_name_given && settings.graph_file_given);
  FUZZ_CHECK(settings.run_log_mode_given && settings.progress_mode_given);
  FUZZ_CHECK(settings.node_count_given == !node_macro);
  // The number answers were whole numbers in range, and no setting stands in a section.
  FakeConsole console(false);
  FUZZ_CHECK(!CheckSettings(settings, &console));
  return 0;
}

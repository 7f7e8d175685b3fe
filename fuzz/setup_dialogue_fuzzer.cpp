// Fuzzes the set-up dialogue with arbitrary answers: each line of the input is one line
// typed by the operator (quotes, commas, blanks, any bytes), on a board whose CONFIG.RA
// has "*N" or not (first byte of the input). Checked: the dialogue ends (complete or at
// the end of the input); a complete one leaves a LOGTALY.CFG whose required settings the
// report program finds; an abandoned one leaves the previous file as it was; the
// previous file is the backup either way; no temporary file is left.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "logtset/run_setup.h"
#include "platform/dos_file_system.h"
#include "run/settings.h"
#include "testing/fake_platform.h"
#include "testing/memory_file_system.h"

namespace {

const char kPrevious[] = "; the operator's own configuration\r\nBBS_Type=TBBS\r\n";

std::string ConfigRa(const std::string& menu_directory, const std::string& log_path) {
  std::string bytes(1491, '\0');
  bytes[751] = static_cast<char>(menu_directory.size());
  bytes.replace(752, menu_directory.size(), menu_directory);
  bytes[1410] = static_cast<char>(log_path.size());
  bytes.replace(1411, log_path.size(), log_path);
  return bytes;
}

std::string MenuRecord(int type, const std::string& data) {
  std::string record(464, '\0');
  record[0] = static_cast<char>(type);
  record[276] = static_cast<char>(data.size());
  record.replace(277, data.size(), data);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool node_macro = data[0] & 1;
  std::string_view typed(reinterpret_cast<const char*>(data) + 1, size - 1);

  MemoryFileSystem host;
  host.AddDirectory("/run");
  host.AddFile("/c/RA/CONFIG.RA",
               ConfigRa("C:\\RA\\MENUS\\", node_macro ? "C:\\RA\\RA*N.LOG" : "C:\\RA\\RA.LOG"));
  host.AddFile("/c/RA/BBS.BAT", "IF ERRORLEVEL 34 GOTO LORD\r\nif errorlevel 5 goto trivia\r\n");
  host.AddFile("/c/RA/MENUS/MAIN.MNU",
               MenuRecord(7, " /BS=0") + MenuRecord(7, "DOOR.BAT") + MenuRecord(1, "X"));
  host.AddFile("/run/logtaly.cfg", kPrevious);
  std::string err;
  FUZZ_CHECK(host.ChangeDirectory("/run", &err));

  FakeEnvironment env;
  env.Set("LOGTALY_DRIVE_C", "/c");
  env.Set("RA", "C:\\RA");
  DosFileSystem files(&host, &env);
  FakeConsole console(false);
  FakeKeyboard keyboard;
  size_t at = 0;
  while (at < typed.size() && keyboard.lines.size() < 64) {
    size_t end = typed.find('\n', at);
    if (end == std::string_view::npos) end = typed.size();
    keyboard.lines.emplace_back(typed.substr(at, end - at));
    at = end + 1;
  }
  Platform platform;
  platform.files = &files;
  platform.console = &console;
  platform.env = &env;
  platform.keyboard = &keyboard;

  const int status = RunSetup(platform);
  FUZZ_CHECK(status == 0 || status == 2);
  FUZZ_CHECK(!host.Exists("/run/LOGTALY.CFG.new"));
  FUZZ_CHECK(host.Contents("/run/logtaly.z$5") == kPrevious);
  const std::string cfg = host.Contents("/run/logtaly.cfg");
  if (status == 2) {
    FUZZ_CHECK(cfg == kPrevious);
    return 0;
  }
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
  return 0;
}

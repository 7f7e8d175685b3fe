// Fuzzes the node log pass and the call parser over arbitrary node logs of either style,
// with trimming on, on an in-memory board. The input is a header, then a configuration
// text and node logs separated by kSeparator. Checked: every node log ends as the lines
// a plain model of the trimming rules keeps (or as it was, when data follows its byte
// 26); with a failing write, each log ends either as it was or as in the run where no
// write failed; no trimmed copy is left behind; a failed write changes no tally.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/node_log_pass.h"
#include "analysis/tallies.h"
#include "common/number_reader.h"
#include "common/text_file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/trim_model.h"
#include "logtaly/pass_display.h"
#include "run/node_discovery.h"
#include "run/progress.h"
#include "run/run_log.h"
#include "run/settings.h"
#include "run/warnings.h"
#include "testing/test_board.h"

namespace {

constexpr size_t kMaxNodes = 8;

struct Board {
  bool through_config = false;  // CONFIG.RA names C:\RA\RA*N.LOG, else LAST_NODE
  bool count_today = false;
  LogDialect dialect = LogDialect::kRa;  // of BBS_Type RA2, ELEBBS or ELEGO
  RunLogMode run_log_mode = RunLogMode::kSummary;
  int fail_writes_from = -1;
  LocalTime today;
  std::string config;
  std::vector<std::string> logs;  // node 1 first
};

// The host path of node k's log on the board.
std::string LogPath(const Board& board, size_t k) {
  return (board.through_config ? "/board/ra/RA" : "/work/RA") + std::to_string(k) + ".LOG";
}

struct Outcome {
  bool ran = false;
  std::vector<std::string> logs;  // each node log after the pass
  std::vector<NodeTally> tallies;
  std::vector<int16_t> door_minutes, door_hits;
  std::vector<std::string> leftovers;  // trimmed copies still on the board
  int warnings = 0;
  float number_of_days = 0;  // as the pass was given it
};

Outcome RunPass(const Board& board, int fail_writes_from) {
  Outcome outcome;
  outcome.number_of_days = 0;
  FakeBoard fakes(/*terminal=*/true);
  MemoryFileSystem& host = fakes.host;
  FakeEnvironment& env = fakes.env;
  DosFileSystem& dos = fakes.files;
  FakeConsole& console = fakes.console;
  const Platform& platform = fakes.platform;
  fakes.StartIn("/work");
  host.AddDirectory("/board/ra");
  env.Set("LOGTALY_DRIVE_C", "/board");
  env.Set("RA", "C:\\RA");
  if (board.through_config)
    host.AddFile("/board/ra/CONFIG.RA", ConfigRaBytes("", "C:\\RA\\RA*N.LOG"));
  for (size_t k = 1; k <= board.logs.size(); ++k)
    host.AddFile(LogPath(board, k), board.logs[k - 1]);
  fakes.clock.now = board.today;
  std::string err;

  Settings settings;
  ReadSettings(board.config, board.count_today, &settings);
  // What a run that passed its checks would hand the pass, with trimming on.
  settings.bbs_type = board.dialect == LogDialect::kEleBbs  ? "ELEBBS"
                      : board.dialect == LogDialect::kEleGo ? "ELEGO"
                                                            : "RA2";
  settings.dialect = board.dialect;
  settings.bbs_type_valid = true;
  settings.overwrite = true;
  settings.overwrite_given = true;
  if (!settings.number_of_days_given || !(settings.number_of_days >= 1) ||
      settings.number_of_days > 3.4028235e38f) {
    settings.number_of_days = 7;
    settings.number_of_days_given = true;
    settings.day_divisor = board.count_today ? 7 : 6;
  }
  settings.run_log_mode = board.run_log_mode;
  settings.node_count_given = !board.through_config;
  settings.node_count = static_cast<float>(board.logs.size());

  outcome.number_of_days = settings.number_of_days;
  NodePlan plan;
  Warnings discovery_warnings(&console);
  if (DiscoverNodes(settings, false, platform, &discovery_warnings, &plan) ||
      ProbeLogStyle(platform, &plan))
    return outcome;
  FUZZ_CHECK(plan.node_count >= 1 && static_cast<size_t>(plan.node_count) <= board.logs.size());

  if (fail_writes_from >= 0) host.FailWritesFrom(fail_writes_from);
  Tallies tallies;
  CreateTallies(settings, plan.node_count, &tallies);
  ProgressState progress;
  progress.mode = settings.progress_mode;
  progress.row = settings.game_file_15_given ? 15 : 14;
  std::unique_ptr<OutputFile> chat_file = dos.Create("chatrqst.rpt", &err);
  FUZZ_CHECK(chat_file);
  TextWriter chat(chat_file.get(), 64);
  chat.Line("Name             Reason");
  chat.EndLine();
  RunLog run_log(dos.Create("logtaly.log", &err));
  Warnings warnings(&console);

  PassContext context;
  context.platform = &platform;
  context.settings = &settings;
  context.plan = &plan;
  context.count_today = board.count_today;
  context.today = board.today;
  context.tallies = &tallies;
  PassDisplay display(&progress, &console);
  context.progress = &display;
  context.chat_report = &chat;
  context.run_log = &run_log;
  context.warnings = &warnings;
  PassNodeLogs(&context);
  (void)chat.Finish(false, &err);  // the pass's files are what is checked here
  (void)run_log.Close();

  outcome.ran = true;
  for (size_t k = 1; k <= board.logs.size(); ++k) {
    FUZZ_CHECK(host.Exists(LogPath(board, k)));
    outcome.logs.push_back(host.Contents(LogPath(board, k)));
  }
  outcome.tallies = tallies.nodes;
  for (const DoorTally& door : tallies.type15) {
    outcome.door_minutes.push_back(door.minutes);
    outcome.door_hits.push_back(door.hits);
  }
  for (const DoorTally& door : tallies.type7) {
    outcome.door_minutes.push_back(door.minutes);
    outcome.door_hits.push_back(door.hits);
  }
  for (const std::string& path : host.AllFiles()) {
    std::string capitals = ToCapitals(path);
    if (capitals.size() >= 4 && capitals.compare(capitals.size() - 4, 4, ".TMP") == 0)
      outcome.leftovers.push_back(path);
  }
  outcome.warnings = warnings.count();
  return outcome;
}

bool SameTallies(const Outcome& a, const Outcome& b) {
  if (a.tallies.size() != b.tallies.size()) return false;
  for (size_t i = 0; i < a.tallies.size(); ++i) {
    const NodeTally& x = a.tallies[i];
    const NodeTally& y = b.tallies[i];
    if (x.minutes != y.minutes || x.calls != y.calls || x.downloads != y.downloads) return false;
    if (!(x.bytes == y.bytes) && !(x.bytes != x.bytes && y.bytes != y.bytes)) return false;
  }
  return a.door_minutes == b.door_minutes && a.door_hits == b.door_hits;
}

Board ReadBoard(const uint8_t* data, size_t size) {
  Board board;
  const uint8_t flags = data[0];
  board.count_today = flags & 1;
  board.through_config = flags & 2;
  board.run_log_mode = (flags & 4)   ? RunLogMode::kDebug
                       : (flags & 8) ? RunLogMode::kNone
                                     : RunLogMode::kSummary;
  if (flags & 16) board.fail_writes_from = data[4];
  board.dialect = (flags & 32)   ? LogDialect::kEleBbs
                  : (flags & 64) ? LogDialect::kEleGo
                                 : LogDialect::kRa;
  board.today.year = 1990 + data[1] % 100;  // two-digit years 90 to 89, across 00
  board.today.month = 1 + data[2] % 12;
  board.today.day = 1 + data[3] % 31;
  board.today.hour = board.count_today ? 23 : 12;

  std::vector<std::string> parts =
      SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(data) + 5, size - 5));
  board.config = parts[0];
  for (size_t i = 1; i < parts.size() && board.logs.size() < kMaxNodes; ++i)
    board.logs.push_back(parts[i]);
  if (board.logs.empty()) board.logs.emplace_back();
  return board;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const Board board = ReadBoard(data, size);

  const Outcome clean = RunPass(board, -1);
  if (!clean.ran) return 0;
  FUZZ_CHECK(clean.leftovers.empty());
  const std::vector<std::string> model = ModelTrimmedLogs(
      board.logs, board.today, board.count_today, clean.number_of_days, board.dialect);
  for (size_t k = 0; k < board.logs.size(); ++k) {
    const std::string& log = clean.logs[k];
    FUZZ_CHECK(log == board.logs[k] ||
               IsTrimmedFrom(log, board.logs[k], board.dialect != LogDialect::kRa));
    if (DataAfterEnd(board.logs[k])) {
      FUZZ_CHECK(log == board.logs[k]);
    } else {
      ShowDifference(k + 1, model[k], log);
      FUZZ_CHECK(log == model[k]);
    }
  }

  if (board.fail_writes_from >= 0) {
    const Outcome failing = RunPass(board, board.fail_writes_from);
    FUZZ_CHECK(failing.ran);
    FUZZ_CHECK(failing.leftovers.empty());
    for (size_t k = 0; k < board.logs.size(); ++k)
      FUZZ_CHECK(failing.logs[k] == board.logs[k] || failing.logs[k] == clean.logs[k]);
    FUZZ_CHECK(SameTallies(clean, failing));
    // A log left as it was although the clean run trimmed it must have been warned about.
    for (size_t k = 0; k < board.logs.size(); ++k)
      if (failing.logs[k] != clean.logs[k]) FUZZ_CHECK(failing.warnings > 0);
  }
  return 0;
}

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
#include "common/config_ra.h"
#include "common/number_reader.h"
#include "common/text_file.h"
#include "fuzz/fuzz_check.h"
#include "platform/dos_file_system.h"
#include "platform/fake_platform.h"
#include "platform/memory_file_system.h"
#include "report/node_discovery.h"
#include "report/progress.h"
#include "report/run_log.h"
#include "report/settings.h"
#include "report/warnings.h"

namespace {

constexpr std::string_view kSeparator = "\x01\x01" "FILE\x01\x01";
constexpr size_t kMaxNodes = 8;

struct Board {
  bool through_config = false;        // CONFIG.RA names C:\RA\RA*N.LOG, else LAST_NODE
  bool count_today = false;
  RunLogMode run_log_mode = RunLogMode::kSummary;
  int fail_writes_from = -1;
  LocalTime today;
  std::string config;
  std::vector<std::string> logs;      // node 1 first
};

// The host path of node k's log on the board.
std::string LogPath(const Board& board, size_t k) {
  return (board.through_config ? "/board/ra/RA" : "/work/RA") + std::to_string(k) + ".LOG";
}

std::string ConfigRaWithLogPath(std::string_view path) {
  std::string record(kConfigRaLogBytes, '\0');
  record[1410] = static_cast<char>(path.size());
  record.replace(1411, path.size(), path);
  return record;
}

struct Outcome {
  bool ran = false;
  std::vector<std::string> logs;      // each node log after the pass
  std::vector<NodeTally> tallies;
  std::vector<int16_t> door_minutes, door_hits;
  std::vector<std::string> leftovers; // trimmed copies still on the board
  int warnings = 0;
  float number_of_days = 0;           // as the pass was given it
};

Outcome RunPass(const Board& board, int fail_writes_from) {
  Outcome outcome;
  outcome.number_of_days = 0;
  MemoryFileSystem host;
  host.AddDirectory("/work");
  host.AddDirectory("/board/ra");
  FakeEnvironment env;
  env.Set("LOGTALY_DRIVE_C", "/board");
  env.Set("RA", "C:\\RA");
  if (board.through_config) host.AddFile("/board/ra/CONFIG.RA", ConfigRaWithLogPath("C:\\RA\\RA*N.LOG"));
  for (size_t k = 1; k <= board.logs.size(); ++k) host.AddFile(LogPath(board, k), board.logs[k - 1]);
  std::string err;
  FUZZ_CHECK(host.ChangeDirectory("/work", &err));

  DosFileSystem dos(&host, &env);
  FakeConsole console(/*terminal=*/true);
  FakeClock clock;
  clock.now = board.today;
  Platform platform;
  platform.files = &dos;
  platform.console = &console;
  platform.clock = &clock;
  platform.env = &env;

  Settings settings;
  ReadSettings(board.config, board.count_today, &settings);
  // What a run that passed its checks would hand the pass, with trimming on.
  settings.bbs_type = "RA2";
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
  if (DiscoverNodes(settings, false, platform, &plan)) return outcome;
  ProbeLogStyle(&dos, &plan);
  FUZZ_CHECK(plan.node_count >= 1 && static_cast<size_t>(plan.node_count) <= board.logs.size());

  if (fail_writes_from >= 0) host.FailWritesFrom(fail_writes_from);
  Tallies tallies;
  CreateTallies(plan.node_count, &tallies);
  ProgressState progress;
  progress.mode = settings.progress_mode;
  progress.row = settings.game_file_15_given ? 15 : 14;
  std::unique_ptr<OutputFile> chat_file = dos.Create("chatrqst.rpt", &err);
  FUZZ_CHECK(chat_file);
  TextWriter chat(chat_file.get(), 64);
  chat.Line("Name             Reason");
  chat.EndLine();
  RunLog run_log;
  run_log.file = dos.Create("logtaly.log", &err);
  Warnings warnings(&console, &env);

  PassContext context;
  context.platform = &platform;
  context.settings = &settings;
  context.plan = &plan;
  context.count_today = board.count_today;
  context.today = board.today;
  context.tallies = &tallies;
  context.progress = &progress;
  context.chat_report = &chat;
  context.run_log = &run_log;
  context.warnings = &warnings;
  PassNodeLogs(&context);
  (void)chat.Finish(false, &err);  // the pass's files are what is checked here
  (void)run_log.Flush();

  outcome.ran = true;
  for (size_t k = 1; k <= board.logs.size(); ++k) {
    FUZZ_CHECK(host.Exists(LogPath(board, k)));
    outcome.logs.push_back(host.Contents(LogPath(board, k)));
  }
  outcome.tallies = tallies.nodes;
  for (const DoorEntry& door : settings.type15) {
    outcome.door_minutes.push_back(door.minutes);
    outcome.door_hits.push_back(door.hits);
  }
  for (const DoorEntry& door : settings.type7) {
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

// The trimmed log is made of the original's lines, in their order, each ended by CR LF.
bool IsTrimmedFrom(const std::string& trimmed, const std::string& original) {
  const std::vector<std::string> lines = SplitTextLines(original);
  size_t next = 0, at = 0;
  while (at < trimmed.size()) {
    size_t end = trimmed.find("\r\n", at);
    if (end == std::string::npos) return false;
    std::string_view line(trimmed.data() + at, end - at);
    while (next < lines.size() && lines[next] != line) ++next;
    if (next == lines.size()) return false;
    ++next;
    at = end + 2;
  }
  return true;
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

// The trimming rules written out plainly, line by line, for the model below.
bool Holds(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

bool IsNoise(std::string_view line) {
  for (std::string_view word : {"RAFILE", "CLEAN", "SORT", "UPDATE", "Moved", "FILELIST", "IMPORT",
                                "Removed", "Imported", "in use by another", "REARC", "Unable"})
    if (Holds(line, word)) return true;
  if (line.empty()) return true;
  return line.size() >= 24 && line.substr(14, 4) == "Area" && line[23] == '-';
}

bool IsClosingLine(std::string_view line) { return Holds(line, "off-line") || Holds(line, "Lost carrier"); }

bool IsBlank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

std::string_view Piece(std::string_view line, size_t from, size_t count) {
  return from < line.size() ? line.substr(from, count) : std::string_view();
}

int DaysBeforeMonth(std::string_view month_text) {
  static const char* const kMonths[12][2] = {
      {"JAN", "01"}, {"FEB", "02"}, {"MAR", "03"}, {"APR", "04"}, {"MAY", "05"}, {"JUN", "06"},
      {"JUL", "07"}, {"AUG", "08"}, {"SEP", "09"}, {"OCT", "10"}, {"NOV", "11"}, {"DEC", "12"}};
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const std::string month = ToCapitals(month_text);
  for (int m = 0; m < 12; ++m)
    if (month == kMonths[m][0] || month == kMonths[m][1]) return kBefore[m];
  return 0;
}

// The day number of a date text ("dd Mon ..."), its day read by the number rule.
double DayOf(std::string_view date_text, double year) {
  return year * 365 + DaysBeforeMonth(Piece(date_text, 3, 3)) +
         RoundHalfEven(ReadNumber(Piece(date_text, 0, 2)));
}

bool DataAfterEnd(std::string_view log) {
  size_t end = log.find('\x1a');
  if (end == std::string_view::npos) return false;
  return log.find_first_not_of("\r\n\x1a", end) != std::string_view::npos;
}

// What each node log holds after a pass with trimming on, by the rules as written.
std::vector<std::string> ModelTrimmedLogs(const Board& board, float number_of_days) {
  bool compact = false;
  const std::vector<std::string> first = SplitTextLines(board.logs[0]);
  for (size_t i = 0; i < first.size() && i < 200; ++i)
    if (first[i].compare(0, 4, "----") == 0 && first[i].size() >= 4) compact = true;
  const double this_year = board.today.year % 100;
  const std::string month = {static_cast<char>('0' + board.today.month / 10),
                             static_cast<char>('0' + board.today.month % 10)};
  const double today = this_year * 365 + DaysBeforeMonth(month) + board.today.day;
  std::string date_text;   // carries from one node to the next, with its year
  double year = 0;
  std::vector<std::string> result;
  for (const std::string& log : board.logs) {
    const std::vector<std::string> lines = SplitTextLines(log);
    std::string kept;
    auto keep = [&kept](std::string_view line) { kept.append(line).append("\r\n"); };
    bool pending = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      if (compact && line.compare(0, 4, "----") == 0 && line.size() >= 4) {
        date_text = std::string(Piece(line, 16, 9));
        year = RoundHalfEven(ReadNumber(Piece(date_text, 7, 2)));
        pending = true;
      } else if (!compact && !line.empty() && line[0] == '>') {
        date_text = std::string(Piece(line, 2, 6));
        year = this_year;
        pending = true;
      }
      const double day = DayOf(date_text, year);
      if (day + (static_cast<double>(number_of_days) - 1) < today) continue;
      if (IsNoise(line)) continue;
      const bool opening = Holds(line, "on-line at");
      if (pending) {
        pending = false;
        if (!opening) keep(line);
      }
      if (!opening) continue;
      // The call runs to its first closing line, or to the end of the log.
      size_t last = i;
      while (!IsClosingLine(lines[last]) && last + 1 < lines.size()) ++last;
      const bool untallied = day == today && !board.count_today;
      for (size_t j = i; j <= last; ++j) {
        if (untallied ? (j < last || !IsBlank(lines[j]) || IsClosingLine(lines[j]))
                      : !IsBlank(lines[j]))
          keep(lines[j]);
      }
      i = last;
    }
    result.push_back(kept);
  }
  return result;
}

Board ReadBoard(const uint8_t* data, size_t size) {
  Board board;
  const uint8_t flags = data[0];
  board.count_today = flags & 1;
  board.through_config = flags & 2;
  board.run_log_mode = (flags & 4) ? RunLogMode::kDebug : (flags & 8) ? RunLogMode::kNone
                                                                     : RunLogMode::kSummary;
  if (flags & 16) board.fail_writes_from = data[4];
  board.today.year = 1990 + data[1] % 100;   // two-digit years 90 to 89, across 00
  board.today.month = 1 + data[2] % 12;
  board.today.day = 1 + data[3] % 31;
  board.today.hour = board.count_today ? 23 : 12;

  std::string_view rest(reinterpret_cast<const char*>(data) + 5, size - 5);
  std::vector<std::string> parts;
  while (true) {
    size_t at = rest.find(kSeparator);
    parts.emplace_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + kSeparator.size());
  }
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
  const std::vector<std::string> model = ModelTrimmedLogs(board, clean.number_of_days);
  for (size_t k = 0; k < board.logs.size(); ++k) {
    const std::string& log = clean.logs[k];
    FUZZ_CHECK(log == board.logs[k] || IsTrimmedFrom(log, board.logs[k]));
    if (DataAfterEnd(board.logs[k])) {
      FUZZ_CHECK(log == board.logs[k]);
    } else {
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

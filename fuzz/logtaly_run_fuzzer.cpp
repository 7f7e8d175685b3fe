// Fuzzes a whole run of the report program on an in-memory board: the input is a header,
// then logtaly.cfg and node logs separated by kSeparator, so every report writer meets
// whatever tallies arbitrary logs give. Checked: the exit status is one of the three; a
// run stopped by its checks touches no log; every node log ends as it was or as the
// plain model of the trimming rules keeps it (always the model in a run without
// warnings); no trimmed copy or half-written report is left.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_reader.h"
#include "common/text_file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/trim_model.h"
#include "logtaly/run_driver.h"
#include "run/settings.h"
#include "testing/test_board.h"

namespace {

constexpr size_t kMaxNodes = 6;

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint8_t flags = data[0];
  const bool through_config = flags & 1;
  LocalTime now;
  now.year = 1990 + data[1] % 100;
  now.month = 1 + data[2] % 12;
  now.day = 1 + data[3] % 31;
  now.hour = data[4] % 24;
  now.minute = data[5] % 60;

  std::vector<std::string> parts =
      SplitFuzzInput(std::string_view(reinterpret_cast<const char*>(data) + 6, size - 6));
  const std::string config = parts[0];
  std::vector<std::string> logs(parts.begin() + 1, parts.end());
  if (logs.size() > kMaxNodes) logs.resize(kMaxNodes);

  FakeBoard board(/*terminal=*/flags & 4);  // the set-up program can't be started
  MemoryFileSystem& host = board.host;
  host.AddDirectory("/c/RA");
  host.AddFile("/c/RA/CONFIG.RA", ConfigRaBytes("", through_config ? "C:\\RA\\RA*N.LOG" : ""));
  // Logs beside the configuration (LAST_NODE) and on the board (CONFIG.RA) alike.
  std::vector<std::string> paths;
  for (size_t k = 1; k <= logs.size(); ++k) {
    paths.push_back((through_config ? "/c/RA/RA" : "/run/RA") + std::to_string(k) + ".LOG");
    host.AddFile(paths.back(), logs[k - 1]);
  }
  if (!config.empty()) host.AddFile("/run/logtaly.cfg", config);
  board.StartIn("/run");
  board.env.Set("LOGTALY_DRIVE_C", "/c");
  if (!(flags & 2)) board.env.Set("RA", "C:\\RA");
  board.clock.now = now;

  const int status = RunLogtaly(board.platform);
  FUZZ_CHECK(status == 0 || status == 1 || status == 2);
  Settings settings;
  ReadSettings(config, now.hour >= 23, &settings);
  // The nodes a run reads are a first part of these logs, so the model's first logs are
  // what the run must leave of them.
  std::vector<std::string> model;
  if (!logs.empty())
    model = ModelTrimmedLogs(logs, now, now.hour >= 23, settings.number_of_days, settings.dialect);
  const bool lf_ends = settings.dialect != LogDialect::kRa;
  for (size_t k = 0; k < logs.size(); ++k) {
    FUZZ_CHECK(host.Exists(paths[k]));
    const std::string after = host.Contents(paths[k]);
    if (status == 1) FUZZ_CHECK(after == logs[k]);
    FUZZ_CHECK(after == logs[k] || IsTrimmedFrom(after, logs[k], lf_ends));
    if (settings.overwrite && after != logs[k]) {
      ShowDifference(k + 1, model[k], after);
      FUZZ_CHECK(after == model[k]);
    }
  }
  for (const std::string& path : host.AllFiles()) {
    const std::string capitals = ToCapitals(path);
    FUZZ_CHECK(!EndsWith(capitals, ".NEW"));
    // A trimmed copy stays only when trimming is off.
    if (settings.overwrite) FUZZ_CHECK(!EndsWith(capitals, ".TMP"));
  }
  return 0;
}

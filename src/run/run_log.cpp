// The run log logtaly.log: header, environment, call lines and elapsed time.
#include "run/run_log.h"

#include <cstdint>
#include <utility>

#include "common/number_reader.h"
#include "common/text_format.h"

namespace {

// A variable whose value must not reach the run log in the clear.
bool IsSecretName(std::string_view name) {
  // Matching ignores case and position, so "my_token_dir" counts as secret too.
  std::string capitals = ToCapitals(name);
  for (const char* word : {"PASSWORD", "PASSWD", "SECRET", "TOKEN", "CREDENTIAL"}) {
    if (capitals.find(word) != std::string::npos) return true;
  }
  // Only the ending counts here: "API_KEY" matches, "KEYBOARD" does not. The length test comes
  // first because size() - 4 would wrap around for a shorter name.
  return capitals.size() >= 4 && capitals.compare(capitals.size() - 4, 4, "_KEY") == 0;
}

}  // namespace

// Members are initialised in declaration order, so `file` and `discard` exist before `writer`
// takes a pointer to one of them.
RunLog::RunLog(std::unique_ptr<OutputFile> opened, std::string create_error, size_t buffer_size)
    : file(std::move(opened)), writer(file ? file.get() : &discard, buffer_size) {
  if (!file) error = std::move(create_error);
}

// Without a file the creation error stays in `error`. No Line may follow, since `writer` was built
// on the pointer to the file destroyed here.
bool RunLog::Close() {
  if (!file) return false;
  bool ok = writer.Finish(false, &error);
  file.reset();
  return ok;
}

// Call it once `plan` is final: the node count and style are copied from it as they stand.
void WriteRunLogHeader(const Settings& settings, const NodePlan& plan, const Environment& env,
                       RunLog* log) {
  log->Line("BBS Type=" + settings.bbs_type);
  log->Line("Number of days=" + FreeNumber(settings.number_of_days));
  log->Line("Last node=" + FreeNumber(static_cast<int32_t>(plan.node_count)));
  log->Line("Overwrite = " + FreeNumber(static_cast<int32_t>(settings.overwrite ? 1 : 0)) +
            " (1=Yes, 0=No)");
  log->Line(
      "Log Style=" + FreeNumber(static_cast<int32_t>(plan.style == LogStyle::kCompact ? 1 : 0)) +
      " (1=Compact, 0=Expanded)");
  log->Line("Output name=" + settings.output_name);
  int32_t mode = settings.run_log_mode == RunLogMode::kDebug  ? 1
                 : settings.run_log_mode == RunLogMode::kNone ? 2
                                                              : 0;
  log->Line("LOGTALY Logging Mode=" + FreeNumber(mode) + " (1=Debug, 0=Summary)");
  log->Line("Output Graph to: " + settings.graph_file);
  for (const std::string& entry : env.All()) {
    // An empty string ends the list; entries after it are not written.
    if (entry.empty()) break;
    size_t equals = entry.find('=');
    std::string_view name = std::string_view(entry).substr(0, equals);
    if (equals != std::string::npos && IsSecretName(name)) {
      // The mask has a fixed length, so it does not give away the value's.
      log->Line(std::string(name) + "=********");
    } else {
      log->Line(entry);
    }
  }
}

void WriteElapsedTime(int seconds, RunLog* log) {
  log->Line("It took" + FreeNumber(static_cast<int32_t>(seconds)) + "seconds to run the program.");
}

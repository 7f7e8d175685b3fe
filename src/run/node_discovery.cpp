// How many nodes the board has, what their logs are called, and which log style they use.
#include "run/node_discovery.h"

#include <string_view>

#include "common/config_ra.h"
#include "common/number_reader.h"
#include "common/text_file.h"
#include "platform/dos_file_system.h"

namespace {

constexpr int kProbeLines = 200;
// Counted through "*N", a board has no more nodes than Last_Node allows: the count ends
// there even when every name fails to be looked at (a drive not mapped, say).
constexpr int kMostNodes = 255;
// How many numbers past a missing log are looked at for a log of the same pattern.
constexpr int kGapLook = 8;
// The reason shown for a log that is not there (its Stat tells no error).
const char kNoSuchFile[] = "no such file";

// A "Can't run!" line; when it is about the file `name`, the file's host path and `reason`
// on the next line, and the drive hint on standard error when `reason` is the error of a
// path on an unmapped drive.
void CantRun(const std::string& message, const Platform& platform, const std::string& name = "",
             const std::string& reason = "") {
  platform.console->Print(message);
  platform.console->EndLine();
  if (name.empty()) return;
  const std::string detail = FileDetailLine(platform.files, name, reason);
  if (!detail.empty()) {
    platform.console->Print(detail);
    platform.console->EndLine();
  }
  ShowUnmappedDriveHint(platform.console, reason);
}

// Why the log path could not be taken from CONFIG.RA's first `got` bytes (`err` when the
// read failed).
std::string ConfigRaFailure(bool read, size_t got, const std::string& err) {
  if (!read) return err;
  if (got < kConfigRaLogBytes)
    return "only " + std::to_string(got) + " bytes, fewer than the " +
           std::to_string(kConfigRaLogBytes) + " the log path needs";
  return "it names no log file";
}

// Whether node k's log is there to be counted. Only a missing name ends the count: a log
// that exists but can't be opened counts, and so does one whose Stat fails, which may
// well exist; the pass names either with its reason and leaves it as it was. A FIFO,
// device or directory of that name counts too, so the nodes after it are found.
bool LogIsThere(FileSystem* fs, const std::string& name, std::string* err) {
  FileInfo info;
  if (!fs->Stat(name, &info, err)) return true;
  return info.exists;
}

// Warns when the count stopped at a missing log while a log of the same pattern a few
// numbers on exists: the nodes past the gap are not read.
void WarnOfGap(const NodePlan& plan, int missing, FileSystem* fs, Warnings* warnings) {
  for (int k = missing + 1; k <= missing + kGapLook; ++k) {
    FileInfo info;
    std::string err;
    if (fs->Stat(NodeLogName(plan, k), &info, &err) && info.exists) {
      warnings->Line("LOGTALY: node " + std::to_string(missing) + "'s log " +
                         NodeLogName(plan, missing) + " is missing, so node " +
                         std::to_string(missing + 1) + " and up were not read",
                     "");
      return;
    }
  }
}

// Reads a log for a day separator, the mark of Compact style: at most 200 lines once it
// holds a line other than blank ones (*holds_line), all of it until then. False (with
// `err`) when the log can't be opened or read; a missing log, or one that is no regular
// file (the pass leaves it alone), holds no line.
bool ProbeLog(FileSystem* fs, const std::string& name, LogDialect dialect, LogStyle* style,
              bool* holds_line, std::string* err) {
  *holds_line = false;
  FileInfo info;
  if (!fs->Stat(name, &info, err)) return false;
  if (!info.exists || !info.is_regular) return true;
  std::unique_ptr<InputFile> file = fs->OpenRead(name, err);
  if (!file) return false;
  LineReader reader(file.get(), 1 << 16);
  if (dialect != LogDialect::kRa) reader.EndLinesAtLf();
  std::string_view line;
  for (int n = 0; (!*holds_line || n < kProbeLines) && reader.Next(&line); ++n) {
    if (line.find_first_not_of(' ') != std::string_view::npos) *holds_line = true;
    if (line.substr(0, 4) == "----") {
      *style = LogStyle::kCompact;
      return true;
    }
  }
  if (reader.failed()) {
    *err = reader.error();
    return false;
  }
  return true;
}

// With a given node count, an EleBBS board whose CONFIG.RA names one log without "*N"
// shares it among the nodes; otherwise the given count names RA<k>.LOG as on RA. A
// CONFIG.RA that can't be read leaves it at that.
bool FindSharedLog(const std::string& ra, const Platform& platform, NodePlan* plan) {
  std::string data, err;
  if (!ReadConfigRaBytes(platform.files, ra + "\\CONFIG.RA", kConfigRaLogBytes, &data, &err) ||
      data.size() < kConfigRaLogBytes)
    return false;
  const ConfigRa record = ParseConfigRa(data);
  if (record.log_path.empty() || record.log_path.find("*N") != std::string::npos) return false;
  plan->found_through_config = true;
  plan->log_path = record.log_path;
  plan->macro_position = 0;
  plan->first_log = record.log_path;
  plan->shared_log = true;
  return false;
}

}  // namespace

bool DiscoverNodes(const Settings& settings, bool earlier_failed, const Platform& platform,
                   Warnings* warnings, NodePlan* plan) {
  plan->first_log = "RA1.LOG";
  plan->dialect = settings.dialect;
  plan->count_given = settings.node_count_given;
  plan->node_count = 1;
  if (settings.node_count_given && settings.node_count >= 1 && settings.node_count <= 255) {
    plan->node_count = static_cast<int>(RoundHalfEven(settings.node_count));
  }
  // EleBBS keeps RA's CONFIG.RA and log names.
  if (settings.bbs_type != "RA2" && settings.dialect == LogDialect::kRa) return false;

  std::optional<std::string> ra = platform.env->Get("RA");
  if (!ra || ra->empty()) {
    CantRun("Can't run!  Can't find RA environment variable.  Do SET RA=<ra_directory>!", platform);
    return true;
  }
  if (earlier_failed) return false;
  // EleBBS nodes started in one directory share one log: a given count is theirs, when
  // CONFIG.RA names no "*N".
  const bool elebbs = settings.dialect == LogDialect::kEleBbs;
  if (settings.node_count_given) return elebbs ? FindSharedLog(*ra, platform, plan) : false;

  std::string config_path = *ra + "\\CONFIG.RA";
  std::string data, err;
  ConfigRa record;
  const bool read_whole =
      ReadConfigRaBytes(platform.files, config_path, kConfigRaLogBytes, &data, &err);
  const bool read = read_whole && data.size() >= kConfigRaLogBytes;
  if (read) record = ParseConfigRa(data);
  // EleBBS-Go names its logs elebbs<N>.log in the system directory when the path is empty.
  if (read && record.log_path.empty() && settings.dialect == LogDialect::kEleGo)
    record.log_path = *ra + "\\elebbs*N.log";
  if (!read || record.log_path.empty()) {
    CantRun("Can't run!  Can't read the log file path from " + config_path + ".", platform,
            config_path, ConfigRaFailure(read_whole, data.size(), err));
    return true;
  }
  plan->found_through_config = true;
  plan->log_path = record.log_path;
  size_t macro = plan->log_path.find("*N");
  // EleBBS-Go takes "*n" for the node as well.
  if (macro == std::string::npos && settings.dialect == LogDialect::kEleGo)
    macro = plan->log_path.find("*n");
  plan->macro_position = macro == std::string::npos ? 0 : static_cast<int>(macro) + 1;
  plan->first_log = NodeLogName(*plan, 1);
  plan->shared_log = elebbs && plan->macro_position == 0;
  // `err` ends as the error of the log that is not there.
  err.clear();
  if (plan->macro_position == 0) {
    plan->node_count = LogIsThere(platform.files, plan->first_log, &err) ? 1 : 0;
  } else {
    int k = 1;
    while (k <= kMostNodes && LogIsThere(platform.files, NodeLogName(*plan, k), &err)) ++k;
    plan->node_count = k - 1;
    if (k > 1 && k <= kMostNodes) WarnOfGap(*plan, k, platform.files, warnings);
  }
  if (plan->node_count == 0) {
    plan->node_count = 1;
    CantRun("Can't run!  Can't find node 1's log " + plan->first_log + ".", platform,
            plan->first_log, err.empty() ? kNoSuchFile : err);
    return true;
  }
  return false;
}

bool ProbeLogStyle(const Platform& platform, NodePlan* plan) {
  plan->style = LogStyle::kExpanded;
  // EleBBS-Go has one layout.
  if (plan->dialect == LogDialect::kEleGo) {
    plan->style = LogStyle::kEleGo;
    return false;
  }
  // An empty node 1 log (a quiet node after trimming, or one deleted) tells nothing of the
  // style: the next node's log tells it.
  for (int k = 1; k <= plan->node_count; ++k) {
    const std::string name = NodeLogName(*plan, k);
    bool holds_line = false;
    std::string err;
    if (!ProbeLog(platform.files, name, plan->dialect, &plan->style, &holds_line, &err)) {
      CantRun("Can't run!  Can't read node " + std::to_string(k) + "'s log " + name + ": " + err,
              platform, name, err);
      return true;
    }
    if (holds_line) return false;
  }
  return false;
}

int TaggedNode(std::string_view line) {
  if (line.size() < 22 || line[18] != 'E' || line[19] != 'L') return 0;
  int node = 0;
  size_t at = 20;
  for (; at < line.size() && at < 23 && line[at] >= '0' && line[at] <= '9'; ++at)
    node = node * 10 + (line[at] - '0');
  if (at < 22 || (at < line.size() && line[at] != ' ')) return 0;
  return node;
}

bool CountSharedLogNodes(const Platform& platform, Warnings* warnings, NodePlan* plan) {
  if (!plan->shared_log) return false;
  // A log of one node is its own, read as any other (by workers too).
  if (plan->style == LogStyle::kCompact || plan->count_given) {
    if (plan->node_count <= 1) plan->shared_log = false;
  }
  if (plan->style == LogStyle::kCompact) {
    if (plan->node_count > 1)
      warnings->Line("LOGTALY: " + std::to_string(plan->node_count) + " nodes share the log " +
                         plan->first_log +
                         " in Compact style, whose lines name no node: their calls can't be "
                         "told apart and are read as one node's",
                     "");
    return false;
  }
  if (plan->count_given) return false;
  FileSystem* fs = platform.files;
  std::string err;
  FileInfo info;
  if (!fs->Stat(plan->first_log, &info, &err) || !info.exists || !info.is_regular) return false;
  std::unique_ptr<InputFile> file = fs->OpenRead(plan->first_log, &err);
  int highest = 1;
  if (file) {
    LineReader reader(file.get(), 1 << 16);
    reader.EndLinesAtLf();
    std::string_view line;
    while (reader.Next(&line)) {
      const int node = TaggedNode(line);
      if (node > highest && node <= kMostNodes) highest = node;
    }
    if (reader.failed()) err = reader.error();
  }
  if (!file || !err.empty()) {
    CantRun("Can't run!  Can't read node 1's log " + plan->first_log + ": " + err, platform,
            plan->first_log, err);
    return true;
  }
  plan->node_count = highest;
  if (highest == 1) plan->shared_log = false;
  return false;
}

std::string NodeLogName(const NodePlan& plan, int k) {
  if (!plan.found_through_config) return "RA" + std::to_string(k) + ".LOG";
  if (plan.macro_position == 0) return plan.log_path;
  std::string name = plan.log_path;
  name.replace(static_cast<size_t>(plan.macro_position - 1), 2, std::to_string(k));
  return name;
}

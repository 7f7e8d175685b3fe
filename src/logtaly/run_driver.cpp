// The report program from start to end.
#include "logtaly/run_driver.h"

#include <memory>
#include <string>
#include <vector>

#include "analysis/node_log_pass.h"
#include "analysis/node_pool.h"
#include "analysis/tallies.h"
#include "common/config_file.h"
#include "common/number_reader.h"
#include "common/text_file.h"
#include "common/text_format.h"
#include "common/version.h"
#include "logtaly/pass_display.h"
#include "reports/activity_table.h"
#include "reports/door_reports.h"
#include "reports/usage_graph.h"
#include "run/node_discovery.h"
#include "run/progress.h"
#include "run/run_log.h"
#include "run/settings.h"
#include "run/warnings.h"

namespace {

const char kRunLogName[] = "logtaly.log";
const char kChatReportName[] = "chatrqst.rpt";

int SecondsOfDay(const LocalTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

// The configuration's name, with a warning when several names differ only in case.
std::string ChooseConfiguration(FileSystem* fs, Warnings* warnings) {
  std::vector<std::string> variants;
  std::string name = ConfigurationName(fs, &variants);
  if (variants.size() > 1)
    warnings->Line(SeveralConfigurationsWarning("LOGTALY", variants, name), "");
  return name;
}

// Why a configuration can't be used at all (and the set-up program is not started), or "".
std::string UnusableConfiguration(const FileInfo& info) {
  if (info.exists && !info.is_regular) return kNotRegularFile;
  if (info.exists && info.size > kConfigurationLimit) return "too large (more than 1 MiB)";
  return "";
}

// Makes sure a configuration exists: a missing or empty file starts the set-up program.
// Fills `bytes` (empty when there is none to read). False when the run must stop: the
// configuration is no regular file or is too large (the warning has been given).
bool LoadConfiguration(const Platform& platform, Warnings* warnings, std::string* bytes) {
  Console* console = platform.console;
  std::string err;
  FileInfo info;
  std::string name = ChooseConfiguration(platform.files, warnings);
  if (!platform.files->Stat(name, &info, &err)) info = FileInfo();
  if (std::string why = UnusableConfiguration(info); !why.empty()) {
    warnings->CantRead(name, why);
    return false;
  }
  if (!info.exists || info.size == 0) {
    console->Print("LOGTALY.CFG not found.");
    console->EndLine();
    console->EndLine();
    console->Print("Loading LOGTSET.EXE to make your config file...");
    console->EndLine();
    console->Flush();
    std::string program = "logtset", reason;
    if (platform.launcher == nullptr || !platform.launcher->RunSetupProgram(&program, &reason)) {
      warnings->CantStart(program, reason.empty() ? "no set-up program" : reason);
    }
    // The set-up program may have made the file under the new name.
    std::vector<std::string> variants;
    name = ConfigurationName(platform.files, &variants);
  }
  bytes->clear();
  if (!platform.files->Stat(name, &info, &err) || !info.exists) return true;
  if (!ReadWholeFileUpTo(platform.files, name, kConfigurationLimit, bytes, &err)) {
    warnings->CantRead(name, err);
    bytes->clear();
    return err != kNotRegularFile && err.rfind("too large", 0) != 0;
  }
  return true;
}

}  // namespace

void ShowSettingsSummary(const Settings& s, const NodePlan& plan, bool count_today,
                         Console* console) {
  auto line = [console](const std::string& text) {
    console->Print(text);
    console->EndLine();
  };
  console->EndLine();
  line("LOGTALY v" LOGTALY_VERSION " BBS Activity Reporter and Log Trimmer");
  console->EndLine();
  line("  \xFE BBS Type is " + s.bbs_type + ", with " +
       TrimLeft(NumberText(static_cast<int32_t>(plan.node_count))) + " nodes.");
  console->Print("  \xFE Process last " + TrimLeft(NumberText(s.number_of_days)) +
                 " days' activities");
  console->Print(s.overwrite ? ", and trim log files.  " : ", but don't trim log files.  ");
  // Left without a line end: the fit rule puts the next item on a line of its own.
  line(count_today ? "  \xFE Count today's activity." : "  \xFE Don't count todays' activity.");
  line(plan.style == LogStyle::kCompact ? "  \xFE Using Compact style log."
                                        : "  \xFE Using Expanded style log.");
  line("  \xFE Report output to " + s.output_name + ".A??");
  console->Print("  \xFE Graph output to " + s.graph_file + ".A??");
  line(s.orientation == GraphOrientation::kPortrait ? " using Portrait layout."
                                                    : " using Landscape layout.");
  line(s.run_log_mode == RunLogMode::kNone    ? "  \xFE Logging mode is None"
       : s.run_log_mode == RunLogMode::kDebug ? "  \xFE Logging mode is Debug"
                                              : "  \xFE Logging mode is Summary");
  if (s.game_file_15_given) {
    console->Print("  \xFE Processing ");
    console->PrintUnfitted(PictureNumber("##", static_cast<int32_t>(s.type15.size())));
    line(" Type 15's and printing results to " + s.game_file_15 + ".A??");
    console->Print("  \xFE Processing ");
    console->PrintUnfitted(PictureNumber("##", static_cast<int32_t>(s.type7.size())));
    line(" Type 7's and printing results to " + s.game_file_7 + ".A??");
  }
}

namespace {

// Closes the run log; a failure at any point of the run is one warning.
void CloseRunLog(RunLog* log, Warnings* warnings) {
  if (!log->Close()) warnings->CantWrite(kRunLogName, log->error);
}

}  // namespace

int RunLogtaly(const Platform& platform) {
  FileSystem* fs = platform.files;
  Console* console = platform.console;
  Warnings warnings(console);
  std::string err;

  bool count_today = platform.clock->Now().hour >= 23;

  // One run at a time per directory, decided before anything is written.
  bool held_elsewhere = false;
  if (!fs->LockDirectory(".", &held_elsewhere, &err)) {
    if (held_elsewhere) {
      console->Print("LOGTALY is already running in this directory.");
      console->EndLine();
      console->Flush();
      return 1;
    }
    // The directory is the host's, shown as the host names it.
    const HostPath here = fs->CurrentDirectory();
    warnings.Line("LOGTALY: can't lock " + here.text + ": " + err, err);
  }
  console->Clear();

  std::string config;
  if (!LoadConfiguration(platform, &warnings, &config)) {
    console->Flush();
    return 1;
  }

  std::unique_ptr<OutputFile> log_file = fs->Create(kRunLogName, &err);
  // A call line per call makes the run log as large as a fifth of the logs: written back
  // as it grows, closing it at the end has nothing left to push to the disk.
  if (log_file) log_file->WriteBackAsWritten();
  RunLog log(std::move(log_file), err);

  Settings read_settings;
  ReadSettings(config, count_today, &read_settings);
  const Settings& settings = read_settings;  // read-only from here on
  bool cant_run = CheckSettings(settings, console);
  NodePlan plan;
  if (DiscoverNodes(settings, cant_run, platform, &plan)) cant_run = true;
  if (cant_run) {
    CloseRunLog(&log, &warnings);
    console->Flush();
    return 1;
  }

  ProbeLogStyle(fs, &plan);
  double graph_indent = 40 - (plan.node_count * 3 + 10) / 2.0;
  WriteRunLogHeader(settings, plan, *platform.env, &log);

  LocalTime start = platform.clock->Now();
  ShowSettingsSummary(settings, plan, count_today, console);

  Tallies tallies;
  CreateTallies(settings, plan.node_count, &tallies);
  LocalTime today = platform.clock->Now();

  ProgressState progress;
  progress.mode = settings.progress_mode;
  progress.row = settings.game_file_15_given ? 15 : 14;
  progress.spinner_step = 1;

  DiscardFile discard;
  std::unique_ptr<OutputFile> chat_file = fs->Create(kChatReportName, &err);
  if (!chat_file) warnings.CantWrite(kChatReportName, err);
  TextWriter chat(chat_file ? chat_file.get() : &discard, 1 << 16);
  chat.Line("Name             Reason");
  chat.EndLine();

  PassContext pass;
  pass.platform = &platform;
  pass.settings = &settings;
  pass.plan = &plan;
  pass.count_today = count_today;
  pass.today = today;
  pass.tallies = &tallies;
  PassDisplay display(&progress, console);
  pass.progress = &display;
  pass.chat_report = &chat;
  pass.run_log = &log;
  pass.warnings = &warnings;
  // A display drawn on a terminal shows one node at a time: the nodes are passed in turn.
  pass.workers = PassWorkers(
      platform.processors, console->IsTerminal() && settings.progress_mode != ProgressMode::kNone);
  PassNodeLogs(&pass);

  console->Clear();
  FinishTallies(settings, plan.node_count, &tallies);
  WriteActivityTable(settings, plan.node_count, tallies, platform, &warnings);
  WriteUsageGraph(settings, plan.node_count, tallies, graph_indent, platform, &warnings);
  WriteDoorReports(settings, tallies, platform, &warnings);

  LocalTime end = platform.clock->Now();
  int elapsed = SecondsOfDay(end) - SecondsOfDay(start);
  if (elapsed < 0) elapsed += 86400;
  WriteElapsedTime(elapsed, &log);

  if (!chat.Finish(false, &err) && chat_file) warnings.CantWrite(kChatReportName, err);
  CloseRunLog(&log, &warnings);
  console->Flush();
  return warnings.count() > 0 ? 2 : 0;
}

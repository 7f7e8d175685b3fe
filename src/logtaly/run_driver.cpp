// The report program from start to end.
#include "logtaly/run_driver.h"

#include <memory>
#include <string>
#include <vector>

#include "analysis/log_dates.h"
#include "analysis/node_log_pass.h"
#include "analysis/node_pool.h"
#include "analysis/tallies.h"
#include "analysis/task_thread.h"
#include "common/config_file.h"
#include "common/number_reader.h"
#include "common/text_file.h"
#include "common/text_format.h"
#include "common/version.h"
#include "logtaly/history_run.h"
#include "logtaly/pass_display.h"
#include "reports/activity_table.h"
#include "reports/door_reports.h"
#include "reports/json_report.h"
#include "reports/usage_graph.h"
#include "reports/web_page.h"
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

// Makes sure a configuration exists: a missing or empty file starts the set-up program
// (unless `may_set_up` is false: a check only says so and stops). Fills `bytes` (empty
// when there is none to read). False when the run must stop: the configuration is no
// regular file, is too large, or can't be looked at or read (the warning has been given).
bool LoadConfiguration(const Platform& platform, bool may_set_up, Warnings* warnings,
                       std::string* bytes) {
  Console* console = platform.console;
  std::string err;
  FileInfo info;
  std::string name = ChooseConfiguration(platform.files, warnings);
  // A configuration that can't even be looked at is not a missing one.
  if (!platform.files->Stat(name, &info, &err)) {
    warnings->CantRead(name, err);
    return false;
  }
  if (std::string why = UnusableConfiguration(info); !why.empty()) {
    warnings->CantRead(name, why);
    return false;
  }
  if ((!info.exists || info.size == 0) && !may_set_up) {
    console->Print("LOGTALY.CFG not found: a run would start LOGTSET to make it.");
    console->EndLine();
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
  if (!platform.files->Stat(name, &info, &err)) {
    warnings->CantRead(name, err);
    return false;
  }
  if (!info.exists) return true;
  // A failed read is never an empty file, whose settings would all be reported missing.
  if (!ReadWholeFileUpTo(platform.files, name, kConfigurationLimit, bytes, &err)) {
    warnings->CantRead(name, err);
    bytes->clear();
    return false;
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
       : plan.style == LogStyle::kEleGo ? "  \xFE Using EleBBS-Go style log."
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

// One run at a time per directory, decided before anything is written. False when
// another run holds the directory (and the run ends at once).
bool LockRunDirectory(const Platform& platform, Warnings* warnings) {
  FileSystem* fs = platform.files;
  std::string err;
  bool held_elsewhere = false;
  if (fs->LockDirectory(".", &held_elsewhere, &err)) return true;
  if (held_elsewhere) {
    platform.console->Print("LOGTALY is already running in this directory.");
    platform.console->EndLine();
    platform.console->Flush();
    return false;
  }
  // The directory is the host's, shown as the host names it.
  const HostPath here = fs->CurrentDirectory();
  warnings->Line("LOGTALY: can't lock " + here.text + ": " + err, err);
  return true;
}

// The run log, or one that drops its lines and reports why it could not be created.
std::unique_ptr<RunLog> OpenRunLog(FileSystem* fs) {
  std::string err;
  std::unique_ptr<OutputFile> file = fs->Create(kRunLogName, &err);
  // A call line per call makes the run log as large as a fifth of the logs: written back
  // as it grows, closing it at the end has nothing left to push to the disk.
  if (file) file->WriteBackAsWritten();
  return std::make_unique<RunLog>(std::move(file), err);
}

// Reads and checks the settings and finds the nodes and their log style. False when the
// run can't go on (the reasons have been shown).
bool PlanRun(const Platform& platform, const std::string& config, bool count_today,
             Warnings* warnings, Settings* settings, NodePlan* plan) {
  ReadSettings(config, count_today, settings);
  bool cant_run = CheckSettings(*settings, platform.console);
  if (DiscoverNodes(*settings, cant_run, platform, warnings, plan)) cant_run = true;
  if (cant_run) return false;
  if (ProbeLogStyle(platform, plan)) return false;
  return !CountSharedLogNodes(platform, warnings, plan);
}

// chatrqst.rpt, its heading written.
struct ChatReport {
  ChatReport(FileSystem* fs, Warnings* warnings) {
    std::string err;
    file = fs->Create(kChatReportName, &err);
    if (!file) warnings->CantWrite(kChatReportName, err);
    writer = std::make_unique<TextWriter>(file ? file.get() : &discard, 1 << 16);
    writer->Line("Name             Reason");
    writer->EndLine();
  }
  void Close(Warnings* warnings) {
    std::string err;
    if (!writer->Finish(false, &err) && file) warnings->CantWrite(kChatReportName, err);
  }
  std::unique_ptr<OutputFile> file;
  DiscardFile discard;
  std::unique_ptr<TextWriter> writer;
};

// What both a run's pass and a check's work with; the progress is the caller's to set.
PassContext MakePassContext(const Platform& platform, const Settings& settings,
                            const NodePlan& plan, bool count_today, Tallies* tallies,
                            TextWriter* chat, RunLog* log, Warnings* warnings) {
  PassContext pass;
  pass.platform = &platform;
  pass.settings = &settings;
  pass.plan = &plan;
  pass.count_today = count_today;
  pass.today = platform.clock->Now();
  pass.tallies = tallies;
  pass.chat_report = chat;
  pass.run_log = log;
  pass.warnings = warnings;
  return pass;
}

// Reads every node log into the tallies, the chat report and the run log, with the
// progress display drawn as it goes.
void PassLogs(const Platform& platform, const Settings& settings, const NodePlan& plan,
              bool count_today, Tallies* tallies, TextWriter* chat, RunLog* log, Warnings* warnings,
              TaskThread* closer, HistoryRun* history) {
  ProgressState progress;
  progress.mode = settings.progress_mode;
  progress.row = settings.game_file_15_given ? 15 : 14;
  progress.spinner_step = 1;
  PassDisplay display(&progress, platform.console, platform.clock);

  PassContext pass =
      MakePassContext(platform, settings, plan, count_today, tallies, chat, log, warnings);
  pass.progress = &display;
  pass.workers = PassWorkers(platform.processors);
  pass.count_lines = display.DrawsCommitted();
  pass.closer = closer;
  PlanHistoryDays(&pass, history);
  PassNodeLogs(&pass);
}

LocalTime FirstWindowDay(const Settings& settings, const LocalTime& today);

// The window's days, oldest first, each the sum of its nodes' counts (the pass counts by
// day when a history is kept or the JSON document is written).
std::vector<DayRow> WindowDays(const DayTallies& days, const ReportWindow& window) {
  std::vector<DayRow> rows;
  const DayKey first = KeyOfDay(window.first_day), last = KeyOfDay(window.last_day);
  for (const auto& [key, counts] : days.days) {
    const DayKey day = key.first;
    if (day < first || day > last) continue;
    if (rows.empty() || KeyOfDay(rows.back().day) != day) {
      rows.emplace_back();
      rows.back().day = DayTime(day);
    }
    rows.back().calls += counts.calls;
    rows.back().minutes += counts.minutes;
  }
  return rows;
}

// The web page and the JSON document, when named, after the reports they show.
void WriteWebFiles(const Platform& platform, const Settings& settings, const NodePlan& plan,
                   const Tallies& tallies, const ReportWindow& window,
                   const std::vector<std::string>& reports, Warnings* warnings) {
  if (!settings.html_file.empty()) {
    PageInput page;
    page.board_name = settings.board_name;
    page.window = window;
    page.reports = reports;
    // The chart of calls per month, from the history this run saved.
    HistoryMonths months;
    std::string err;
    if (!settings.history_file.empty() &&
        ReadHistoryMonths(platform.files, settings.history_file, &months, &err))
      page.months = months.months;
    WriteWebPage(platform.files, settings.html_file + ".HTM", page, warnings);
  }
  if (!settings.json_file.empty()) {
    JsonInput json;
    json.window = window;
    json.node_count = plan.node_count;
    json.style = plan.style;
    json.warnings = warnings->lines();
    json.days = WindowDays(tallies.days, window);
    WriteJsonReport(platform.files, settings.json_file + ".JSN", settings, tallies, json, warnings);
  }
}

// The activity table, the usage graph and the door reports, from the finished tallies,
// then the web files drawn from them. `today` is the run's day.
void WriteReports(const Platform& platform, const Settings& settings, const NodePlan& plan,
                  const LocalTime& today, bool count_today, Tallies* tallies, Warnings* warnings) {
  const double graph_indent = 40 - (plan.node_count * 3 + 10) / 2.0;
  FinishTallies(settings, plan.node_count, tallies);
  std::vector<std::string> reports(2);
  WriteActivityTable(settings, plan.node_count, *tallies, platform, warnings, &reports[0]);
  WriteUsageGraph(settings, plan.node_count, *tallies, graph_indent, platform, warnings,
                  &reports[1]);
  WriteDoorReports(settings, *tallies, platform, warnings, &reports);
  if (settings.html_file.empty() && settings.json_file.empty()) return;
  ReportWindow window;
  window.first_day = FirstWindowDay(settings, today);
  window.last_day = today;
  window.days = static_cast<int>(settings.number_of_days);
  window.today_counts = count_today;
  window.made = platform.clock->Now();
  WriteWebFiles(platform, settings, plan, *tallies, window, reports, warnings);
}

// EleBBS logs no download's size: the run log tells how many files were not there to
// measure, so a sysop knows the byte counts fall short.
void WriteUnsizedDownloads(const NodePlan& plan, const Tallies& tallies, RunLog* log) {
  int64_t unsized = 0;
  for (int node = 1; node <= plan.node_count; ++node)
    unsized += tallies.nodes[static_cast<size_t>(node)].unsized_downloads;
  if (unsized > 0)
    log->Line(std::to_string(unsized) + " download(s) had no size: the file was not found.");
}

// Seconds from `start` to `end`, across one midnight.
int ElapsedSeconds(const LocalTime& start, const LocalTime& end) {
  const int elapsed = SecondsOfDay(end) - SecondsOfDay(start);
  return elapsed < 0 ? elapsed + 86400 : elapsed;
}

}  // namespace

int RunLogtaly(const Platform& platform) {
  Console* console = platform.console;
  Warnings warnings(console, platform.files);
  const bool count_today = platform.clock->Now().hour >= 23;

  if (!LockRunDirectory(platform, &warnings)) return 1;
  console->Clear();
  std::string config;
  if (!LoadConfiguration(platform, true, &warnings, &config)) {
    console->Flush();
    return 1;
  }
  std::unique_ptr<RunLog> log = OpenRunLog(platform.files);
  Settings settings;
  NodePlan plan;
  if (!PlanRun(platform, config, count_today, &warnings, &settings, &plan)) {
    CloseRunLog(log.get(), &warnings);
    console->Flush();
    return 1;
  }
  WriteRunLogHeader(settings, plan, *platform.env, log.get());

  const LocalTime start = platform.clock->Now();
  ShowSettingsSummary(settings, plan, count_today, console);
  Tallies tallies;
  CreateTallies(settings, plan.node_count, &tallies);
  HistoryRun history;
  LoadHistory(platform, settings, &warnings, &history);
  tallies.days.on = history.on || !settings.json_file.empty();
  ChatReport chat(platform.files, &warnings);
  // The replaced logs are closed (their pages freed) while the reports are written; it
  // ends before the run does.
  TaskThread closer;
  PassLogs(platform, settings, plan, count_today, &tallies, chat.writer.get(), log.get(), &warnings,
           &closer, &history);
  if (settings.dialect != LogDialect::kRa) WriteUnsizedDownloads(plan, tallies, log.get());
  console->Clear();
  // The history first: the web page may show its months.
  SaveHistory(platform, settings, plan.node_count, tallies, &warnings, &history);
  WriteReports(platform, settings, plan, start, count_today, &tallies, &warnings);

  WriteElapsedTime(ElapsedSeconds(start, platform.clock->Now()), log.get());
  chat.Close(&warnings);
  CloseRunLog(log.get(), &warnings);
  RepeatWarnings(warnings, console);
  console->Flush();
  return warnings.count() > 0 ? 2 : 0;
}

namespace {

// A check draws no progress: its lines are a listing.
struct NoProgress : PassProgress {
  void NodeStarted(int, uint64_t) override {}
  void PassLineRead() override {}
  void CallStarted() override {}
  void CallLineRead(bool) override {}
  void DownloadCounted() override {}
  void LinesCommitted(int64_t) override {}
};

void ShowLine(Console* console, const std::string& text) {
  console->Print(text);
  console->EndLine();
}

std::string StyleName(LogStyle style) {
  return style == LogStyle::kCompact ? "Compact"
         : style == LogStyle::kEleGo ? "EleBBS-Go"
                                     : "Expanded";
}

std::string BytesText(uint64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The web page and the JSON document a run would write. Not in the run's own summary:
// the progress display's row is fixed under it.
void ShowWebFiles(const Settings& settings, Console* console) {
  if (!settings.html_file.empty()) {
    std::string line = "  \xFE Web page output to " + settings.html_file + ".HTM";
    if (!settings.board_name.empty()) line += ", titled " + settings.board_name;
    ShowLine(console, line + ".");
  }
  if (!settings.json_file.empty())
    ShowLine(console, "  \xFE JSON output to " + settings.json_file + ".JSN.");
}

// Each node's log: its DOS name, where it is on the host, and its size now.
void ShowNodePlan(const Platform& platform, const NodePlan& plan, Console* console) {
  for (int node = 1; node <= plan.node_count; ++node) {
    const std::string name = NodeLogName(plan, node);
    std::string line = "  \xFE Node " + std::to_string(node) + "'s log " + name;
    HostPath host;
    FileInfo info;
    std::string err;
    if (!platform.files->Resolve(name, &host, &err)) {
      ShowLine(console, line + ": " + err + ".");
      continue;
    }
    // Shown whole, as the host names it: its directory's real path, then its own name.
    HostPath dir;
    if (platform.files->host()->RealPath(host.Directory(), &dir, &err))
      host = dir.Join(host.Name());
    line += " is " + host.text;
    if (!platform.files->Stat(name, &info, &err))
      line += ", which can't be looked at: " + err;
    else if (!info.exists)
      line += ", missing";
    else if (!info.is_regular)
      line += ", not a regular file";
    else
      line += ", " + BytesText(info.size);
    ShowLine(console, line + ".");
  }
}

int DayNumberOf(const LocalTime& day) {
  const char month[3] = {static_cast<char>('0' + day.month / 10 % 10),
                         static_cast<char>('0' + day.month % 10), 0};
  return DayNumber(day.day, month, day.year % 100);
}

LocalTime DayBefore(LocalTime day) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (--day.day > 0) return day;
  if (--day.month == 0) {
    day.month = 12;
    --day.year;
  }
  const bool leap = day.year % 4 == 0 && (day.year % 100 != 0 || day.year % 400 == 0);
  day.day = kDays[day.month - 1] + (day.month == 2 && leap ? 1 : 0);
  return day;
}

// The first day whose lines the pass keeps and counts, by the day numbers it compares.
LocalTime FirstWindowDay(const Settings& settings, const LocalTime& today) {
  const int today_number = DayNumberOf(today);
  const double days_back = static_cast<double>(settings.number_of_days) - 1;
  LocalTime first = today;
  for (int turn = 0; turn < 100000 && days_back >= 0; ++turn) {
    const LocalTime before = DayBefore(first);
    if (DayNumberOf(before) + days_back < today_number) break;
    first = before;
  }
  return first;
}

// The days whose lines the pass keeps and counts, by the day numbers it compares.
void ShowDateWindow(const Settings& settings, const LocalTime& today, bool count_today,
                    Console* console) {
  if (static_cast<double>(settings.number_of_days) - 1 < 0) {
    ShowLine(console, "  \xFE Date window: no day; every dated line would be trimmed.");
    return;
  }
  const LocalTime first = FirstWindowDay(settings, today);
  ShowLine(console, "  \xFE Date window: " + DateText(first) + " to " + DateText(today) +
                        (count_today ? "." : "; today's calls are kept but not counted."));
}

// What the pass learned of each log: its style and what trimming would keep.
void ShowNodeChecks(const Settings& settings, const NodePlan& plan,
                    const std::vector<NodeCheck>& checks, Console* console) {
  const std::string style = StyleName(plan.style);
  for (int node = 1; node <= plan.node_count; ++node) {
    const NodeCheck& check = checks[node - 1];
    std::string line = "  \xFE Node " + std::to_string(node) + ": ";
    if (!check.read) {
      ShowLine(console, line + "not read.");
      continue;
    }
    line += !check.non_blank   ? "no lines"
            : check.date_lines ? style + " date lines"
                               : "no " + style + " date lines";
    if (check.kept_bytes < 0)
      line += "; nothing would be trimmed";
    else
      line += std::string("; ") + (settings.overwrite ? "trimming" : "its trimmed copy") +
              " would keep " + std::to_string(check.kept_bytes) + " of its " +
              BytesText(check.size);
    ShowLine(console, line + ".");
    if (!check.archive_files.empty()) {
      std::string files;
      for (const std::string& name : check.archive_files)
        files += (files.empty() ? "" : ", ") + name;
      ShowLine(console, "    What it would lose goes to the archive: " + files + ".");
    }
  }
}

}  // namespace

int CheckLogtaly(const Platform& platform) {
  Console* console = platform.console;
  Warnings warnings(console);
  const LocalTime today = platform.clock->Now();
  const bool count_today = today.hour >= 23;

  // The lock writes nothing, and tells whether a run could start now.
  if (!LockRunDirectory(platform, &warnings)) return 1;
  std::string config;
  Settings settings;
  NodePlan plan;
  if (!LoadConfiguration(platform, false, &warnings, &config) ||
      !PlanRun(platform, config, count_today, &warnings, &settings, &plan)) {
    console->Flush();
    return 1;
  }
  ShowSettingsSummary(settings, plan, count_today, console);
  ShowWebFiles(settings, console);
  ShowNodePlan(platform, plan, console);
  ShowDateWindow(settings, today, count_today, console);
  ShowHistoryPlan(platform, settings, today, count_today, console);

  Tallies tallies;
  CreateTallies(settings, plan.node_count, &tallies);
  DiscardFile discard;
  TextWriter chat(&discard, 1 << 16);
  RunLog log(nullptr, "");
  NoProgress progress;
  std::vector<NodeCheck> checks(static_cast<size_t>(plan.node_count));
  PassContext pass =
      MakePassContext(platform, settings, plan, count_today, &tallies, &chat, &log, &warnings);
  pass.today = today;
  pass.progress = &progress;
  pass.check_only = true;
  pass.checks = &checks;
  PassNodeLogs(&pass);
  ShowNodeChecks(settings, plan, checks, console);
  ShowLine(console,
           "Nothing was written: a run's warnings about the files it writes can't be "
           "known here.");
  console->Flush();
  return warnings.count() > 0 ? 2 : 0;
}

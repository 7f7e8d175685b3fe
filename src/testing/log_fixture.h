// Synthetic node log lines in both log styles, and a board to run the pass on, for tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/node_log_pass.h"
#include "analysis/tallies.h"
#include "common/text_file.h"
#include "logtaly/pass_display.h"
#include "platform/dos_file_system.h"
#include "run/node_discovery.h"
#include "run/progress.h"
#include "run/run_log.h"
#include "run/settings.h"
#include "run/warnings.h"
#include "testing/fake_platform.h"
#include "testing/memory_file_system.h"
#include "testing/test_board.h"

// Compact style: time stamp at column 3, the caller's name (or event text) at column 13.
inline std::string Compact(const std::string& time, const std::string& text) {
  return "+ " + time + "  " + text;
}
// Compact day separator: the 9-character date text ("15 Jan 94") at column 17.
inline std::string CompactDate(const std::string& date) { return "----------  Sat " + date; }
// Expanded style: time stamp at column 10, the caller's name at column 24.
inline std::string Expanded(const std::string& time, const std::string& text) {
  return "+ 15 Jan " + time + "      " + text;
}
// Expanded date line: the 6-character date text ("15 Jan") at column 3.
inline std::string ExpandedDate(const std::string& date) { return "> " + date + "  Sat"; }

// Lines joined with CR LF, the last one ended too.
inline std::string LogText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A board on drive C: (host /c) with the program started in /work, on 15 Jan 1994.
struct Board : FakeBoard {
  Settings settings;
  NodePlan plan;
  Tallies tallies;
  ProgressState progress;
  Warnings warnings{&console, &files};
  bool count_today = false;
  LocalTime today;
  int workers = 1;
  uint64_t piece_bytes = kPieceBytes;
  std::string chat_text, run_log_text;
  bool check_only = false;        // a check: no run log or chat report is made either
  std::vector<NodeCheck> checks;  // what a check learned, per node

  Board() : FakeBoard(/*terminal=*/true) {
    env.Set("LOGTALY_DRIVE_C", "/c");
    host.AddDirectory("/c/ra");
    StartIn("/work");
    settings.number_of_days = 7;
    settings.run_log_mode = RunLogMode::kSummary;
    plan.found_through_config = true;
    plan.log_path = "C:\\RA\\RA*N.LOG";
    plan.macro_position = 9;
    plan.style = LogStyle::kCompact;
    today.year = 1994;
    today.month = 1;
    today.day = 15;
  }

  // Node k's log at /c/ra/RA<k>.LOG.
  void AddLog(int node, const std::vector<std::string>& lines) {
    host.AddFile("/c/ra/RA" + std::to_string(node) + ".LOG", LogText(lines));
  }

  void Run() {
    CreateTallies(settings, plan.node_count, &tallies);
    std::string err;
    RunLog run_log(check_only ? nullptr : host.Create(HostPath("/work/logtaly.log"), &err));
    std::unique_ptr<OutputFile> chat_file = check_only
                                                ? std::make_unique<DiscardFile>()
                                                : host.Create(HostPath("/work/chatrqst.rpt"), &err);
    TextWriter chat(chat_file.get());
    PassContext context;
    context.platform = &platform;
    context.settings = &settings;
    context.plan = &plan;
    context.count_today = count_today;
    context.today = today;
    context.tallies = &tallies;
    PassDisplay display(&progress, platform.console);
    context.progress = &display;
    context.chat_report = &chat;
    context.run_log = &run_log;
    context.warnings = &warnings;
    context.workers = workers;
    context.piece_bytes = piece_bytes;
    checks.assign(static_cast<size_t>(plan.node_count), NodeCheck());
    context.check_only = check_only;
    context.checks = check_only ? &checks : nullptr;
    PassNodeLogs(&context);
    chat.Finish(false, &err);
    if (check_only) return;
    run_log.Close();
    chat_text = host.Contents("/work/chatrqst.rpt");
    run_log_text = host.Contents("/work/logtaly.log");
  }
};

// A run's share in the daily history: read before the pass, merged and replaced after it,
// and the monthly report drawn from it.
#include "logtaly/history_run.h"

#include <algorithm>
#include <string>

#include "analysis/history_days.h"
#include "reports/history_report.h"

// Carries one HistoryRun through a run. LoadHistory comes first, as its `on` flag gates both later
// steps: PlanHistoryDays, which sets the days to replace before the pass, and SaveHistory, which
// merges the pass's counts and writes them. With no history named, or one that can't be read, `on`
// stays false and nothing is written over. ShowHistoryPlan stands apart: it reads the history for
// itself and only prints.
void LoadHistory(const Platform& platform, const Settings& settings, Warnings* warnings,
                 HistoryRun* run) {
  *run = HistoryRun();
  if (settings.history_file.empty()) return;
  std::string file, err;
  if (!ReadHistory(platform.files, settings.history_file, &run->history, &file, &err)) {
    warnings->CantRead(file, err);
    return;
  }
  // Set even when no history exists yet: the read then succeeds with history.found false, which
  // marks a first run.
  run->on = true;
}

void PlanHistoryDays(PassContext* pass, HistoryRun* run) {
  if (!run->on) return;
  run->replaced = WindowDays(*pass->settings, pass->today, pass->count_today);
  if (run->history.found) return;
  run->filled.on = true;
  pass->count_before_window = true;
}

namespace {

void ShowLine(Console* console, const std::string& text) {
  console->Print(text);
  console->EndLine();
}

}  // namespace

void ShowHistoryPlan(const Platform& platform, const Settings& settings, const LocalTime& today,
                     bool count_today, Console* console) {
  if (settings.history_file.empty()) {
    if (!settings.history_report.empty())
      ShowLine(console, "  \xFE Monthly report: not written, as no History_File is given.");
    return;
  }
  const std::string csv = HistoryCsvName(settings.history_file);
  const std::string dor = HistoryDoorName(settings.history_file);
  History history;
  std::string file, err;
  if (!ReadHistory(platform.files, settings.history_file, &history, &file, &err)) {
    ShowLine(console, "  \xFE History: " + file + " can't be read (" + err +
                          "); a run would leave the history as it is.");
    return;
  }
  // With three days on 22 Dec and today not counted, this gives 20 to 21 Dec.
  const ReplacedDays days = WindowDays(settings, today, count_today);
  std::string line = "  \xFE History: " + csv + " and " + dor;
  if (!history.found) {
    line +=
        " would be made, with every day the logs hold up to " + DateText(DayTime(days.last)) + ".";
  } else if (days.first > days.last) {
    line += " would be written again, no day's rows changed.";
  } else {
    line += " would be replaced, with the rows of " + DateText(DayTime(days.first)) + " to " +
            DateText(DayTime(days.last)) + " counted again (" +
            std::to_string(history.rows.size()) + " rows now).";
  }
  ShowLine(console, line);
  if (!settings.history_report.empty())
    ShowLine(console, "  \xFE Monthly report: " + settings.history_report + ".ANS and " +
                          settings.history_report + ".ASC would be written.");
}

void SaveHistory(const Platform& platform, const Settings& settings, int node_count,
                 const Tallies& tallies, Warnings* warnings, HistoryRun* run) {
  if (!run->on) return;
  // A copy to add to: the reports written later still read the days in `tallies`.
  DayTallies days = tallies.days;
  if (run->filled.on) {
    // The fill stops at replaced.first, so that day may move back only afterwards. With a window
    // from 20 Dec and a call on 15 Dec, the range then starts at 15 Dec and the merge takes in the
    // older day.
    FillDaysBefore(tallies, run->replaced.first, &run->filled);
    AddDayTallies(run->filled, &days);
    for (const auto& [key, counts] : run->filled.days)
      run->replaced.first = std::min(run->replaced.first, key.first);
  }
  MergeDays(days, settings, node_count, run->replaced, &run->history);
  std::string file, err;
  // A failed write also skips the monthly report, so it never shows rows that were not saved.
  if (!WriteHistory(platform.files, settings.history_file, run->history, &file, &err)) {
    warnings->CantWrite(file, err);
    return;
  }
  if (!settings.history_report.empty())
    WriteHistoryReport(settings, MonthsOfHistory(run->history.rows), platform, warnings);
}

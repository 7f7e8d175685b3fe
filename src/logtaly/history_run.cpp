// A run's share in the daily history: read before the pass, merged and replaced after it,
// and the monthly report drawn from it.
#include "logtaly/history_run.h"

#include <algorithm>
#include <string>

#include "analysis/history_days.h"
#include "reports/history_report.h"

void LoadHistory(const Platform& platform, const Settings& settings, Warnings* warnings,
                 HistoryRun* run) {
  *run = HistoryRun();
  if (settings.history_file.empty()) return;
  std::string file, err;
  if (!ReadHistory(platform.files, settings.history_file, &run->history, &file, &err)) {
    warnings->CantRead(file, err);
    return;
  }
  run->on = true;
}

void PlanHistoryDays(const PassContext& pass, HistoryRun* run) {
  if (!run->on) return;
  run->replaced = WindowDays(*pass.settings, pass.today, pass.count_today);
  if (run->history.found) return;
  run->filled.on = true;
  run->filled.read_whole.assign(static_cast<size_t>(pass.plan->node_count) + 1, 1);
  TallyDaysBefore(pass, run->replaced.first, &run->filled);
  for (const auto& [key, counts] : run->filled.days)
    run->replaced.first = std::min(run->replaced.first, key.first);
}

void SaveHistory(const Platform& platform, const Settings& settings, int node_count,
                 const Tallies& tallies, Warnings* warnings, HistoryRun* run) {
  if (!run->on) return;
  DayTallies days = tallies.days;
  if (run->filled.on) {
    AddDayTallies(run->filled, &days);
    for (size_t node = 0; node < days.read_whole.size(); ++node)
      days.read_whole[node] = days.read_whole[node] && run->filled.read_whole[node];
  }
  MergeDays(days, settings, node_count, run->replaced, &run->history);
  std::string file, err;
  if (!WriteHistory(platform.files, settings.history_file, run->history, &file, &err)) {
    warnings->CantWrite(file, err);
    return;
  }
  if (!settings.history_report.empty())
    WriteHistoryReport(settings, MonthsOfHistory(run->history.rows), platform, warnings);
}

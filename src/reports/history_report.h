// The monthly report: a row per month of the daily history's last months, a bar of calls
// per month, and the totals since its first day.
#pragma once

#include <string>

#include "analysis/history_file.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "run/warnings.h"

// The months the report shows at most: with its title, heading and totals rows it fills
// a caller's 24-row screen.
constexpr int kReportMonths = 21;

// The coloured (.ANS) and plain (.ASC) texts of the report.
std::string HistoryReportText(const HistoryMonths& months, const LocalTime& now, bool coloured);

// Writes HISTORY_REPORT + ".ANS" and ".ASC".
void WriteHistoryReport(const Settings& settings, const HistoryMonths& months,
                        const Platform& platform, Warnings* warnings);

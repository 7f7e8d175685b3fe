// The reports as one self-contained HTML page, drawn from their coloured texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/history_file.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "run/warnings.h"

// The days a run counted, and when it ran.
struct ReportWindow {
  LocalTime first_day;
  LocalTime last_day;  // the run's day
  int days = 0;
  bool today_counts = false;
  LocalTime made;  // the moment the run wrote its reports
};

// What the page shows.
struct PageInput {
  std::string board_name;  // CP437, as written in the settings; "" for none
  ReportWindow window;
  std::vector<std::string> reports;  // the coloured (.ANS) texts, in the page's order
  std::vector<MonthRow> months;      // oldest first; the chart shows the last 24
};

// The whole page: UTF-8, HTML5, its style inline, nothing loaded from elsewhere.
std::string MakeWebPage(const PageInput& input);

// The chart of calls per month as an inline SVG element ("" for no month).
std::string MonthChart(const std::vector<MonthRow>& months);

// Replaces `name` (as built from the settings, with ".HTM") by the page.
void WriteWebPage(FileSystem* fs, const std::string& name, const PageInput& input,
                  Warnings* warnings);

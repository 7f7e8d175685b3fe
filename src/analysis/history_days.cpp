// Which days a run puts in the daily history: the complete days of its window, and on the
// first run every day still in the logs before it.
#include "analysis/history_days.h"

#include <memory>
#include <string>

#include "analysis/call_parser.h"
#include "analysis/log_reading.h"
#include "analysis/pass_run.h"

namespace {

// The day number the window compares, of a calendar day.
double DayNumberOf(const LocalTime& day) {
  const char month[3] = {static_cast<char>('0' + day.month / 10 % 10),
                         static_cast<char>('0' + day.month % 10), 0};
  return DayNumber(day.day, month, day.year % 100);
}

}  // namespace

ReplacedDays WindowDays(const Settings& settings, const LocalTime& today, bool count_today) {
  ReplacedDays days;
  LocalTime date_only;
  date_only.year = today.year;
  date_only.month = today.month;
  date_only.day = today.day;
  const LocalTime last = count_today ? date_only : PreviousDay(date_only);
  days.last = KeyOfDay(last);
  days.first = days.last + 1;
  const double days_back = static_cast<double>(settings.number_of_days) - 1;
  if (!(days_back >= 0)) return days;
  const double today_number = DayNumberOf(date_only);
  // As the pass decides: a day is in the window when its number + days_back reaches today's.
  LocalTime first = date_only;
  for (int turn = 0; turn < 1000000; ++turn) {
    const LocalTime before = PreviousDay(first);
    if (DayNumberOf(before) + days_back < today_number) break;
    first = before;
  }
  if (KeyOfDay(first) <= days.last) days.first = KeyOfDay(first);
  return days;
}

void TallyDaysBefore(const PassContext& context, DayKey before, DayTallies* days) {
  // Every dated line counts, and nothing but the day counts is kept.
  Settings all = *context.settings;
  all.number_of_days = 1e9f;
  all.run_log_mode = RunLogMode::kNone;
  const DateRules dates = MakeDateRules(context.plan->style, context.today);
  LogReadRules rules;
  rules.settings = &all;
  rules.dates = &dates;
  rules.count_today = true;
  rules.today = context.today;
  Tallies scratch;
  CreateTallies(all, context.plan->node_count, &scratch);
  DiscardFile discard;
  TextWriter chat(&discard, 1 << 16), trimmed(&discard, 1 << 16);
  RunLog run_log(nullptr, "");
  NodeOutputs outputs;
  outputs.tallies = &scratch;
  outputs.chat_report = &chat;
  outputs.run_log = &run_log;
  LogDate seen_date;
  outputs.seen_date = &seen_date;
  FileSystem* fs = context.platform->files;
  LogDate date;  // carries over from one node's log to the next, as in the pass
  std::unique_ptr<LineReader> reader;
  for (int node = 1; node <= context.plan->node_count; ++node) {
    std::string err;
    std::unique_ptr<InputFile> file = fs->OpenRead(NodeLogName(*context.plan, node), &err);
    if (!file) {
      days->read_whole[static_cast<size_t>(node)] = 0;
      continue;
    }
    if (!reader) {
      reader = std::make_unique<LineReader>(file.get(), kInTurnBlockBytes);
      reader->MarkPairs(&CallKeywords().classes());
    } else {
      reader->Restart(file.get());
    }
    LogForm form;
    ReadLogLines(rules, node, reader.get(), &trimmed, &date, nullptr, outputs, 0, &form);
    if (reader->failed()) days->read_whole[static_cast<size_t>(node)] = 0;
  }
  DayTallies earlier;
  for (const auto& [key, counts] : scratch.days.days)
    if (key.first < before) earlier.days[key] = counts;
  AddDayTallies(earlier, days);
}

// The daily history: NAME.CSV (a row per day and node) and NAME.DOR (a row per day and
// door entry), kept past the logs, and its months for the reports.
#include "analysis/history_file.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "common/report_pair.h"

namespace {

// HistoryCsvText writes this line and SplitRows demands it back byte for byte, so changing a
// column name here makes every file already written fail to parse. The column order is also fixed
// by the field numbers in ParseHistoryCsv.
const char kCsvHeader[] = "date,node,calls,minutes,downloads,bytes,chat_requests";
const char kDoorHeader[] = "date,type,key,name,uses,minutes";

// Pads with zeros on the left up to `width` and cuts nothing when the value is longer: 5 at width
// 2 gives "05", 123 stays "123". The longest uint64_t has 20 digits, so the buffer can't overflow.
// to_chars writes no terminator, hence the append by range.
void AppendDigits(uint64_t value, int width, std::string* out) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) *out += '0';
  out->append(digits, end);
}

// YYYY-MM-DD, as a spreadsheet reads a date.
void AppendDay(DayKey day, std::string* out) {
  // A DayKey is the decimal number YYYYMMDD: 20240305 splits into 2024, 3 and 5 and comes out as
  // 2024-03-05. Keys therefore compare in date order as plain integers.
  AppendDigits(static_cast<uint64_t>(day / 10000), 4, out);
  *out += '-';
  AppendDigits(static_cast<uint64_t>(day / 100 % 100), 2, out);
  *out += '-';
  AppendDigits(static_cast<uint64_t>(day % 100), 2, out);
}

// A text field: quoted, its quotes doubled, when it holds a comma, a quote or a line end.
void AppendField(const std::string& text, std::string* out) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    *out += text;
    return;
  }
  *out += '"';
  for (char c : text) {
    if (c == '"') *out += '"';
    *out += c;
  }
  *out += '"';
}

// Splits one line into its fields; false when a quoted field is not closed.
bool SplitFields(std::string_view line, std::vector<std::string>* fields) {
  // Each turn of the loop reads one field and stops at a comma or the line's end. A comma at the
  // very end still opens one more, empty field: "a," gives "a" and "", and an empty line gives one
  // empty field.
  fields->clear();
  std::string field;
  size_t at = 0;
  for (;;) {
    field.clear();
    if (at < line.size() && line[at] == '"') {
      ++at;
      for (;;) {
        if (at >= line.size()) return false;
        if (line[at] == '"') {
          // A doubled quote stands for one quote inside the field; a single one closes it. So
          // "a""b",c in the line yields a"b and then c.
          if (at + 1 < line.size() && line[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field += line[at++];
      }
      // After the closing quote only a comma or the line's end may follow; text such as "a"b makes
      // the line a bad one.
      if (at < line.size() && line[at] != ',') return false;
    } else {
      const size_t comma = std::min(line.find(',', at), line.size());
      field.assign(line.substr(at, comma - at));
      at = comma;
    }
    fields->push_back(field);
    if (at >= line.size()) return true;
    ++at;  // the comma
  }
}

// Takes plain decimal digits over the whole text. from_chars accepts no blank or sign for an
// unsigned value and reports overflow through `ec`, and the `ptr == end` test turns down trailing
// characters such as in "12x".
bool ReadCount(const std::string& text, uint64_t* value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

bool ReadDay(const std::string& text, DayKey* day) {
  uint64_t year, month, date;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // The lengths are fixed by the test above, so the three cuts are in range, and ReadCount rejects
  // any part that isn't all digits. The month is checked before DaysInMonth is asked about it, and
  // 2023-02-29 is refused.
  if (!ReadCount(text.substr(0, 4), &year) || !ReadCount(text.substr(5, 2), &month) ||
      !ReadCount(text.substr(8, 2), &date))
    return false;
  if (month < 1 || month > 12 || date < 1 ||
      static_cast<int>(date) > DaysInMonth(static_cast<int>(year), static_cast<int>(month)))
    return false;
  *day = static_cast<DayKey>(year * 10000 + month * 100 + date);
  return true;
}

// The lines of a file's text, either line end, without its header line; false when the
// first line is not `header`.
bool SplitRows(std::string_view text, const char* header, std::vector<std::string_view>* lines,
               std::string* err) {
  // The lines are views into `text`, which must stay alive and unchanged while they are used. An
  // empty text passes with no lines, without a header being asked for; blank lines after the
  // header are skipped.
  lines->clear();
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    if (first) {
      first = false;
      if (line != header) {
        *err = std::string("its first line is not \"") + header + "\"";
        return false;
      }
      continue;
    }
    if (!line.empty()) lines->push_back(line);
  }
  return true;
}

// `index` counts from 0 after the header, while a reader counts lines from 1 with the header
// included, hence the 2.
std::string BadLine(size_t index) {
  return "line " + std::to_string(index + 2) + " is no history row";
}

// A missing file is a success with *found false and an empty text, so callers must look at *found
// before parsing. False is kept for a failed Stat, something other than a regular file, or a
// failed read.
bool ReadOne(FileSystem* fs, const std::string& name, std::string* text, bool* found,
             std::string* err) {
  FileInfo info;
  if (!fs->Stat(name, &info, err)) return false;
  *found = info.exists;
  text->clear();
  if (!info.exists) return true;
  if (!info.is_regular) {
    *err = "not a regular file";
    return false;
  }
  return ReadWholeFile(fs, name, text, err);
}

bool HasCounts(const DayCounts& c) {
  return c.calls || c.minutes || c.downloads || c.bytes || c.chat_requests;
}

bool NodeWhole(const DayTallies& tallies, int node) {
  return node >= 0 && static_cast<size_t>(node) < tallies.read_whole.size() &&
         tallies.read_whole[static_cast<size_t>(node)];
}

// Whether the run's count of `day` on `node` stands for it: the log was read whole and
// holds that day (a day before the log's earliest was trimmed away by an earlier run,
// say one with a shorter window, and its row stays).
bool Replaced(DayKey day, int node, const DayTallies& tallies, const ReplacedDays& replaced) {
  // `earliest` has no entry for a node whose log gave no day; such a node replaces nothing, even
  // when it was read whole. A range with first > last matches no day either.
  const auto earliest = tallies.earliest.find(node);
  return day >= replaced.first && day <= replaced.last && NodeWhole(tallies, node) &&
         earliest != tallies.earliest.end() && day >= earliest->second;
}

// The door rows of one day from the pass's counts, summed over the nodes.
void AddDoorRows(DayKey day, int type, const std::vector<DoorEntry>& entries,
                 const std::vector<DoorDay>& sums, std::vector<DoorHistoryRow>* rows) {
  // Entries and sums are matched by position, so sums[i] belongs to the i-th entry of the
  // settings. An entry with neither uses nor minutes gets no row.
  for (size_t i = 0; i < entries.size() && i < sums.size(); ++i) {
    if (!sums[i].uses && !sums[i].minutes) continue;
    DoorHistoryRow row;
    row.day = day;
    row.type = type;
    row.key = entries[i].key;
    row.name = entries[i].name;
    row.uses = sums[i].uses;
    row.minutes = sums[i].minutes;
    rows->push_back(row);
  }
}

void AddDoorDays(const std::vector<DoorDay>& from, std::vector<DoorDay>* to) {
  // The vector only grows here, since one node's counts may reach fewer entries than another's;
  // positions past the end of `from` keep their sums.
  if (to->size() < from.size()) to->resize(from.size());
  for (size_t i = 0; i < from.size(); ++i) {
    AddCount(&(*to)[i].uses, from[i].uses);
    AddCount(&(*to)[i].minutes, from[i].minutes);
  }
}

}  // namespace

std::string HistoryCsvName(const std::string& name) { return name + ".CSV"; }
std::string HistoryDoorName(const std::string& name) { return name + ".DOR"; }

bool ParseHistoryCsv(std::string_view text, std::vector<HistoryRow>* rows, std::string* err) {
  std::vector<std::string_view> lines;
  if (!SplitRows(text, kCsvHeader, &lines, err)) return false;
  std::vector<std::string> fields;
  rows->clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    HistoryRow row;
    uint64_t node;
    // The field count is tested before any field is indexed, and the tests stop at the first
    // failure. The limit on the node keeps the later cast to int in range. On a bad line, *rows
    // holds the rows parsed before it.
    if (!SplitFields(lines[i], &fields) || fields.size() != 7 || !ReadDay(fields[0], &row.day) ||
        !ReadCount(fields[1], &node) || node > 1000000 || !ReadCount(fields[2], &row.calls) ||
        !ReadCount(fields[3], &row.minutes) || !ReadCount(fields[4], &row.downloads) ||
        !ReadCount(fields[5], &row.bytes) || !ReadCount(fields[6], &row.chat_requests)) {
      *err = BadLine(i);
      return false;
    }
    row.node = static_cast<int>(node);
    rows->push_back(row);
  }
  return true;
}

bool ParseHistoryDoors(std::string_view text, std::vector<DoorHistoryRow>* rows, std::string* err) {
  std::vector<std::string_view> lines;
  if (!SplitRows(text, kDoorHeader, &lines, err)) return false;
  std::vector<std::string> fields;
  rows->clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    DoorHistoryRow row;
    if (!SplitFields(lines[i], &fields) || fields.size() != 6 || !ReadDay(fields[0], &row.day) ||
        (fields[1] != "15" && fields[1] != "7") || !ReadCount(fields[4], &row.uses) ||
        !ReadCount(fields[5], &row.minutes)) {
      *err = BadLine(i);
      return false;
    }
    row.type = fields[1] == "15" ? 15 : 7;
    row.key = fields[2];
    row.name = fields[3];
    rows->push_back(row);
  }
  return true;
}

bool ReadHistory(FileSystem* fs, const std::string& name, History* history, std::string* file,
                 std::string* err) {
  *history = History();
  std::string text;
  bool found = false;
  *file = HistoryCsvName(name);
  // history->found tells of NAME.CSV alone; a door file that exists without it still leaves this a
  // first run.
  if (!ReadOne(fs, *file, &text, &history->found, err) ||
      (history->found && !ParseHistoryCsv(text, &history->rows, err)))
    return false;
  *file = HistoryDoorName(name);
  return ReadOne(fs, *file, &text, &found, err) &&
         (!found || ParseHistoryDoors(text, &history->doors, err));
}

std::string HistoryCsvText(const History& history) {
  std::string text = kCsvHeader;
  text += "\r\n";
  for (const HistoryRow& row : history.rows) {
    AppendDay(row.day, &text);
    // The node is cast because a braced list in a range-for needs all its elements to be of one
    // type.
    for (uint64_t value : {static_cast<uint64_t>(row.node), row.calls, row.minutes, row.downloads,
                           row.bytes, row.chat_requests}) {
      text += ',';
      AppendDigits(value, 1, &text);
    }
    text += "\r\n";
  }
  return text;
}

std::string HistoryDoorText(const History& history) {
  std::string text = kDoorHeader;
  text += "\r\n";
  for (const DoorHistoryRow& row : history.doors) {
    AppendDay(row.day, &text);
    text += row.type == 15 ? ",15," : ",7,";
    AppendField(row.key, &text);
    text += ',';
    AppendField(row.name, &text);
    text += ',';
    AppendDigits(row.uses, 1, &text);
    text += ',';
    AppendDigits(row.minutes, 1, &text);
    text += "\r\n";
  }
  return text;
}

void MergeDays(const DayTallies& tallies, const Settings& settings, int node_count,
               const ReplacedDays& replaced, History* history) {
  std::vector<HistoryRow>& rows = history->rows;
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const HistoryRow& row) {
                              return Replaced(row.day, row.node, tallies, replaced);
                            }),
             rows.end());
  // A door row sums all nodes: it is replaced only when every node's count is known.
  bool all_whole = true;
  // door_days.first becomes the latest of the logs' earliest days. With replaced.first 20240301
  // and logs starting at 20240220 and 20240310 it is 20240310: door rows of 20240305 already in
  // the history stay, and a day without rows, say 20240306, gets the first log's sums alone.
  ReplacedDays door_days = replaced;
  for (int node = 1; node <= node_count; ++node) {
    all_whole = all_whole && NodeWhole(tallies, node);
    const auto earliest = tallies.earliest.find(node);
    if (earliest != tallies.earliest.end())
      door_days.first = std::max(door_days.first, earliest->second);
  }
  // Before that day some log no longer holds its part: a day's rows already there stay,
  // and a day with none gets the sums of the logs that hold it.
  std::set<DayKey> kept_days;
  // This must run before new door rows are added, or a day could be taken for one the history
  // already held.
  for (const DoorHistoryRow& row : history->doors)
    if (row.day >= replaced.first && row.day < door_days.first) kept_days.insert(row.day);
  const auto door_replaced = [&](DayKey day) {
    return all_whole && day >= replaced.first && day <= replaced.last && !kept_days.count(day);
  };
  std::vector<DoorHistoryRow>& doors = history->doors;
  doors.erase(std::remove_if(doors.begin(), doors.end(),
                             [&](const DoorHistoryRow& row) { return door_replaced(row.day); }),
              doors.end());
  std::map<DayKey, DayCounts> door_sums;
  for (const auto& [key, counts] : tallies.days) {
    const auto [day, node] = key;
    // The same test removed the old rows above, so a pushed row can't double one already there for
    // its day and node.
    if (!Replaced(day, node, tallies, replaced)) continue;
    if (HasCounts(counts)) {
      HistoryRow row;
      row.day = day;
      row.node = node;
      row.calls = counts.calls;
      row.minutes = counts.minutes;
      row.downloads = counts.downloads;
      row.bytes = counts.bytes;
      row.chat_requests = counts.chat_requests;
      rows.push_back(row);
    }
    // Reached even when the node got no row, so door counts are summed whether or not HasCounts
    // holds.
    if (!door_replaced(day)) continue;
    DayCounts& sum = door_sums[day];
    AddDoorDays(counts.type15, &sum.type15);
    AddDoorDays(counts.type7, &sum.type7);
  }
  for (const auto& [day, sum] : door_sums) {
    AddDoorRows(day, 15, settings.type15, sum.type15, &doors);
    AddDoorRows(day, 7, settings.type7, sum.type7, &doors);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const HistoryRow& a, const HistoryRow& b) {
    return a.day != b.day ? a.day < b.day : a.node < b.node;
  });
  // Sorting by day alone is enough: a day's door rows are either all old or all new, and the
  // stable sort keeps them as pushed, type 15 before 7, each in settings order.
  std::stable_sort(doors.begin(), doors.end(),
                   [](const DoorHistoryRow& a, const DoorHistoryRow& b) { return a.day < b.day; });
}

bool WriteHistory(FileSystem* fs, const std::string& name, const History& history,
                  std::string* file, std::string* err) {
  // NAME.CSV last: a run stopped between the two finds the old one, and replaces the
  // same days again.
  *file = HistoryDoorName(name);
  RemoveLeftTemporaries(fs, *file);
  // Stopping here leaves the old NAME.CSV in place.
  if (!ReplaceFile(fs, *file, HistoryDoorText(history), err)) return false;
  *file = HistoryCsvName(name);
  RemoveLeftTemporaries(fs, *file);
  return ReplaceFile(fs, *file, HistoryCsvText(history), err);
}

HistoryMonths MonthsOfHistory(const std::vector<HistoryRow>& rows) {
  HistoryMonths out;
  if (rows.empty()) return out;
  out.first_day = rows.front().day;
  out.last_day = rows.front().day;
  // The rows may come in any order, so both ends are searched for.
  for (const HistoryRow& row : rows) {
    out.first_day = std::min(out.first_day, row.day);
    out.last_day = std::max(out.last_day, row.day);
  }
  const int first_month = out.first_day / 100, last_month = out.last_day / 100;
  // Steps through YYYYMM numbers: 202412 + 89 is 202501. Months without a row are added too, with
  // zero counts, which the indexing below relies on.
  for (int ym = first_month; ym <= last_month; ym = ym % 100 == 12 ? ym + 89 : ym + 1) {
    MonthRow month;
    month.year = ym / 100;
    month.month = ym % 100;
    // Only the end months are cut short. From 20240130 to 20240302 the days are 2, 29 and 2.
    const int from = ym == first_month ? out.first_day % 100 : 1;
    const int to = ym == last_month ? out.last_day % 100 : DaysInMonth(month.year, month.month);
    month.days = to - from + 1;
    out.months.push_back(month);
  }
  for (const HistoryRow& row : rows) {
    const int ym = row.day / 100;
    // Months since the first one: for a history starting in 202311, a row of 202402 gives 1 * 12 +
    // 2 - 11 = 3, the fourth element.
    const int index = (ym / 100 - first_month / 100) * 12 + ym % 100 - first_month % 100;
    MonthRow& month = out.months[static_cast<size_t>(index)];
    AddCount(&month.calls, row.calls);
    AddCount(&month.minutes, row.minutes);
    AddCount(&month.downloads, row.downloads);
    AddCount(&month.bytes, row.bytes);
  }
  return out;
}

bool ReadHistoryMonths(FileSystem* fs, const std::string& name, HistoryMonths* months,
                       std::string* err) {
  std::string text;
  bool found = false;
  std::vector<HistoryRow> rows;
  // *months is assigned only after a successful read and parse. A missing file succeeds, with no
  // months and both days 0.
  if (!ReadOne(fs, HistoryCsvName(name), &text, &found, err)) return false;
  if (found && !ParseHistoryCsv(text, &rows, err)) return false;
  *months = MonthsOfHistory(rows);
  return true;
}

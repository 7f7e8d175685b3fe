// The settings record read from logtaly.cfg, its reader and its checks.
#include "run/settings.h"

#include <cmath>
#include <string_view>

#include "common/number_reader.h"
#include "common/text_file.h"

namespace {

// A text of the file shown inside a message line: a line feed that stands in it (one not
// after a CR stays in a line) or a CR would break the message in two, and shows as a blank.
std::string OnOneLine(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (c == '\n' || c == '\r') c = ' ';
  return shown;
}

// A games-section entry: the key text before the first "=" and the name after it, as written.
DoorEntry MakeEntry(std::string_view line) {
  DoorEntry entry;
  // Only the first "=" splits and nothing is trimmed: "34 = Legend=of" gives the key "34 " and the
  // name " Legend=of".
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    entry.key = std::string(line);
  } else {
    entry.key = std::string(line.substr(0, equals));
    entry.name = std::string(line.substr(equals + 1));
  }
  return entry;
}

// The empty test has to come first, since line[0] may not be read from an empty view. A key line
// such as NUMBER_OF_DAYS=7 does not end a section, so it becomes an entry.
bool EndsGamesSection(std::string_view line) {
  return line.empty() || line[0] == '[' || line[0] == ';';
}

// The keys of the settings, in capitals.
const char* const kSettingKeys[] = {
    "BBS_TYPE",          "NUMBER_OF_DAYS",   "OVERWRITE",       "OUTPUT_NAME",  "GRAPH_FILE",
    "LOGTALY_LOG_MODE",  "PROGRESS_DISPLAY", "LAST_NODE",       "GAME_FILE_15", "GAME_FILE_7",
    "GRAPH_ORIENTATION", "HTML_FILE",        "JSON_FILE",       "BOARD_NAME",   "HISTORY_FILE",
    "HISTORY_REPORT",    "ARCHIVE_DIR",      "ARCHIVE_COMPRESS"};

// A line whose key, in capitals, is a setting's: a line added after the last entry (say
// "Overwrite=False") would otherwise become a door, and the setting be lost.
bool IsSettingLine(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string key = ToCapitals(line.substr(0, equals));
  for (const char* setting : kSettingKeys)
    if (key == setting) return true;
  return false;
}

// Reads a games section's entries from lines[*next] on. The line that ends the section
// is consumed: *next is left after it. A setting's line within it is no entry, and is
// kept in *misplaced.
void ReadGamesSection(const std::vector<std::string>& lines, const std::string& header,
                      size_t* next, int limit, std::vector<DoorEntry>* list,
                      std::vector<SettingInSection>* misplaced) {
  list->clear();
  while (*next < lines.size()) {
    const std::string& line = lines[(*next)++];
    if (EndsGamesSection(line)) return;
    const bool full = static_cast<int>(list->size()) >= limit;
    // Told of even as the line that ends a full list, which is read no further.
    const bool setting = IsSettingLine(line);
    if (setting) misplaced->push_back({line, header});
    if (full) return;
    if (!setting) list->push_back(MakeEntry(line));
  }
}

// Whether `key` (in capitals) is a setting's only once the blanks around it are removed:
// "NUMBER_OF_DAYS " is read as a key of its own, and the setting looks missing.
bool IsBlankedSettingKey(const std::string& key) {
  const size_t begin = key.find_first_not_of(' ');
  if (begin == std::string::npos || (begin == 0 && key.back() != ' ')) return false;
  const std::string bare = key.substr(begin, key.find_last_not_of(' ') + 1 - begin);
  for (const char* setting : kSettingKeys)
    if (bare == setting) return true;
  return false;
}

// The hint line for such a key.
std::string BlankKeyHint(const std::string& key) {
  return "'" + key + "' has a blank " + (key.back() == ' ' ? "before '='" : "before its name");
}

// Lines starting with 1 to 9 are passed over. The first other line, be it empty, "0" or a key
// line, ends the section and is consumed with it.
void SkipOtherErrorlevels(const std::vector<std::string>& lines, size_t* next) {
  while (*next < lines.size()) {
    const std::string& line = lines[(*next)++];
    if (line.empty() || line[0] < '1' || line[0] > '9') return;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value, blanks around it removed, when a letter follows its number directly ("3O",
// "30X"), which the number rule would read as the number alone; else "". An exponent
// with its digits belongs to the number ("1E30"); "7 days" is 7, on purpose.
std::string NumberTypo(std::string_view value) {
  const size_t begin = value.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  size_t at = begin;
  if (value[at] == '+' || value[at] == '-') ++at;
  bool digits = false;
  for (; at < value.size() && (IsDigit(value[at]) || value[at] == '.'); ++at)
    if (value[at] != '.') digits = true;
  if (!digits) return "";
  if (at < value.size() && (ToCapital(value[at]) == 'E' || ToCapital(value[at]) == 'D')) {
    size_t exponent = at + 1;
    if (exponent < value.size() && (value[exponent] == '+' || value[exponent] == '-')) ++exponent;
    if (exponent < value.size() && IsDigit(value[exponent])) {
      at = exponent;
      while (at < value.size() && IsDigit(value[at])) ++at;
    }
  }
  if (at == value.size()) return "";
  const char next = ToCapital(value[at]);
  if (next < 'A' || next > 'Z') return "";
  const size_t end = value.find_last_not_of(" \t");
  return std::string(value.substr(begin, end + 1 - begin));
}

void ApplyKey(const std::string& key, const std::string& value, bool count_today, Settings* s) {
  if (key == "LAST_NODE") {
    s->node_count = static_cast<float>(ReadNumber(value));
    s->node_count_given = true;
    s->node_count_typo = NumberTypo(value);
  } else if (key == "BBS_TYPE") {
    s->bbs_type = value;
    if (value == "RA2" || value == "TBBS" || value == "ELEBBS" || value == "ELEGO")
      s->bbs_type_valid = true;
    s->dialect = value == "ELEBBS"  ? LogDialect::kEleBbs
                 : value == "ELEGO" ? LogDialect::kEleGo
                                    : LogDialect::kRa;
  } else if (key == "LOGTALY_LOG_MODE") {
    s->run_log_mode = value == "NONE"    ? RunLogMode::kNone
                      : value == "DEBUG" ? RunLogMode::kDebug
                                         : RunLogMode::kSummary;
    s->run_log_mode_given = true;
  } else if (key == "NUMBER_OF_DAYS") {
    s->number_of_days = static_cast<float>(ReadNumber(value));
    s->day_divisor = count_today ? s->number_of_days : s->number_of_days - 1;
    s->number_of_days_given = true;
    s->number_of_days_typo = NumberTypo(value);
  } else if (key == "GRAPH_ORIENTATION") {
    s->orientation =
        value == "PORTRAIT" ? GraphOrientation::kPortrait : GraphOrientation::kLandscape;
  } else if (key == "OVERWRITE") {
    s->overwrite = value == "TRUE";
    s->overwrite_given = true;
  } else if (key == "ARCHIVE_DIR") {
    s->archive_dir = value;
  } else if (key == "ARCHIVE_COMPRESS") {
    s->archive_compress = value == "TRUE";
  } else if (key == "GRAPH_FILE") {
    s->graph_file = value;
    s->graph_file_given = true;
  } else if (key == "OUTPUT_NAME") {
    s->output_name = value;
    s->output_name_given = true;
  } else if (key == "GAME_FILE_15") {
    // An empty value names no file: the line counts as absent.
    if (value.empty()) return;
    s->game_file_15 = value;
    s->game_file_15_given = true;
  } else if (key == "GAME_FILE_7") {
    if (value.empty()) return;
    s->game_file_7 = value;
  } else if (key == "HTML_FILE") {
    s->html_file = value;
  } else if (key == "JSON_FILE") {
    s->json_file = value;
  } else if (key == "HISTORY_FILE") {
    s->history_file = value;
  } else if (key == "HISTORY_REPORT") {
    s->history_report = value;
  } else if (key == "PROGRESS_DISPLAY") {
    s->progress_mode = value == "BATON"     ? ProgressMode::kBaton
                       : value == "PERCENT" ? ProgressMode::kPercent
                       : value == "BAR"     ? ProgressMode::kBar
                                            : ProgressMode::kNone;
    s->progress_mode_given = true;
  }
}

void Fail(const char* message, Console* console) {
  console->Print(message);
  console->EndLine();
}

}  // namespace

void ReadSettings(std::string_view config_bytes, bool count_today, Settings* settings) {
  std::vector<std::string> lines = SplitTextLines(config_bytes);
  settings->unix_line_ends = config_bytes.find('\n') != std::string_view::npos &&
                             config_bytes.find('\r') == std::string_view::npos;
  size_t next = 0;
  while (next < lines.size()) {
    const std::string& line = lines[next++];
    size_t equals = line.find('=');
    if (equals != std::string::npos) {
      const std::string key = ToCapitals(std::string_view(line).substr(0, equals));
      if (IsBlankedSettingKey(key)) settings->blank_keys.push_back(key);
      ApplyKey(key, ToCapitals(std::string_view(line).substr(equals + 1)), count_today, settings);
      // The board's name keeps its case: it is shown, not compared.
      if (key == "BOARD_NAME") settings->board_name = line.substr(equals + 1);
    } else {
      std::string header = ToCapitals(line);
      if (header == "[TYPE_15_GAMES]") {
        ReadGamesSection(lines, line, &next, kMaxDoorEntries, &settings->type15,
                         &settings->settings_in_sections);
        settings->entry_count = static_cast<int>(settings->type15.size());
      } else if (header == "[TYPE_7_GAMES]") {
        // The two lists share the 100 positions when Type 7 comes second.
        ReadGamesSection(lines, line, &next, kMaxDoorEntries - settings->entry_count,
                         &settings->type7, &settings->settings_in_sections);
        settings->entry_count += static_cast<int>(settings->type7.size());
      } else if (header == "[OTHER ERRORLEVELS]") {
        SkipOtherErrorlevels(lines, &next);
      }
    }
    if (settings->entry_count >= 1) settings->door_tracking = true;
  }
}

bool CheckSettings(const Settings& s, Console* console) {
  bool failed = false;
  auto check = [&](bool ok, const char* message) {
    if (ok) return;
    Fail(message, console);
    failed = true;
  };
  check(s.bbs_type_valid,
        "Can't run!  BBS_TYPE not specified.  Enter RA2 or TBBS on BBS_TYPE line.");
  check(s.number_of_days_given, "Can't run!  'Number_of_Days' not found in LOGTALY.CFG.");
  check(s.overwrite_given, "Can't run!  'Overwrite' not found in LOGTALY.CFG");
  check(s.output_name_given, "Can't run!  'Output_Name' not found in LOGTALY.CFG");
  check(s.graph_file_given, "Can't run!  Graph_File not found in LOGTALY.CFG");
  check(s.run_log_mode_given, "Can't run!  'LOGTALY_Log_Mode' not found in LOGTALY.CFG");
  check(s.progress_mode_given, "Can't run!  'Progress_Display' not found in LOGTALY.CFG");
  // A typo such as "3O" would read as 3 days and trim the rest of every log away.
  auto check_typo = [&](const std::string& typo, const char* key) {
    if (typo.empty()) return true;
    Fail(("Can't run!  " + std::string(key) + "=" + OnOneLine(typo) + " is not a whole number.")
             .c_str(),
         console);
    failed = true;
    return false;
  };
  // A window of no day would trim every node log to nothing.
  if (check_typo(s.number_of_days_typo, "Number_of_Days"))
    check(!s.number_of_days_given || (std::isfinite(s.number_of_days) && s.number_of_days >= 1),
          "Can't run!  Number_of_Days must be a number of 1 or more.");
  if (check_typo(s.node_count_typo, "Last_Node"))
    check(!s.node_count_given || (s.node_count >= 1 && s.node_count <= 255 &&
                                  s.node_count == std::floor(s.node_count)),
          "Can't run!  Last_Node must be a whole number from 1 to 255.");
  for (const SettingInSection& misplaced : s.settings_in_sections) {
    Fail(("Can't run!  " + OnOneLine(misplaced.line) + " stands inside " + misplaced.header +
          ": settings go before the sections, or after an empty line.")
             .c_str(),
         console);
    failed = true;
  }
  if (!failed) return false;
  if (s.unix_line_ends) Fail("logtaly.cfg has Unix line ends; LOGTALY reads CR LF lines", console);
  for (const std::string& key : s.blank_keys) Fail(BlankKeyHint(key).c_str(), console);
  return true;
}

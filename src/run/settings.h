// The settings record read from logtaly.cfg, its reader and its checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"

enum class RunLogMode { kNone, kDebug, kSummary };
enum class ProgressMode { kBaton, kPercent, kBar, kNone };
enum class GraphOrientation { kPortrait, kLandscape };
// Whose words the node logs are written in: RA's (RA2, TBBS), EleBBS's (ELEBBS), which
// keeps RA's columns but logs telnet callers, downloads, chats and doors its own way, or
// its Go port's (ELEGO), which has one layout of its own with every line dated.
enum class LogDialect { kRa, kEleBbs, kEleGo };

// One Type 15 or Type 7 exit to track, as configured (its minutes and uses are tallies).
struct DoorEntry {
  std::string key;   // text before the first "=", as written
  std::string name;  // text after the first "=", as written
};

constexpr int kMaxDoorEntries = 100;

// A setting's line met inside a games section, where it would be read as a door.
struct SettingInSection {
  std::string line;    // as written
  std::string header;  // the section's header, as written
};

struct Settings {
  std::string bbs_type;                  // last BBS_TYPE value, in capitals
  bool bbs_type_valid = false;           // some occurrence was "RA2", "TBBS", "ELEBBS" or "ELEGO"
  LogDialect dialect = LogDialect::kRa;  // from the last BBS_TYPE value
  float number_of_days = 0;
  bool number_of_days_given = false;
  float day_divisor = 0;  // days, less one when the count-today flag is off
  bool overwrite = false;
  bool overwrite_given = false;
  std::string output_name;
  bool output_name_given = false;
  std::string graph_file;
  bool graph_file_given = false;
  RunLogMode run_log_mode = RunLogMode::kSummary;
  bool run_log_mode_given = false;
  ProgressMode progress_mode = ProgressMode::kNone;
  bool progress_mode_given = false;
  GraphOrientation orientation = GraphOrientation::kPortrait;
  float node_count = 1;  // LAST_NODE as read
  bool node_count_given = false;
  // The value as read (blanks around it removed) when a letter follows its number
  // directly ("3O"), else "": a typo, not a number.
  std::string number_of_days_typo;
  std::string node_count_typo;
  std::string game_file_15;
  bool game_file_15_given = false;
  std::string game_file_7;        // empty when absent
  std::vector<DoorEntry> type15;  // at most 100
  std::vector<DoorEntry> type7;   // type15.size() + type7.size() <= 100 when Type 7 comes second
  int entry_count = 0;
  bool door_tracking = false;
  // Where what trimming removes from the logs is kept ("" keeps nothing), and whether
  // gzip-compressed.
  std::string archive_dir;
  bool archive_compress = false;
  // The daily history's name (NAME.CSV, NAME.DOR) and the monthly report's; "" when absent.
  std::string history_file;
  std::string history_report;
  std::vector<SettingInSection> settings_in_sections;  // in file order; none is an entry
  // Slips that make settings look missing, told of under the "Can't run!" lines:
  bool unix_line_ends = false;          // line feeds but not one CR: the file is one line
  std::vector<std::string> blank_keys;  // keys (in capitals) a setting's once blanks go
  // The web page and the JSON document, written only when named.
  std::string html_file;  // in capitals, as the other names
  std::string json_file;
  std::string board_name;  // as written: it heads the page
};

// Reads the configuration text (the whole file's bytes) into the record. The count-today
// flag decides the day divisor.
void ReadSettings(std::string_view config_bytes, bool count_today, Settings* settings);
// Prints the "Can't run!" line of every failed check of the configuration (checks 1 to
// 7 and ours after them) in order, then, when any failed, a hint line for each slip.
// True when any failed.
bool CheckSettings(const Settings& settings, Console* console);

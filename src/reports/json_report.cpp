// The run's figures as one JSON document, for other tools.
#include "reports/json_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/cp437.h"
#include "reports/report_files.h"

namespace {

using Json = nlohmann::ordered_json;

// The JSON library takes its strings as UTF-8, so any text from the settings or the warnings
// passes through here before it goes into the document.
std::string Utf8(const std::string& cp437) {
  std::string out;
  AppendCp437AsUtf8(cp437, &out);
  return out;
}

// "yyyy-mm-dd", the form other tools read without a guess.
std::string IsoDate(const LocalTime& t) {
  char text[32];
  // The remainders bound the length of each field, so the text fits the buffer whatever the date
  // holds.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year % 10000, t.month % 100, t.day % 100);
  return text;
}

// The moment is local time and carries no zone.
std::string IsoMoment(const LocalTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "T%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return IsoDate(t) + text;
}

// A single as the shortest decimal that reads back as it, so 12.5 is 12.5 and not
// 12.500000953674316; a value with no number (NaN, infinite) as 0.
double Shortest(float value) {
  // JSON has no way to write these values; the library would put null where a reader expects a
  // number.
  if (!std::isfinite(value)) return 0;
  char text[64];
  // The float overload gives the fewest digits that identify the float; widened to double first,
  // the value would bring its long tail along. to_chars writes no terminator, so one byte is kept
  // back for the zero that strtod needs.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value);
  *r.ptr = 0;
  return std::strtod(text, nullptr);
}

// Shared by the node objects and the totals, so both list the same keys in the same order. The
// keys are appended to what `figures` already holds, which puts "node" ahead of them and
// "usage_percent" after.
void AddNodeFigures(const NodeTally& t, Json* figures) {
  (*figures)["calls"] = t.calls;
  (*figures)["minutes"] = t.minutes;
  (*figures)["downloads"] = t.downloads;
  (*figures)["bytes"] = Shortest(t.bytes);
  (*figures)["chat_requests"] = t.chat_requests;
}

// An entry and its tally belong together by index; the loop ends with the shorter list, so an
// entry without a tally is left out.
void AddDoors(int type, const std::vector<DoorEntry>& entries,
              const std::vector<DoorTally>& tallies, Json* doors) {
  for (size_t i = 0; i < entries.size() && i < tallies.size(); ++i) {
    Json door;
    door["type"] = type;
    door["key"] = Utf8(entries[i].key);
    door["name"] = Utf8(entries[i].name);
    door["uses"] = tallies[i].hits;
    door["minutes"] = tallies[i].minutes;
    doors->push_back(door);
  }
}

}  // namespace

std::string MakeJsonReport(const Settings& settings, const Tallies& tallies,
                           const JsonInput& input) {
  Json window;
  window["first_day"] = IsoDate(input.window.first_day);
  window["last_day"] = IsoDate(input.window.last_day);
  window["days"] = input.window.days;
  window["today_counts"] = input.window.today_counts;
  Json board;
  board["name"] = Utf8(settings.board_name);
  board["bbs_type"] = Utf8(settings.bbs_type);
  board["nodes"] = input.node_count;
  board["log_style"] = input.style == LogStyle::kCompact ? "compact" : "expanded";
  Json nodes = Json::array();
  // Slots 1 to n of tallies.nodes are the nodes and slot n + 1 is their total, so two nodes need
  // four slots. The size becomes an int before the 2 is taken off: an empty list gives -2, which
  // is raised to 0, and not a huge unsigned number.
  const int count =
      std::max(0, std::min(input.node_count, static_cast<int>(tallies.nodes.size()) - 2));
  for (int n = 1; n <= count; ++n) {
    Json node;
    node["node"] = n;
    AddNodeFigures(tallies.nodes[n], &node);
    // usage is a list of its own and is checked by its own length; a node beyond its end gets 0.
    node["usage_percent"] =
        n < static_cast<int>(tallies.usage.size()) ? Shortest(tallies.usage[n]) : 0.0;
    nodes.push_back(node);
  }
  Json totals;
  // The total sits right after the last node. When that slot does not exist, a default tally
  // stands in.
  const NodeTally total = count + 1 < static_cast<int>(tallies.nodes.size())
                              ? tallies.nodes[static_cast<size_t>(count) + 1]
                              : NodeTally();
  AddNodeFigures(total, &totals);
  // As the activity table's ALL row works it out: the minutes of all the nodes' days.
  const double node_minutes = static_cast<double>(settings.day_divisor) * count * 1440;
  // With a day divisor of 29 and two nodes there are 29 * 2 * 1440 = 83520 node minutes, so 630
  // minutes are 0.754 percent. No nodes or a divisor of 0 gives 0 instead of a division by zero.
  const double use = node_minutes != 0 ? total.minutes / node_minutes * 100 : 0;
  totals["usage_percent"] = std::isfinite(use) ? use : 0.0;
  Json doors = Json::array();
  AddDoors(15, settings.type15, tallies.type15, &doors);
  AddDoors(7, settings.type7, tallies.type7, &doors);
  Json days = Json::array();
  for (const DayRow& row : input.days) {
    Json day;
    day["day"] = IsoDate(row.day);
    day["calls"] = row.calls;
    day["minutes"] = row.minutes;
    days.push_back(day);
  }
  Json warnings = Json::array();
  for (const std::string& line : input.warnings) warnings.push_back(Utf8(line));

  // An ordered_json object writes its keys in the order they were first assigned, so these lines
  // fix the layout of the document.
  Json doc;
  doc["format"] = 1;
  doc["made"] = IsoMoment(input.window.made);
  doc["window"] = window;
  doc["board"] = board;
  doc["nodes"] = nodes;
  doc["totals"] = totals;
  doc["doors"] = doors;
  doc["days"] = days;
  doc["warnings"] = warnings;
  // Every text is UTF-8 made from CP437, so the replacing handler never has to act.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The whole text is made before SaveReport touches the file. A failure to save becomes a warning,
// which the document itself cannot contain.
void WriteJsonReport(FileSystem* fs, const std::string& name, const Settings& settings,
                     const Tallies& tallies, const JsonInput& input, Warnings* warnings) {
  SaveReport(fs, name, MakeJsonReport(settings, tallies, input), warnings);
}

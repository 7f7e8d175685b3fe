// The errorlevel problem list and the Type 15 and Type 7 games tables.
#include "reports/door_reports.h"

#include <string>
#include <vector>

#include "common/report_pair.h"
#include "common/text_format.h"
#include "common/version.h"
#include "reports/report_files.h"

namespace {

// Blanks after a text up to `width`; none when it is as long or longer.
std::string PadTo(const std::string& text, size_t width) {
  // The sizes are unsigned, so the comparison has to guard the subtraction, which would wrap round
  // for a longer text.
  return text.size() < width ? text + Blanks(static_cast<int>(width - text.size())) : text;
}

// Sets the key flush right in three columns: "5" gets two blanks more, "45" one, and "105" none. A
// longer key pushes the rest of the line to the right.
std::string ProblemLine(const DoorEntry& entry, const DoorTally& tally, size_t name_width) {
  std::string line = "  ";
  if (entry.key.size() == 2)
    line += " ";
  else if (entry.key.size() == 1)
    line += "  ";
  line += entry.key;
  line += Blanks(9);
  line += PadTo(entry.name, name_width);
  // The minutes are not padded here, so a longer number moves the hits to the right.
  line += FreeNumber(tally.minutes);
  line += Blanks(8);
  line += FreeNumber(tally.hits);
  return line;
}

// The problem list: the entries FinishTallies marked, Type 15 first.
std::string ProblemList(const Settings& settings, const Tallies& tallies) {
  ReportText text;
  text.Line("The following errorlevels seem to have problems.");
  text.Line("They are either never hit, or the time used/times hit ratio is");
  text.Line("so low it may indicate the door is not executing properly.");
  text.EndLine();
  text.Line("Errorlevel    Name                     Time Used  Times Hit");
  // Entries and tallies are matched by index, so the tallies need at least as many elements as the
  // settings have entries.
  for (size_t i = 0; i < settings.type15.size(); ++i) {
    if (tallies.type15[i].printed != 0)
      text.Line(ProblemLine(settings.type15[i], tallies.type15[i], 28));
  }
  for (size_t i = 0; i < settings.type7.size(); ++i) {
    if (tallies.type7[i].printed != 0)
      text.Line(ProblemLine(settings.type7[i], tallies.type7[i], 38));
  }
  return text.bytes;
}

// With its 5 blanks in front a rule is 69 characters: 32, 14 and 14 fills, two joints and two
// ends.
std::string Rule(const char* left, const char* fill, const char* joint, const char* right) {
  std::string rule = std::string("     ") + left;
  for (int i = 0; i < 32; ++i) rule += fill;
  rule += joint;
  for (int i = 0; i < 14; ++i) rule += fill;
  rule += joint;
  for (int i = 0; i < 14; ++i) rule += fill;
  return rule + right;
}

std::string TopRule() { return Rule("\xC9", "\xCD", "\xD1", "\xBB"); }
std::string MiddleRule() { return Rule("\xC7", "\xC4", "\xC5", "\xB6"); }
std::string BottomRule() { return Rule("\xC8", "\xCD", "\xCF", "\xBC"); }

std::string TableRow(const DoorEntry& entry, const DoorTally& tally) {
  std::string row =
      "     \xBA"
      "  ";
  // Two blanks and 30 characters make up the 32 of the first column. A longer name is not cut, and
  // moves the bars behind it.
  row += PadTo(entry.name, 30);
  row +=
      "\xB3"
      "     ";
  // Lines numbers up to 9999 up at their last digit: 45 gets two blanks here and 5 gets three.
  if (tally.minutes < 1000) row += " ";
  if (tally.minutes < 100) row += " ";
  if (tally.minutes < 10) row += " ";
  row += FreeNumber(tally.minutes);
  row +=
      "   \xB3"
      "     ";
  // The same for the hits, with three places.
  if (tally.hits < 100) row += " ";
  if (tally.hits < 10) row += " ";
  row += FreeNumber(tally.hits);
  row += "    \xBA";
  return row;
}

// The unmarked entry with the most hits (the first of equals), or -1 when none is left.
int PickCandidate(const std::vector<DoorTally>& entries) {
  int best = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const DoorTally& entry = entries[i];
    // The mark covers two kinds of entry: those on the problem list and those already picked. An
    // entry without hits is never a candidate, so it gets no row.
    if (entry.printed != 0 || entry.hits < 1) continue;
    // The strict comparison keeps the earlier of equals: hits of 4, 9 and 9 give index 1.
    if (best < 0 || entry.hits > entries[best].hits) best = static_cast<int>(i);
  }
  return best;
}

// One games table as both files. The coloured file's lines are padded to 77 columns. The
// entries on the problem list are left out.
void GamesTable(const Settings& settings, const char* title, const std::vector<DoorEntry>& entries,
                const std::vector<DoorTally>& tallies, Clock* clock, ReportPair* pair) {
  ReportText& coloured = pair->coloured;
  ReportText& plain = pair->plain;
  const std::string pad = Blanks(8);
  // The screen is cleared before the colours are set; the last item's blue replaces the cyan
  // background and leaves the yellow bright.
  coloured.Item("\x1b[2J");
  coloured.Item("\x1b[1;46m");
  coloured.Item("\x1b[33;44m");
  for (const char* line :
       {"Logtally v" LOGTALY_VERSION, "Remote Access Log Trimmer and Stats Generator", title}) {
    coloured.Line(CentreTitle(line));
    plain.Line(CentreTitle(line));
  }
  // The coloured file gets blanks instead of empty lines, so that its background is drawn across
  // all 77 columns.
  coloured.Line(Blanks(77));
  coloured.Line(Blanks(77));
  plain.EndLine();
  plain.EndLine();
  const std::string days = PictureNumber("###", settings.number_of_days);
  LocalTime now = clock->Now();
  plain.Line("Based on the last" + days + " days of activity.  Compiled on " + DateText(now) +
             " at " + TimeText(now));
  // A second reading, so the two files can show different times.
  now = clock->Now();
  coloured.Line("Based on the last" + days + " days of activity.  Compiled on " + DateText(now) +
                " at " + TimeText(now) + "   ");
  std::vector<std::string> lines = {TopRule(),
                                    "     \xBA"
                                    "             Game               \xB3"
                                    " Minutes Used \xB3"
                                    " Times Played \xBA",
                                    MiddleRule()};
  // Picked in turn, most hits first; each pick marks its entry in a copy of the tallies.
  std::vector<DoorTally> left = tallies;
  // Each turn marks the current pick and then looks for the next. The mark has to come first, or
  // the same entry would be found again without end.
  for (int picked = PickCandidate(left); picked >= 0;) {
    DoorTally& tally = left[picked];
    tally.printed = 1;
    const DoorEntry& entry = entries[picked];
    // Picked before the row is written, because the row's rule depends on whether a candidate is
    // left. The search only reads `left`, so the reference to the tally stays valid.
    picked = PickCandidate(left);
    // A game gets a row only when it averages more than a minute a play: 30 minutes in 30 plays
    // are left out, 31 are shown.
    if (tally.minutes > tally.hits) {
      lines.push_back(TableRow(entry, tally));
      if (picked >= 0) lines.push_back(MiddleRule());
    }
  }
  lines.push_back(BottomRule());
  // Both files get the same lines; the 8 blanks of `pad` bring the 69 characters to 77.
  for (const std::string& line : lines) {
    plain.Line(line);
    coloured.Line(line + pad);
  }
  WriteResetLine(&coloured);
}

// The plain file is saved before the coloured one, as the pair's names are listed.
void SavePair(FileSystem* fs, const std::string& base, const ReportPair& pair, Warnings* warnings) {
  SaveReport(fs, base + ".ASC", pair.plain.bytes, warnings);
  SaveReport(fs, base + ".ANS", pair.coloured.bytes, warnings);
}

}  // namespace

void WriteDoorReports(const Settings& settings, const Tallies& tallies, const Platform& platform,
                      Warnings* warnings, std::vector<std::string>* coloured_out) {
  // Without a Type 15 file nothing is written at all, not even the Type 7 table.
  if (!settings.game_file_15_given) return;
  // This one list covers both types and is saved under the Type 15 name. It is written even when
  // no entry is marked, with its heading alone.
  std::string problems = ProblemList(settings, tallies);
  SaveReport(platform.files, settings.game_file_15 + ".SSP", problems, warnings);
  ReportPair type15;
  GamesTable(settings, "Type 15 Games Activity Table", settings.type15, tallies.type15,
             platform.clock, &type15);
  SavePair(platform.files, settings.game_file_15, type15, warnings);
  if (coloured_out) coloured_out->push_back(type15.coloured.bytes);
  // An empty Type 7 name ends the work here, so `coloured_out` gains one text or two, Type 15
  // first.
  if (settings.game_file_7.empty()) return;
  ReportPair type7;
  GamesTable(settings, "Type 7 Games Activity Table", settings.type7, tallies.type7, platform.clock,
             &type7);
  SavePair(platform.files, settings.game_file_7, type7, warnings);
  if (coloured_out) coloured_out->push_back(type7.coloured.bytes);
}

// The activity table report: one row per node and the ALL row.
#include "reports/activity_table.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/number_reader.h"
#include "common/report_pair.h"
#include "common/text_format.h"
#include "common/version.h"
#include "reports/report_files.h"

namespace {

// Lays out one table of node figures twice, with ANSI colours and plain, and saves each text once
// it is complete. Both layouts use the same rule, heading and row builders, and a flag picks the
// spacing in which they differ. Node n is read at index n of the tallies and the totals at
// node_count + 1, so the tallies must reach that index and be finished beforehand. Quotients pass
// through small helpers that turn a zero divisor or a result out of range into 0.
const char kMargin[] = "     ";
const char kEsc[] = "\x1b";

// The nine columns between the rules' joints.
const int kColumnWidths[] = {5, 6, 5, 7, 7, 8, 7, 9, 3};

// The nine widths add up to 57; with eight joints and two ends a rule is 67 characters, or 72
// behind the margin.
std::string Rule(const char* left, char fill, const char* joint, const char* right) {
  std::string rule = left;
  bool first = true;
  for (int width : kColumnWidths) {
    if (!first) rule += joint;
    first = false;
    rule.append(static_cast<size_t>(width), fill);
  }
  return rule + right;
}

std::string TopRule() { return Rule("\xC9", '\xCD', "\xD1", "\xBB"); }
std::string MiddleRule() { return Rule("\xC7", '\xC4', "\xC5", "\xB6"); }
std::string BottomRule() { return Rule("\xC8", '\xCD', "\xCF", "\xBC"); }

// A heading line: its column texts between the bars, margin in front.
std::string Heading(const std::vector<const char*>& cells) {
  std::string line = std::string(kMargin) + "\xBA";
  // Nothing is padded or cut here, so each text must already be as wide as its entry in
  // kColumnWidths, or the bars miss the rules' joints.
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += "\xB3";
    line += cells[i];
  }
  return line + "\xBA";
}

std::string FirstHeading() {
  return Heading({" Node", "Total ", "Total", " Time  ", "Calls  ", "Avg Call", "# Down-",
                  "Amount of", " % "});
}

// The coloured file writes "loads", the plain file "Loads".
std::string SecondHeading(bool coloured) {
  return Heading({" Num ", "Time  ", "Calls", "Per Day", "Per Day", " Length ",
                  coloured ? " loads " : " Loads ", "Downloads", "Use"});
}

// A quotient handed to a single: 0 when it has no value or is beyond a single's range.
float SingleOrZero(double value) {
  // Converting a double beyond a float's range is undefined in C++, so the range is tested before
  // the cast.
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return 0;
  return static_cast<float>(value);
}

// A value stored in a long (rounded, a tie to the even one): 0 beyond a long's range.
int32_t LongOrZero(double value) {
  double rounded = RoundHalfEven(value);
  // Written as a negated range test so that a NaN, for which every comparison is false, gives 0 as
  // well.
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) return 0;
  return static_cast<int32_t>(rounded);
}

// A division by `divisor`, 0 when the divisor is 0.
double Divide(double dividend, double divisor) {
  if (divisor == 0) return 0;
  return dividend / divisor;
}

// A minutes remainder as two digits: 5 as 05, 10 as 10.
std::string TwoDigits(int32_t remainder) {
  if (remainder > 9) return PictureNumber("##", remainder);
  std::string out = "0";
  out += PictureNumber("#", remainder);
  return out;
}

// Minutes as hours through `picture`, ":", and the minutes of the last hour.
std::string HoursAndMinutes(const char* picture, int32_t minutes) {
  // 125 minutes give 2 hours and a remainder of 5, shown as 05.
  return PictureNumber(picture, minutes / 60) + ":" + TwoDigits(minutes % 60);
}

// Megabytes below 1000 as " Meg", more as gigabytes, with the bar behind.
std::string Amount(float bytes) {
  // A megabyte is a decimal million here: 1,500,000,000 bytes are 1500 megabytes, which is not
  // below 1000, so they are shown as 1.5 gigabytes.
  float megabytes = SingleOrZero(static_cast<double>(bytes) / 1000000);
  if (megabytes < 1000) return PictureNumber("####", megabytes) + " Meg \xB3";
  return PictureNumber("#.##", SingleOrZero(static_cast<double>(megabytes) / 1000)) + " Gig \xB3";
}

// The node row of node `n`; `use` is its usage percentage.
std::string NodeRow(int n, const NodeTally& t, float divisor, float use, bool coloured) {
  int32_t per_day = LongOrZero(Divide(t.minutes, divisor));
  // Kept as a fraction and left to the picture, unlike the minutes per day above, which are
  // rounded to a whole number first.
  float calls_per_day = SingleOrZero(Divide(t.calls, divisor));
  int32_t average = 0;
  // The average is rounded down: 11 minutes over 4 calls give 2. A node without calls keeps 0 and
  // is not divided.
  if (t.calls != 0)
    average = static_cast<int32_t>(std::floor(static_cast<double>(t.minutes) / t.calls));
  std::string row = std::string(kMargin) +
                    "\xBA"
                    " ";
  row += PictureNumber("###", n);
  row += " \xB3";
  row += HoursAndMinutes("###", t.minutes);
  row += "\xB3";
  row += PictureNumber("####", t.calls);
  row +=
      " \xB3"
      " ";
  row += HoursAndMinutes("##", per_day);
  row +=
      " \xB3"
      "  ";
  row += PictureNumber("##", calls_per_day);
  row +=
      "   \xB3"
      "  ";
  // The coloured picture is one place narrower and gets one more blank behind it, so the column
  // stays eight wide in both files.
  row += PictureNumber(coloured ? "###" : "####", average);
  row += coloured ? "   \xB3"
                    "  "
                  : "  \xB3"
                    "  ";
  row += PictureNumber("####", t.downloads);
  row += " \xB3";
  row += Amount(t.bytes);
  row += PictureNumber("##", use);
  // The coloured row ends in the same five blanks as the rules between the nodes.
  row += coloured ? " \xBA"
                    "     "
                  : " \xBA";
  return row;
}

// The ALL row from the totals position.
std::string AllRow(const NodeTally& total, float divisor, int node_count, bool coloured) {
  // The window counted once for each node: 7 days on 4 nodes are 28 node days, so 600 minutes in
  // all come to 21 a day per node.
  double node_days = static_cast<double>(divisor) * node_count;
  int32_t per_day = LongOrZero(Divide(total.minutes, node_days));
  int32_t calls_per_day = 0;
  // Calls per day are for all nodes together: the divisor is the rounded number of days without
  // the node count, and the division drops the fraction, so 100 calls in 7 days give 14. Zero, NaN
  // and values beyond 32 bits are ruled out before the cast, and the result then stays 0.
  double whole_divisor = RoundHalfEven(divisor);
  if (whole_divisor >= INT32_MIN && whole_divisor <= INT32_MAX && whole_divisor != 0)
    calls_per_day = total.calls / static_cast<int32_t>(whole_divisor);
  // Not rounded down as in the node rows; the fraction goes to the picture.
  double average = 0;
  if (total.calls != 0) average = static_cast<double>(total.minutes) / total.calls;
  // 1440 is the minutes of a day: 28 node days hold 40320, so 10080 minutes used are 25 percent.
  double use = Divide(total.minutes, node_days * 1440) * 100;
  std::string row = std::string(kMargin) +
                    "\xBA"
                    " ALL";
  row +=
      " \xB3"
      " ";
  // The totals show whole hours only; the remaining minutes are dropped.
  row += PictureNumber("####", total.minutes / 60);
  row += " \xB3";
  row += PictureNumber("####", total.calls);
  row +=
      " \xB3"
      " ";
  row += HoursAndMinutes("##", per_day);
  row +=
      " \xB3"
      " ";
  row += PictureNumber("###", calls_per_day);
  row += coloured ? "   \xB3"
                    "  "
                  : "   \xB3"
                    "   ";
  row += PictureNumber("###", average);
  row += coloured ? "   \xB3"
                    " "
                  : "  \xB3"
                    " ";
  row += PictureNumber("#####", total.downloads);
  row += " \xB3";
  row += Amount(total.bytes);
  row += PictureNumber("##", std::isfinite(use) ? use : 0.0);
  row += coloured ? " \xBA"
                    " "
                  : " \xBA";
  return row;
}

// Header line 6: the window and the moment of writing.
std::string CompiledLine(const Settings& settings, Clock* clock) {
  LocalTime now = clock->Now();
  return "Based on the last" + PictureNumber("###", settings.number_of_days) +
         " days of activity.  Compiled on " + DateText(now) + " at " + TimeText(now);
}

void WriteTitles(ReportText* text) {
  text->Line(CentreTitle("Logtally v" LOGTALY_VERSION));
  text->Line(CentreTitle("Remote Access Log Trimmer and Stats Generator"));
  text->Line(CentreTitle("BBS Activity Table"));
}

// The coloured file.
std::string ColouredTable(const Settings& settings, int node_count, const Tallies& tallies,
                          Clock* clock) {
  // Five blanks bring a rule from 72 to 77 columns, so the coloured background reaches further
  // than the frame.
  const std::string after_rule = "     ";
  ReportText text;
  // The clear comes before the colours are set. The third item replaces the second one's cyan
  // background, so the text is bright yellow on blue.
  text.Item(std::string(kEsc) + "[2J");
  text.Item(std::string(kEsc) + "[1;46m");
  text.Item(std::string(kEsc) + "[1;33;44m");
  WriteTitles(&text);
  text.Line(CentreTitle("  "));
  text.Line(CentreTitle("  "));
  text.Line(CompiledLine(settings, clock) + "   ");
  text.Line(kMargin + TopRule() + after_rule);
  text.Line(FirstHeading() + "     ");
  text.Line(SecondHeading(true) + "     ");
  text.Line(kMargin + MiddleRule() + after_rule);
  float divisor = settings.day_divisor;
  for (int n = 1; n <= node_count; ++n) {
    text.Line(NodeRow(n, tallies.nodes[n], divisor, tallies.usage[n], true));
    // A rule separates neighbouring nodes; the one after the last node is written below the loop.
    // With no nodes the heading's rule and that one follow each other.
    if (n != node_count) text.Line(kMargin + MiddleRule() + after_rule);
  }
  text.Line(kMargin + MiddleRule());
  text.Line(AllRow(tallies.nodes[node_count + 1], divisor, node_count, true));
  text.Line(kMargin + BottomRule());
  WriteResetLine(&text);
  return text.bytes;
}

// The plain file.
std::string PlainTable(const Settings& settings, int node_count, const Tallies& tallies,
                       Clock* clock) {
  ReportText text;
  WriteTitles(&text);
  text.EndLine();
  text.EndLine();
  text.Line(CompiledLine(settings, clock));
  text.Line(kMargin + TopRule());
  text.Line(FirstHeading());
  text.Line(SecondHeading(false));
  text.Line(kMargin + MiddleRule());
  float divisor = settings.day_divisor;
  for (int n = 1; n <= node_count; ++n) {
    text.Line(NodeRow(n, tallies.nodes[n], divisor, tallies.usage[n], false));
    if (n != node_count) text.Line(kMargin + MiddleRule());
  }
  text.Line(kMargin + MiddleRule());
  text.Line(AllRow(tallies.nodes[node_count + 1], divisor, node_count, false));
  text.Line(kMargin + BottomRule());
  return text.bytes;
}

}  // namespace

void WriteActivityTable(const Settings& settings, int node_count, const Tallies& tallies,
                        const Platform& platform, Warnings* warnings, std::string* coloured_out) {
  // A negative count is taken as 0: no node row is written, and the totals are read at index 1.
  if (node_count < 0) node_count = 0;
  std::string coloured = ColouredTable(settings, node_count, tallies, platform.clock);
  SaveReport(platform.files, settings.output_name + ".ANS", coloured, warnings);
  if (coloured_out) *coloured_out = coloured;
  // The clock is read anew for the plain file, so the times in the two files can differ.
  std::string plain = PlainTable(settings, node_count, tallies, platform.clock);
  SaveReport(platform.files, settings.output_name + ".ASC", plain, warnings);
}

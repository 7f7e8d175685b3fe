// The reports as one self-contained HTML page, drawn from their coloured texts.
#include "reports/web_page.h"

#include <algorithm>

#include "platform/cp437.h"
#include "reports/ansi_to_html.h"
#include "reports/report_files.h"

namespace {

// The PC's 16 colours; a cell's classes pick its foreground and background.
const char* const kPalette[] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// The chart has room for no more than this: bars start at x = 24 and step by 30, so the 24th
// covers 714 to 736 of the 760 wide picture, and a 25th would end at 766, outside it.
const int kChartMonths = 24;

// 80 monospace columns are about 48 em wide: the font shrinks so a screen fits a phone's
// width. Each run of colour fills its row's whole height, so no seam shows between rows, and
// the row is as high as the box characters, so their lines join.
const char kStyle[] =
    "body{margin:0;padding:8px;background:#1c1c1c;color:#dddddd;"
    "font-family:sans-serif}\n"
    "h1{font-size:1.3em;margin:0 0 .2em}\n"
    "h2{font-size:1.1em;margin:1em 0 .3em}\n"
    "p{margin:0 0 1em}\n"
    "pre.screen{font-family:\"DejaVu Sans Mono\",Consolas,\"Liberation Mono\",\"Courier New\","
    "monospace;font-size:min(16px,calc((100vw - 16px) / 50));line-height:1.17;width:80ch;"
    "max-width:100%;overflow:hidden;margin:0 0 1.5em;background:#000000}\n"
    "pre.screen span{display:inline-block;height:1.17em;vertical-align:top}\n"
    "svg.chart{display:block;width:100%;max-width:760px;height:auto;background:#000000}\n"
    "@keyframes blink{50%{color:transparent}}\n"
    ".k{animation:blink 1s step-end infinite}\n";

// Converts to UTF-8 first and escapes afterwards, so the markup characters are looked for in the
// text that reaches the page. The quote is escaped too, which keeps the result usable inside an
// attribute.
std::string Escaped(const std::string& cp437) {
  std::string utf8;
  AppendCp437AsUtf8(cp437, &utf8);
  std::string out;
  for (char c : utf8) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else if (static_cast<unsigned char>(c) < 32)
      out += ' ';
    else
      out += c;
  }
  return out;
}

// The class numbers are indexes into kPalette, and AnsiToHtml's spans rely on them: class "f14 b1"
// shows #ffff55 on #0000aa. Backgrounds stop at the first eight colours, while foregrounds take
// all sixteen.
std::string ColourRules() {
  std::string rules;
  for (int i = 0; i < 16; ++i) rules += ".f" + std::to_string(i) + "{color:" + kPalette[i] + "}";
  rules += "\n";
  for (int i = 0; i < 8; ++i)
    rules += ".b" + std::to_string(i) + "{background:" + kPalette[i] + "}";
  return rules + "\n";
}

std::string Heading(const PageInput& input) {
  const ReportWindow& w = input.window;
  std::string out =
      "<h1>" +
      (input.board_name.empty() ? std::string("BBS activity") : Escaped(input.board_name)) +
      "</h1>\n";
  // The day count is printed as the caller gave it, not worked out from the two dates, so the
  // caller has to keep the three in step.
  out += "<p class=\"window\">The " + std::to_string(w.days) + " days from " +
         DateText(w.first_day) + " to " + DateText(w.last_day) +
         (w.today_counts ? ", today counted" : ", today not counted") + ". Made on " +
         DateText(w.made) + " at " + TimeText(w.made) + ".</p>\n";
  return out;
}

std::string MonthLabel(const MonthRow& row) {
  static const char* const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A month outside 1 to 12 is labelled as January, which keeps the index inside kNames.
  const int month = row.month >= 1 && row.month <= 12 ? row.month : 1;
  // The year's last two digits are written one by one to keep a leading zero: 2005 gives "0" and
  // "5", not "5".
  return std::string(kNames[month - 1]) + " " + std::to_string(row.year % 100 / 10) +
         std::to_string(row.year % 10);
}

}  // namespace

std::string MonthChart(const std::vector<MonthRow>& months) {
  if (months.empty()) return "";
  // The sizes are compared before subtracting because size_t can't go below zero: 30 months start
  // at index 6, while 10 months would wrap to a huge index.
  const size_t first =
      months.size() > static_cast<size_t>(kChartMonths) ? months.size() - kChartMonths : 0;
  // Starting at 1 keeps the division below from being by zero when no shown month has a call. Only
  // the shown months set the scale, so a busier month that was left out doesn't flatten the bars.
  uint64_t most = 1;
  for (size_t i = first; i < months.size(); ++i) most = std::max(most, months[i].calls);
  const int width = 760, top = 20, bottom = 240, slot = 30;
  std::string out = "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    std::to_string(width) + " 280\" role=\"img\" aria-label=\"Calls per month\">\n";
  out += "<line x1=\"20\" y1=\"" + std::to_string(bottom) + "\" x2=\"" +
         std::to_string(width - 20) + "\" y2=\"" + std::to_string(bottom) +
         "\" stroke=\"#aaaaaa\"/>\n";
  int x = 24;
  for (size_t i = first; i < months.size(); ++i, x += slot) {
    const MonthRow& row = months[i];
    // The division is done in double, since whole numbers would give 0 for each month below the
    // busiest. With a most of 1000, 280 calls give 61.6, cut to 61, and the bar runs from y = 179
    // down to 240.
    const int height = static_cast<int>(static_cast<double>(row.calls) / most * (bottom - top));
    const std::string centre = std::to_string(x + 11);
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(bottom - height) +
           "\" width=\"22\" height=\"" + std::to_string(height) + "\" fill=\"#00aaaa\"><title>" +
           MonthLabel(row) + ": " + std::to_string(row.calls) + " calls</title></rect>\n";
    // The number sits 4 above its bar. Over the tallest bar, whose top is at y = 20, that is y =
    // 16, still inside the picture.
    out += "<text x=\"" + centre + "\" y=\"" + std::to_string(bottom - height - 4) +
           "\" fill=\"#ffff55\" font-size=\"10\" text-anchor=\"middle\">" +
           std::to_string(row.calls) + "</text>\n";
    out += "<text x=\"" + centre + "\" y=\"258\" fill=\"#aaaaaa\" font-size=\"10\" " +
           "text-anchor=\"middle\">" + MonthLabel(row) + "</text>\n";
  }
  return out + "</svg>\n";
}

std::string MakeWebPage(const PageInput& input) {
  const std::string title = input.board_name.empty() ? std::string("BBS activity")
                                                     : Escaped(input.board_name) + ": BBS activity";
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      title + "</title>\n<style>\n" + kStyle + ColourRules() + "</style>\n</head>\n<body>\n";
  out += Heading(input);
  // The reports go in without Escaped, because AnsiToHtml needs their colour codes and returns
  // markup.
  for (const std::string& report : input.reports)
    out += "<pre class=\"screen\">" + AnsiToHtml(report) + "</pre>\n";
  // The months are tested here as well as in MonthChart, or a board without a history would get a
  // heading with nothing under it.
  if (!input.months.empty()) out += "<h2>Calls per month</h2>\n" + MonthChart(input.months);
  return out + "</body>\n</html>\n";
}

void WriteWebPage(FileSystem* fs, const std::string& name, const PageInput& input,
                  Warnings* warnings) {
  SaveReport(fs, name, MakeWebPage(input), warnings);
}

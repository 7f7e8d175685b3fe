// The trimming rules of the node log pass written out plainly, for the fuzz targets.
#include "fuzz/trim_model.h"

#include <cstdio>
#include <string_view>

#include "common/number_reader.h"
#include "common/text_file.h"

namespace {

bool Holds(std::string_view line, std::string_view word) {
  return line.find(word) != std::string_view::npos;
}

// EleBBS-Go's local log-on: the text (from column 25) is "NAME on-line", the name no
// file server's "[...]" line and no return.
bool IsLocalLogOn(std::string_view line) {
  const std::string_view words = " on-line";
  if (line.size() <= 24 + words.size() || line.substr(line.size() - words.size()) != words)
    return false;
  const std::string_view name = line.substr(24, line.size() - words.size() - 24);
  if (name.find_first_not_of(' ') == std::string_view::npos || name[0] == '[' || name[0] == ' ')
    return false;
  return !(name.size() >= 5 && name.substr(name.size() - 5) == " back");
}

// The words that open a call: "on-line at", EleBBS's "on-line using " and EleBBS-Go's
// local log-on.
bool HoldsOpening(std::string_view line, LogDialect dialect) {
  if (Holds(line, "on-line at")) return true;
  if (dialect == LogDialect::kRa) return false;
  return Holds(line, "on-line using ") || (dialect == LogDialect::kEleGo && IsLocalLogOn(line));
}

// A line holding the opening words is a caller, never noise.
bool IsNoise(std::string_view line, LogDialect dialect) {
  if (HoldsOpening(line, dialect)) return false;
  for (std::string_view word : {"RAFILE", "CLEAN", "SORT", "UPDATE", "Moved", "FILELIST", "IMPORT",
                                "Removed", "Imported", "in use by another", "REARC", "Unable"})
    if (Holds(line, word)) return true;
  if (line.empty()) return true;
  return line.size() >= 24 && line.substr(14, 4) == "Area" && line[23] == '-';
}

bool IsClosingLine(std::string_view line, LogDialect dialect) {
  if (dialect == LogDialect::kEleGo)
    return Holds(line, "logged off") || Holds(line, "Inactivity timeout") ||
           Holds(line, "Logon failed");
  return Holds(line, "off-line") || Holds(line, "Lost carrier");
}

// The next caller's opening line, met inside a call that a crash left without a closing line.
bool OpensNextCall(std::string_view line, LogDialect dialect) {
  const char* chat = dialect == LogDialect::kRa       ? "Reason for chat"
                     : dialect == LogDialect::kEleBbs ? "Page reason :"
                                                      : "Page sysop:";
  return HoldsOpening(line, dialect) && !IsClosingLine(line, dialect) && !Holds(line, chat);
}

// An EleBBS-Go line's date, MM-DD-YYYY in columns 1 to 10.
bool IsEleGoDateLine(std::string_view line) {
  if (line.size() < 10 || line[2] != '-' || line[5] != '-') return false;
  for (size_t at : {0, 1, 3, 4, 6, 7, 8, 9})
    if (line[at] < '0' || line[at] > '9') return false;
  return true;
}

// A line and what ended it.
struct EndedLine {
  std::string text;
  std::string end;  // "\r\n" for a CR (with or without its LF), "\n" for a lone LF, "" at the end
};

// The lines of a log as the pass reads them: NULs dropped, the text ending at a byte 26,
// a CR ending a line (a LF after it dropped) and, with `lf_ends`, a lone LF too.
std::vector<EndedLine> SplitEnded(std::string_view log, bool lf_ends) {
  std::string text;
  for (char c : log.substr(0, log.find('\x1a')))
    if (c != '\0') text += c;
  std::vector<EndedLine> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find_first_of(lf_ends ? "\r\n" : "\r", at);
    if (end == std::string::npos) {
      lines.push_back({text.substr(at), ""});
      break;
    }
    const bool lf = text[end] == '\n';
    lines.push_back({text.substr(at, end - at), lf ? "\n" : "\r\n"});
    at = end + 1;
    if (!lf && at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

std::string_view Piece(std::string_view line, size_t from, size_t count) {
  return from < line.size() ? line.substr(from, count) : std::string_view();
}

int DaysBeforeMonth(std::string_view month_text) {
  static const char* const kMonths[12][2] = {
      {"JAN", "01"}, {"FEB", "02"}, {"MAR", "03"}, {"APR", "04"}, {"MAY", "05"}, {"JUN", "06"},
      {"JUL", "07"}, {"AUG", "08"}, {"SEP", "09"}, {"OCT", "10"}, {"NOV", "11"}, {"DEC", "12"}};
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const std::string month = ToCapitals(month_text);
  for (int m = 0; m < 12; ++m)
    if (month == kMonths[m][0] || month == kMonths[m][1]) return kBefore[m];
  return 0;
}

// The day number of a date text ("dd Mon ..."), its day read by the number rule.
double DayOf(std::string_view date_text, double year) {
  return year * 365 + DaysBeforeMonth(Piece(date_text, 3, 3)) +
         RoundHalfEven(ReadNumber(Piece(date_text, 0, 2)));
}

// A day separator's year: its two digits in the century nearest to this year (50 years
// away is the past).
double CompactYear(std::string_view date_text, double this_year) {
  const double year = RoundHalfEven(ReadNumber(Piece(date_text, 7, 2)));
  if (year - this_year >= 50) return year - 100;
  if (this_year - year > 50) return year + 100;
  return year;
}

// A ">" date line's year: the latest of next, this and last year whose day is at most
// one day after today; last year when none is.
double ExpandedYear(std::string_view date_text, double this_year, double today) {
  if (DayOf(date_text, this_year + 1) <= today + 1) return this_year + 1;
  if (DayOf(date_text, this_year) <= today + 1) return this_year;
  return this_year - 1;
}

}  // namespace

bool LastLineUnended(std::string_view log, bool lf_ends) {
  if (log.find('\x1a') != std::string_view::npos) return false;
  std::string text;
  for (char c : log)
    if (c != '\0') text += c;
  if (text.empty() || text.back() == '\r') return false;
  if (lf_ends) return text.back() != '\n';
  return !(text.back() == '\n' && text.size() >= 2 && text[text.size() - 2] == '\r');
}

bool DataAfterEnd(std::string_view log) {
  size_t end = log.find('\x1a');
  if (end == std::string_view::npos) return false;
  return log.find_first_not_of("\r\n\x1a", end) != std::string_view::npos;
}

// What each node log holds after a pass with trimming on, by the rules as written.
std::vector<std::string> ModelTrimmedLogs(const std::vector<std::string>& logs,
                                          const LocalTime& today_date, bool count_today,
                                          float number_of_days, LogDialect dialect) {
  const bool lf_ends = dialect != LogDialect::kRa;
  const bool elego = dialect == LogDialect::kEleGo;
  // The style is Compact when a day separator stands among the first 200 lines of the
  // first log that holds a line other than blank ones (read to that line at least).
  bool compact = false;
  for (const std::string& log : elego ? std::vector<std::string>() : logs) {
    std::vector<std::string> probed;
    for (const EndedLine& line : SplitEnded(log, lf_ends)) probed.push_back(line.text);
    bool holds_line = false;
    for (size_t i = 0; i < probed.size() && (!holds_line || i < 200) && !compact; ++i) {
      if (probed[i].find_first_not_of(' ') != std::string::npos) holds_line = true;
      if (probed[i].compare(0, 4, "----") == 0 && probed[i].size() >= 4) compact = true;
    }
    if (holds_line) break;
  }
  const double this_year = today_date.year % 100;
  const std::string month = {static_cast<char>('0' + today_date.month / 10),
                             static_cast<char>('0' + today_date.month % 10)};
  const double today = this_year * 365 + DaysBeforeMonth(month) + today_date.day;
  std::string date_text;  // carries from one node to the next, with its year
  double year = 0;
  double ele_go_day = 0;  // EleBBS-Go's, which carries the same way
  std::vector<std::string> result;
  for (const std::string& log : logs) {
    const std::vector<EndedLine> ended = SplitEnded(log, lf_ends);
    std::vector<std::string> lines;
    for (const EndedLine& line : ended) lines.push_back(line.text);
    const bool unended = LastLineUnended(log, lf_ends);
    std::string kept;
    // Every kept line gets its CR LF (or its lone LF), but the log's last when nothing
    // ends it there.
    auto keep = [&](size_t index) {
      kept.append(lines[index]);
      if (index + 1 < lines.size() || !unended)
        kept.append(ended[index].end == "\n" ? "\n" : "\r\n");
    };
    bool pending = false;
    bool dated = false;  // a date line of the run's style stands outside the calls
    bool non_blank = false;
    for (const std::string& line : lines) non_blank = non_blank || !IsBlank(line);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      if (elego ? IsEleGoDateLine(line)
                : (compact && line.compare(0, 4, "----") == 0 && line.size() >= 4) ||
                      (!compact && !line.empty() && line[0] == '>'))
        dated = true;
      if (elego) {
        if (IsEleGoDateLine(line)) {
          // MM-DD-YYYY, the year's last two digits in the century nearest to this year.
          const double go_year = CompactYear("       " + std::string(Piece(line, 8, 2)), this_year);
          ele_go_day = go_year * 365 + DaysBeforeMonth(Piece(line, 0, 2)) +
                       RoundHalfEven(ReadNumber(Piece(line, 3, 2)));
          pending = true;
        }
      } else if (compact && line.compare(0, 4, "----") == 0 && line.size() >= 4) {
        date_text = std::string(Piece(line, 16, 9));
        year = CompactYear(date_text, this_year);
        pending = true;
      } else if (!compact && !line.empty() && line[0] == '>') {
        date_text = std::string(Piece(line, 2, 6));
        year = ExpandedYear(date_text, this_year, today);
        pending = true;
      }
      // The log's last line, still being written, is kept whatever it says so far.
      const bool being_written = unended && i + 1 == lines.size();
      const double day = elego ? ele_go_day : DayOf(date_text, year);
      if (day + (static_cast<double>(number_of_days) - 1) < today || IsNoise(line, dialect)) {
        if (being_written) keep(i);
        continue;
      }
      const bool opening = HoldsOpening(line, dialect);
      if (!opening) {
        if (pending || being_written) keep(i);
        pending = false;
        continue;
      }
      pending = false;
      // The call runs to its first closing line, or to the end of the log, or is cut off
      // before the next caller's opening line (read next as any line).
      size_t last = i;
      bool cut = false;
      while (!IsClosingLine(lines[last], dialect) && last + 1 < lines.size()) {
        if (OpensNextCall(lines[last + 1], dialect)) {
          cut = true;
          break;
        }
        ++last;
      }
      const bool untallied = day == today && !count_today;
      for (size_t j = i; j <= last; ++j) {
        if (untallied ? (j < last || cut || !IsBlank(lines[j]) || IsClosingLine(lines[j], dialect))
                      : !IsBlank(lines[j]))
          keep(j);
      }
      i = last;
    }
    // Left as it was: a log with Unix line ends (read as one line holding a LF, perhaps
    // with an empty one after it), and one with no date line of the run's style.
    const bool unix_ends = !lf_ends && !lines.empty() && lines[0].find('\n') != std::string::npos &&
                           (lines.size() == 1 || (lines.size() == 2 && lines[1].empty()));
    if (unix_ends || (non_blank && !dated)) kept = log;
    result.push_back(kept);
  }
  return result;
}

// The trimmed log is made of the original's lines, in their order, each ended by CR LF
// (or the lone LF it had) but the original's last when nothing ends it there.
bool IsTrimmedFrom(const std::string& trimmed, const std::string& original, bool lf_ends) {
  const std::vector<EndedLine> lines = SplitEnded(original, lf_ends);
  size_t next = 0, at = 0;
  while (at < trimmed.size()) {
    size_t end = trimmed.find(lf_ends ? "\n" : "\r\n", at);
    if (end == std::string::npos) {
      return LastLineUnended(original, lf_ends) && next < lines.size() &&
             std::string_view(trimmed).substr(at) == lines.back().text;
    }
    // A CR LF, or with `lf_ends` a lone LF kept from a line that had it.
    const bool crlf = !lf_ends || (end > at && trimmed[end - 1] == '\r');
    const size_t text_end = lf_ends && crlf ? end - 1 : end;
    std::string_view line(trimmed.data() + at, text_end - at);
    const std::string_view line_end = crlf ? "\r\n" : "\n";
    while (next < lines.size() &&
           (lines[next].text != line || (lf_ends && lines[next].end != line_end)))
      ++next;
    if (next == lines.size()) return false;
    ++next;
    at = end + (lf_ends ? 1 : 2);
  }
  return true;
}

void ShowDifference(size_t node, const std::string& model, const std::string& got) {
  if (model == got) return;
  auto show = [](const char* what, const std::string& bytes) {
    std::fprintf(stderr, "%s (%zu bytes):\n", what, bytes.size());
    for (unsigned char c : bytes) {
      if (c == '\n')
        std::fputs("\\n\n", stderr);
      else if (c >= 32 && c < 127)
        std::fputc(c, stderr);
      else
        std::fprintf(stderr, "\\x%02x", c);
    }
    std::fputc('\n', stderr);
  };
  std::fprintf(stderr, "node %zu:\n", node);
  show("model", model);
  show("run", got);
}

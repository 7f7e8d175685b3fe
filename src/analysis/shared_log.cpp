// Reads the one log several EleBBS nodes share: each node's lines are read as its own log,
// so two callers at once on two nodes do not cut each other's calls short.
#include "analysis/shared_log.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/call_parser.h"

namespace {

// Bytes held in memory, read as a file.
struct TextInput : InputFile {
  explicit TextInput(std::string_view text) : text(text) {}
  int64_t Read(char* buffer, size_t size, std::string*) override {
    const size_t n = std::min(size, text.size() - at);
    if (n) memcpy(buffer, text.data() + at, n);
    at += n;
    return static_cast<int64_t>(n);
  }
  std::string_view text;
  size_t at = 0;
};

// A file whose bytes are kept in memory.
struct TextOutput : OutputFile {
  bool Write(std::string_view bytes, std::string*) override {
    text.append(bytes);
    return true;
  }
  bool Sync(std::string*) override { return true; }
  bool Close(std::string*) override { return true; }
  std::string text;
};

// How a line of the log was ended.
enum class LineEnd : uint8_t { kNone, kCrLf, kLf };

std::string_view EndText(LineEnd end) {
  return end == LineEnd::kCrLf ? "\r\n" : end == LineEnd::kLf ? "\n" : "";
}

// A line of the shared log: whose it is, and where its text stands in the log's copy.
struct SharedLine {
  int node;
  size_t start, size;
  LineEnd end;
  bool kept = false;
};

// The lines of a node's trimmed copy, which are its lines that were kept, in order.
std::vector<std::string_view> CopiedLines(std::string_view copy) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < copy.size()) {
    size_t lf = copy.find('\n', at);
    if (lf == std::string_view::npos) {
      lines.push_back(copy.substr(at));
      break;
    }
    size_t end = lf;
    if (end > at && copy[end - 1] == '\r') --end;
    lines.push_back(copy.substr(at, end - at));
    at = lf + 1;
  }
  return lines;
}

}  // namespace

void ReadSharedLog(const LogReadRules& rules, int node_count, LineReader* reader,
                   TextWriter* trimmed, LogDate* date, const NodeOutputs& outputs, LogForm* form) {
  if (!reader->lf_ends()) reader->EndLinesAtLf();
  std::string text;  // every line, with its end
  std::vector<SharedLine> lines;
  std::vector<std::vector<size_t>> of_node(static_cast<size_t>(node_count) + 1);
  int node = 1;
  std::string_view line;
  while (reader->Next(&line)) {
    const int tagged = TaggedNode(line);
    if (tagged >= 1 && tagged <= node_count) node = tagged;
    const LineEnd end = reader->unended()       ? LineEnd::kNone
                        : reader->ended_by_lf() ? LineEnd::kLf
                                                : LineEnd::kCrLf;
    lines.push_back({node, text.size(), line.size(), end});
    text.append(line);
    text.append(EndText(end));
    of_node[static_cast<size_t>(node)].push_back(lines.size() - 1);
  }
  auto text_of = [&](const SharedLine& l) {
    return std::string_view(text).substr(l.start, l.size);
  };

  const LogDate start_date = *date;
  std::vector<LogDate> ends(of_node.size(), start_date);
  LogForm seen;
  LineReader node_reader(nullptr, 1 << 16);
  node_reader.EndLinesAtLf();
  node_reader.MarkPairs(&CallKeywordsOf(rules.settings->dialect).classes());
  for (int k = 1; k <= node_count; ++k) {
    const std::vector<size_t>& own = of_node[static_cast<size_t>(k)];
    if (own.empty()) continue;
    std::string stream;
    for (size_t i : own) {
      stream.append(text_of(lines[i]));
      stream.append(EndText(lines[i].end));
    }
    TextInput input(stream);
    node_reader.Restart(&input);
    TextOutput copy;
    TextWriter copy_writer(&copy, 1 << 16);
    LogForm node_form;
    ReadLogLines(rules, k, &node_reader, &copy_writer, &ends[static_cast<size_t>(k)], nullptr,
                 outputs, 0, &node_form);
    std::string err;
    copy_writer.Finish(false, &err);  // in memory: it can't fail
    seen.line_read = seen.line_read || node_form.line_read;
    seen.non_blank = seen.non_blank || node_form.non_blank;
    seen.date_line = seen.date_line || node_form.date_line;
    // The kept lines are a part of the node's, in order: each is found at the first of
    // the node's lines after the last one found that reads the same.
    size_t next = 0;
    for (std::string_view kept : CopiedLines(copy.text)) {
      while (next < own.size() && text_of(lines[own[next]]) != kept) ++next;
      if (next == own.size()) break;
      lines[own[next++]].kept = true;
    }
  }
  for (const SharedLine& l : lines) {
    if (!l.kept) continue;
    trimmed->Item(text_of(l));
    trimmed->Item(EndText(l.end));
  }
  // The date the log ends under is its last date line's, which its node's reading took.
  for (size_t i = lines.size(); i-- > 0;) {
    if (rules.dates->IsDateLine(text_of(lines[i]))) {
      *date = ends[static_cast<size_t>(lines[i].node)];
      break;
    }
  }
  *form = seen;
}

// Micro benchmarks of the hot paths: line splitting, the keyword scans of the node log
// pass and the call parser, date parsing, and the number rules.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/call_parser.h"
#include "analysis/keyword_scan.h"
#include "analysis/log_dates.h"
#include "analysis/log_reading.h"
#include "analysis/node_log_pass.h"
#include "common/number_reader.h"
#include "common/text_file.h"
#include "common/text_format.h"

namespace {

// Serves a text held in memory in the sizes the reader asks for.
struct TextInput : InputFile {
  explicit TextInput(std::string_view text) : text_(text) {}
  int64_t Read(char* buffer, size_t size, std::string*) override {
    size_t n = std::min(size, text_.size() - at_);
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return static_cast<int64_t>(n);
  }
  std::string_view text_;
  size_t at_ = 0;
};

// Lines in the shape of a compact node log, a call and some utility noise.
const char* const kSampleLines[] = {
    "----------  Tue 22 Dec 26, BBS v2.02 node 1",
    "+ 21:03:14  Test User on-line at 28800 bps",
    "  21:03:15  Calling from Springfield, IL",
    "  21:03:16  Security level 30",
    "  21:04:02  Read 14 messages in area 18",
    "+ 21:05:40  Download [Zmodem] C:\\FILES\\PKZ204G.EXE",
    "  21:08:12  PKZ204G.EXE (202574 bytes), 1402 cps",
    "! 21:10:00  Reason for chat : Need more time for the upload",
    "+ 21:12:30  Quitting to DOS, errorlevel 34",
    "+ 21:40:05  Test User back on-line",
    "+ 21:41:00  Executing DOS shell - C:\\DOORS\\CASINO.BAT *N",
    "  21:52:44  Returned from the door",
    "+ 21:59:31  Test User off-line",
    "# 03:00:00  RAFILE: updating file area index",
    "# 03:01:12    Area 600 - 14 msgs purged",
    "  03:02:00  Waiting for a caller",
};

// About `bytes` of sample log text, CR LF line ends.
std::string SampleLog(size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  while (text.size() < bytes) {
    for (const char* line : kSampleLines) {
      text += line;
      text += "\r\n";
    }
  }
  return text;
}

std::vector<std::string_view> SampleViews() {
  return std::vector<std::string_view>(std::begin(kSampleLines), std::end(kSampleLines));
}

void BM_LineReader(benchmark::State& state) {
  const std::string text = SampleLog(16 << 20);
  for (auto _ : state) {
    TextInput input(text);
    LineReader reader(&input);
    std::string_view line;
    size_t lines = 0;
    while (reader.Next(&line)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineReader)->Unit(benchmark::kMillisecond);

// The pass's scan of a line outside a call: "on-line at" and the utility words, over the
// whole line (a caller's "on-line at" may follow a utility word).
void BM_UtilityFilter(benchmark::State& state) {
  const KeywordScanner& scanner = PassKeywords();
  const std::vector<std::string_view> lines = SampleViews();
  size_t positions[32];
  for (auto _ : state) {
    for (std::string_view line : lines) benchmark::DoNotOptimize(scanner.Scan(line, positions));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_UtilityFilter);

// The same test one keyword at a time, for comparison.
void BM_UtilityFilterOneByOne(benchmark::State& state) {
  const KeywordScanner& words = PassKeywords();
  const std::vector<std::string_view> lines = SampleViews();
  for (auto _ : state) {
    for (std::string_view line : lines) {
      bool noise = false;
      for (size_t i = 1; i < words.size() && !noise; ++i)
        noise = line.find(words.keyword(i)) != std::string_view::npos;
      benchmark::DoNotOptimize(noise || line.find(words.keyword(0)) != std::string_view::npos);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_UtilityFilterOneByOne);

// The call parser's scan of a line inside a call (its keywords, in its order).
void BM_CallKeywords(benchmark::State& state) {
  const KeywordScanner& scanner = CallKeywords();
  const std::vector<std::string_view> lines = SampleViews();
  size_t positions[32];
  for (auto _ : state) {
    for (std::string_view line : lines) benchmark::DoNotOptimize(scanner.Scan(line, positions));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_CallKeywords);

// The lines of the node log named by LOGTALY_BENCH_LOG (say a generated board's RA1.LOG
// of some 20 MB), so the scans meet real line shapes in an order no predictor learns.
const std::vector<std::string_view>* BoardLines() {
  static std::string text;
  static std::vector<std::string_view> lines;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    const char* path = std::getenv("LOGTALY_BENCH_LOG");
    if (FILE* file = path ? std::fopen(path, "rb") : nullptr) {
      char block[1 << 16];
      for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, got);
      std::fclose(file);
    }
    TextInput input(text);
    LineReader reader(&input);
    std::string_view line;
    while (reader.Next(&line)) lines.push_back(line);
  }
  return lines.empty() ? nullptr : &lines;
}

// Both scans over every line of the board's log, as if each line were inside a call and
// outside one.
void BM_BoardScan(benchmark::State& state) {
  const std::vector<std::string_view>* lines = BoardLines();
  if (!lines) {
    state.SkipWithError("LOGTALY_BENCH_LOG names no readable log");
    return;
  }
  const KeywordScanner& scanner = state.range(0) ? PassKeywords() : CallKeywords();
  size_t positions[32];
  size_t bytes = 0;
  for (std::string_view line : *lines) bytes += line.size();
  for (auto _ : state) {
    for (std::string_view line : *lines) benchmark::DoNotOptimize(scanner.Scan(line, positions));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines->size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BoardScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A day separator's date text to its day number, as the pass does per date line.
void BM_DayNumber(benchmark::State& state) {
  static const std::string_view dates[] = {"22 Dec 26", "01 Jan 27", "15 Jun 94",
                                           "29 Feb 96", "09 Sep 99", "31 Oct 00"};
  for (auto _ : state) {
    for (std::string_view date : dates) {
      int day = static_cast<int>(RoundHalfEven(ReadNumber(date.substr(0, 2))));
      int year = static_cast<int>(RoundHalfEven(ReadNumber(date.substr(7, 2))));
      benchmark::DoNotOptimize(DayNumber(day, date.substr(3, 3), year));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(dates)));
}
BENCHMARK(BM_DayNumber);

// A download's byte count, read from after the "(".
void BM_ReadNumber(benchmark::State& state) {
  static const std::string_view texts[] = {"202574 bytes), 1402 cps", "1 234 bytes", "&H1F00 bytes",
                                           "12.5E3 bytes", "bytes"};
  for (auto _ : state) {
    for (std::string_view text : texts) benchmark::DoNotOptimize(ReadNumber(text));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(texts)));
}
BENCHMARK(BM_ReadNumber);

void BM_PictureNumber(benchmark::State& state) {
  struct Case {
    const char* picture;
    double value;
  };
  static const Case cases[] = {{"#####", 12345}, {"###", 2.5},      {"#.##", 0.125},
                               {"##", 99.6},     {"#####", -42.49}, {"#", 9.6}};
  for (auto _ : state) {
    for (const Case& c : cases) benchmark::DoNotOptimize(PictureNumber(c.picture, c.value));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(cases)));
}
BENCHMARK(BM_PictureNumber);

}  // namespace

BENCHMARK_MAIN();

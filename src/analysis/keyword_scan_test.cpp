// Tests of the keyword scanner against a plain search, over many line shapes.
#include "analysis/keyword_scan.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "common/text_file.h"

namespace {

TEST(KeywordScanner, AgreesWithPlainSearch) {
  // Keywords of 1 to 17 bytes, each length compared its own way.
  KeywordScanner classes{"off-line", "Lost carrier",    " Download [",      "back on-line",
                         "(",        "Reason for chat", "in use by another"};
  KeywordScanner narrow = classes;
  narrow.UseNarrowClasses();
  KeywordScanner compares = classes;
  compares.UseByteCompares();
  const std::string_view keywords[] = {
      "off-line", "Lost carrier",    " Download [",      "back on-line",
      "(",        "Reason for chat", "in use by another"};
  const std::string pieces[] = {"off-line",
                                "Lost carrier",
                                " Download [",
                                "back on-line",
                                "(",
                                "on-line",
                                "of-line",
                                "Download [",
                                "-",
                                "L",
                                "[",
                                "   ",
                                "12:00:00",
                                "Lost carrie",
                                "Reason for chat",
                                "Reason for cha",
                                "in use by anothe",
                                "in use by another"};
  // Every pair of pieces at many offsets, so keywords start, end and straddle the
  // sixteen-byte blocks and the 64-byte stretches, stand twice, or stand only in part;
  // with the byte classes 32 and 16 bytes at a time and with the plain block test.
  size_t checked = 0;
  for (const std::string& a : pieces) {
    for (const std::string& b : pieces) {
      for (size_t pad = 0; pad < 70; pad = pad == 19 ? 44 : pad + 1) {
        const std::string line =
            std::string(pad, 'x') + a + std::string(pad % 3, ' ') + b + std::string(pad % 5, '-');
        for (const KeywordScanner* scanner : {&classes, &narrow, &compares}) {
          size_t at[7];
          std::fill(std::begin(at), std::end(at), kNotFound);
          const uint32_t found = scanner->Scan(line, at);
          ASSERT_EQ(scanner->Scan(line, nullptr), found);
          for (size_t k = 0; k < 7; ++k) {
            const size_t want = line.find(keywords[k]);
            // A keyword not found leaves its entry as it was.
            ASSERT_EQ(at[k], want == std::string::npos ? kNotFound : want) << line << " " << k;
            ASSERT_EQ((found >> k) & 1, want == std::string::npos ? 0u : 1u);
          }
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000u);
}

TEST(KeywordScanner, ManyKeywordsAndAnyBytes) {
  // More first bytes than buckets, so buckets are shared; lines of keyword pieces, blanks,
  // capitals and bytes above 127, of every length up to 150.
  const std::string_view keywords[] = {"on-line at",
                                       "RAFILE",
                                       "CLEAN",
                                       "SORT",
                                       "UPDATE",
                                       "Moved",
                                       "FILELIST",
                                       "IMPORT",
                                       "Removed",
                                       "Imported",
                                       "in use by another",
                                       "REARC",
                                       "Unable",
                                       "\xE9t\xE9",
                                       "Z",
                                       "\xFF"};
  KeywordScanner wide{"on-line at",
                      "RAFILE",
                      "CLEAN",
                      "SORT",
                      "UPDATE",
                      "Moved",
                      "FILELIST",
                      "IMPORT",
                      "Removed",
                      "Imported",
                      "in use by another",
                      "REARC",
                      "Unable",
                      "\xE9t\xE9",
                      "Z",
                      "\xFF"};
  KeywordScanner narrow = wide;
  narrow.UseNarrowClasses();
  KeywordScanner bytes = wide;
  bytes.UseByteCompares();
  const std::string_view pieces[] = {
      "on-line at", "on-line",  "RAF",       "RAFILE",   "CLEAN",  "SO",   "SORT",
      "Mo",         "Moved",    "Removed",   "Imported", "IMPORT", "by",   "in use by another",
      "Unable",     "bl",       "\xE9t\xE9", "\xE9t",    "Z",      "\xFF", " ",
      "  ",         "12:00:00", "a",         "\x80"};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    const size_t size = random() % 151;
    while (line.size() < size) line += pieces[random() % std::size(pieces)];
    line.resize(size);
    const uint32_t stop = round % 3 == 0 ? 0 : static_cast<uint32_t>(random());
    size_t at[3][16];
    uint32_t found[3];
    int s = 0;
    for (const KeywordScanner* scanner : {&wide, &narrow, &bytes}) {
      std::fill(std::begin(at[s]), std::end(at[s]), kNotFound);
      found[s] = scanner->Scan(line, at[s], stop);
      ++s;
    }
    for (size_t k = 0; k < std::size(keywords); ++k) {
      const size_t want = line.find(keywords[k]);
      if (!stop) {
        ASSERT_EQ(at[0][k], want == std::string::npos ? kNotFound : want) << line;
      }
      // What is found is found where it stands; a stop leaves only what follows unfound.
      if (found[0] >> k & 1) {
        ASSERT_EQ(at[0][k], want) << line;
      }
      for (int other : {1, 2}) ASSERT_EQ(at[other][k], at[0][k]) << line << " " << k;
    }
    ASSERT_EQ(found[1], found[0]) << line;
    ASSERT_EQ(found[2], found[0]) << line;
  }
}

// Hands out a text in reads of at most `chunk` bytes.
struct ChunkedInput : InputFile {
  ChunkedInput(std::string bytes, size_t chunk) : bytes(std::move(bytes)), chunk(chunk) {}
  int64_t Read(char* buffer, size_t size, std::string*) override {
    const size_t n = std::min({size, chunk, bytes.size() - pos});
    std::copy_n(bytes.data() + pos, n, buffer);
    pos += n;
    return static_cast<int64_t>(n);
  }
  std::string bytes;
  size_t chunk, pos = 0;
};

TEST(KeywordScanner, LinesMarkedByTheReaderAgreeWithPlainSearch) {
  // The places a reader marks as it splits the lines, over block edges, moves to the
  // front of its buffer, dropped NULs and lines held back, let the scan find what a plain
  // search finds; a line the reader did not hand out is scanned whole. With keywords of
  // two bytes and more only (as the parser's), and with a one-byte keyword too.
  const std::string_view keywords[] = {"off-line",  "Lost carrier",    " Download [", "on-line at",
                                       "DOS shell", "Reason for chat", "errorlevel",  "("};
  const KeywordScanner pairs{"off-line",  "Lost carrier",    " Download [", "on-line at",
                             "DOS shell", "Reason for chat", "errorlevel"};
  const KeywordScanner with_single{"off-line",  "Lost carrier",    " Download [", "on-line at",
                                   "DOS shell", "Reason for chat", "errorlevel",  "("};
  std::mt19937 random(7);
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) {
    std::string line(random() % 90, 'x');
    for (char& c : line) c = "ab -:0rlfDOSwnchL("[random() % 18];
    for (int k = 0; k < 2; ++k) {
      const std::string_view word = keywords[random() % 8];
      line.insert(random() % (line.size() + 1), word.substr(0, word.size() - random() % 2));
    }
    lines.push_back(line);
    // A NUL amid a line is dropped by the reader: the keyword around it comes together.
    if (i % 17 == 0 && !line.empty()) line.insert(random() % line.size(), 1, '\0');
    text += line + (i % 3 ? "\r\n" : "\r");
  }
  size_t marked = 0;
  for (const KeywordScanner* scanner : {&pairs, &with_single}) {
    for (size_t block : {size_t{7}, size_t{64}, size_t{100}, size_t{1} << 16}) {
      for (size_t chunk : {size_t{1}, size_t{5}, size_t{63}, SIZE_MAX}) {
        SCOPED_TRACE("keywords " + std::to_string(scanner->size()) + " block " +
                     std::to_string(block) + " chunk " + std::to_string(chunk));
        ChunkedInput input(text, chunk);
        LineReader reader(&input, block);
        reader.MarkPairs(&scanner->classes());
        std::string_view line;
        for (size_t i = 0; reader.Next(&line); ++i) {
          ASSERT_LT(i, lines.size());
          ASSERT_EQ(line, lines[i]);
          const PairMarks marks = reader.MarksOf(line);
          if (marks.words) ++marked;
          const std::string copy(line);
          for (const PairMarks& use : {marks, reader.MarksOf(copy)}) {
            size_t at[8];
            std::fill(std::begin(at), std::end(at), kNotFound);
            const uint32_t found = scanner->Scan(line, at, use);
            for (size_t k = 0; k < scanner->size(); ++k) {
              const size_t want = line.find(keywords[k]);
              ASSERT_EQ(at[k], want == std::string::npos ? kNotFound : want) << line << " " << k;
              ASSERT_EQ((found >> k) & 1, want == std::string::npos ? 0u : 1u);
            }
          }
          if (i % 5 == 0) {
            reader.HoldBack(line);
            ASSERT_TRUE(reader.Next(&line));
          }
        }
      }
    }
  }
  EXPECT_TRUE(marked == 0 || marked == 32 * lines.size());
}

TEST(KeywordScanner, StopsAtAStopKeyword) {
  const KeywordScanner scanner{"on-line at", "SORT", "CLEAN"};
  size_t at[3] = {kNotFound, kNotFound, kNotFound};
  const uint32_t found = scanner.Scan("SORT then on-line at then CLEAN", at, 0b110);
  EXPECT_EQ(found, 0b010u);
  EXPECT_EQ(at[1], 0u);
  EXPECT_EQ(at[0], kNotFound);
  EXPECT_EQ(scanner.Scan("", at), 0u);
}

}  // namespace

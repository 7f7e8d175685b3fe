// Tests of the keyword scanner against a plain search, over many line shapes.
#include "analysis/keyword_scan.h"

#include <algorithm>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(KeywordScanner, AgreesWithPlainSearch) {
  // Keywords of 1 to 17 bytes, each length compared its own way.
  KeywordScanner classes{"off-line",        "Lost carrier",     " Download [", "back on-line",
                         "(",               "Reason for chat",  "in use by another"};
  KeywordScanner narrow = classes;
  narrow.UseNarrowClasses();
  KeywordScanner compares = classes;
  compares.UseByteCompares();
  const std::string_view keywords[] = {"off-line",        "Lost carrier",     " Download [",
                                       "back on-line",    "(",                "Reason for chat",
                                       "in use by another"};
  const std::string pieces[] = {"off-line", "Lost carrier", " Download [", "back on-line", "(",
                                "on-line",  "of-line",      "Download [",  "-", "L", "[",
                                "   ",      "12:00:00",     "Lost carrie", "Reason for chat",
                                "Reason for cha", "in use by anothe", "in use by another"};
  // Every pair of pieces at many offsets, so keywords start, end and straddle the
  // sixteen-byte blocks and the 64-byte stretches, stand twice, or stand only in part;
  // with the byte classes 32 and 16 bytes at a time and with the plain block test.
  size_t checked = 0;
  for (const std::string& a : pieces) {
    for (const std::string& b : pieces) {
      for (size_t pad = 0; pad < 70; pad = pad == 19 ? 44 : pad + 1) {
        const std::string line = std::string(pad, 'x') + a + std::string(pad % 3, ' ') + b +
                                 std::string(pad % 5, '-');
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

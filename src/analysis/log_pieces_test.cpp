// Tests of finding where a log can be cut: line starts as the line reader makes them, and
// the searches giving up where the bytes are not plain.
#include "analysis/log_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// A string read with ReadAt, failing from `fail_at` on.
struct StringAt : InputFile {
  explicit StringAt(std::string text, size_t fail_at = SIZE_MAX)
      : bytes(std::move(text)), fail_at(fail_at) {}
  int64_t Read(char*, size_t, std::string* err) override {
    *err = "not read in turn";
    return -1;
  }
  int64_t ReadAt(uint64_t offset, char* buffer, size_t size, std::string* err) override {
    if (offset + size > fail_at) {
      *err = "Input/output error";
      return -1;
    }
    if (offset >= bytes.size()) return 0;
    const size_t n = std::min<size_t>(size, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, buffer);
    return static_cast<int64_t>(n);
  }
  std::string bytes;
  size_t fail_at;
};

bool StartsWithX(std::string_view line) { return !line.empty() && line[0] == 'X'; }

TEST(FindLineAfter, LineStartsAsTheReaderMakesThem) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    uint64_t from, limit;
    bool found;
    uint64_t start, end;
    const char* text;
  };
  const Case cases[] = {
      {"X1\r\nX2\r\n", 0, 100, true, 0, 3, "X1"},
      {"X1\r\nX2\r\n", 1, 100, true, 4, 7, "X2"},
      {"X1\r\nX2\r\n", 3, 100, true, 4, 7, "X2"},  // from the LF: the line after it
      {"X1\r\nX2\r\n", 4, 100, true, 4, 7, "X2"},
      {"a\rX2\r", 2, 100, true, 2, 5, "X2"},            // a CR alone ends a line
      {"a\nX2\r\nX3\r", 1, 100, true, 6, 9, "X3"},      // a lone LF does not
      {"a\r\n\nX\r\nX3\r", 1, 100, true, 7, 10, "X3"},  // "\nX": a second LF is the line's
      {"a\r\nb\r\nX3\r\n", 1, 7, true, 6, 9, "X3"},
      {"a\r\nb\r\nX3\r\n", 1, 6, false, 0, 0, ""},  // it starts at the limit
      {"a\r\nX2", 1, 100, false, 0, 0, ""},         // no CR ends it
      {"a\r\n\0X2\r\n"s, 1, 100, false, 0, 0, ""},  // a NUL on the way
      {"a\r\n\x1aX2\r\n"s, 1, 100, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes + " from " + std::to_string(c.from));
    StringAt file(c.bytes);
    FoundLine found;
    ASSERT_EQ(FindLineAfter(&file, c.from, c.limit, StartsWithX, &found), c.found);
    if (!c.found) continue;
    EXPECT_EQ(found.start, c.start);
    EXPECT_EQ(found.end, c.end);
    EXPECT_EQ(found.text, c.text);
  }
  StringAt failing("a\r\nX2\r\n", 2);
  FoundLine found;
  EXPECT_FALSE(FindLineAfter(&failing, 1, 100, StartsWithX, &found));
}

TEST(FindLineBefore, LastLineBeforeOrWhyNot) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    uint64_t before, reach;
    LineBefore want;
    const char* text;
  };
  const Case cases[] = {
      {"X1\r\nb\r\nc\r\n", 10, 100, LineBefore::kFound, "X1"},
      {"X1\r\nX2\rc\r\n", 7, 100, LineBefore::kFound, "X2"},
      {"X1\r\nX2\rc\r\n", 4, 100, LineBefore::kFound, "X1"},
      {"a\nX\r\nc\r\n", 5, 100, LineBefore::kNone, ""},  // "a\nX" starts with a
      {"a\r\nb\r\n", 6, 100, LineBefore::kNone, ""},
      {"X1\r\nb\r\nc\r\n", 10, 3, LineBefore::kUnknown, ""},  // out of reach
      {"X1\r\n\0b\r\nc\r\n"s, 11, 100, LineBefore::kUnknown, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes + " before " + std::to_string(c.before));
    StringAt file(c.bytes);
    FoundLine found;
    ASSERT_EQ(FindLineBefore(&file, c.before, c.reach, StartsWithX, &found), c.want);
    if (c.want == LineBefore::kFound) {
      EXPECT_EQ(found.text, c.text);
    }
  }
}

}  // namespace

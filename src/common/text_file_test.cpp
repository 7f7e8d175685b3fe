// Reading lines and writing CR LF text, over every block split and every failure.
#include "common/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Hands out a string in reads of at most `chunk` bytes; fails once `fail_at` bytes are out.
struct StringInput : InputFile {
  StringInput(std::string bytes, size_t chunk = SIZE_MAX, size_t fail_at = SIZE_MAX)
      : bytes(std::move(bytes)), chunk(chunk), fail_at(fail_at) {}
  int64_t Read(char* buffer, size_t size, std::string* err) override {
    if (pos >= fail_at) {
      *err = "Input/output error";
      return -1;
    }
    size_t n = std::min({size, chunk, bytes.size() - pos, fail_at - pos});
    std::copy_n(bytes.data() + pos, n, buffer);
    pos += n;
    return static_cast<int64_t>(n);
  }
  std::string bytes;
  size_t chunk, fail_at, pos = 0;
};

std::vector<std::string> ReadAll(LineReader* reader) {
  std::vector<std::string> lines;
  std::string_view line;
  while (reader->Next(&line)) lines.emplace_back(line);
  return lines;
}

struct Fixture {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  bool data_after_end;
  bool unended = false;  // nothing ends the last line: no CR, no byte 26
};

const std::vector<Fixture>& Fixtures() {
  using namespace std::string_literals;
  static const std::vector<Fixture> fixtures = {
      {"mixed ends",
       "one\r\ntwo\rthree\nstill three\r\n\r\n\n\rlast"s,
       {"one", "two", "three\nstill three", "", "\n", "last"},
       false,
       true},
      {"ends in CR LF", "a\r\nb\r\n"s, {"a", "b"}, false},
      {"ends in CR", "a\r"s, {"a"}, false},
      {"empty", ""s, {}, false},
      {"only CR LF", "\r\n"s, {""}, false},
      {"lone LF", "\n"s, {"\n"}, false, true},
      {"NULs", "a\0b\r\0\nc\0\0\r\n\0"s, {"ab", "c"}, false},
      {"NUL line", "\0\0\r\nx"s, {"", "x"}, false, true},
      {"Ctrl-Z then data", "a\r\nb\x1a\r\nc\r\n"s, {"a", "b"}, true},
      {"Ctrl-Z then line ends", "a\r\nb\r\n\x1a\r\n\x1a\n"s, {"a", "b"}, false},
      {"Ctrl-Z first",
       "\x1a"
       "abc"s,
       {},
       true},
      {"Ctrl-Z between CR and LF", "a\r\x1a\nb"s, {"a"}, true},
      {"Ctrl-Z then NUL", "a\x1a\0"s, {"a"}, true},
  };
  return fixtures;
}

TEST(LineReader, EverySplit) {
  for (const Fixture& f : Fixtures()) {
    for (size_t block = 1; block <= f.bytes.size() + 2; ++block) {
      for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, SIZE_MAX}) {
        SCOPED_TRACE(std::string(f.name) + " block " + std::to_string(block) + " chunk " +
                     std::to_string(chunk));
        StringInput input(f.bytes, chunk);
        LineReader reader(&input, block);
        std::vector<std::string> lines;
        std::string_view line;
        while (reader.Next(&line)) {
          // Only the last line may be unended.
          EXPECT_EQ(reader.unended(), f.unended && lines.size() + 1 == f.lines.size());
          lines.emplace_back(line);
        }
        EXPECT_EQ(lines, f.lines);
        EXPECT_EQ(reader.unended(), f.unended);
        EXPECT_FALSE(reader.failed());
        EXPECT_FALSE(reader.Next(&line));  // stays at the end
        EXPECT_EQ(reader.DataAfterEndOfFile(), f.data_after_end);
      }
    }
    SCOPED_TRACE(f.name);
    EXPECT_EQ(SplitTextLines(f.bytes), f.lines);
  }
}

// With LF ends, a lone LF ends a line as CR LF and CR do, and the reader tells which end
// each line had, over every block size and read size (a CR and its LF apart included).
TEST(LineReader, LfEndsEverySplit) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<bool> by_lf;
  };
  const std::string long_line(150, 'x');
  const Case cases[] = {
      {"LF alone", "ab\ncd\n", {"ab", "cd"}, {true, true}},
      {"empty lines kept", "\n\nab\n\n", {"", "", "ab", ""}, {true, true, true, true}},
      {"mixed", "ab\r\ncd\nef\rgh", {"ab", "cd", "ef", "gh"}, {false, true, false, false}},
      {"CR LF then LF", "a\r\n\nb\n", {"a", "", "b"}, {false, true, true}},
      {"long lines",
       long_line + "\n" + long_line + "\r\n" + long_line + "\n",
       {long_line, long_line, long_line},
       {true, false, true}},
  };
  for (const Case& c : cases) {
    for (size_t block = 1; block <= c.bytes.size() + 2; ++block) {
      for (size_t chunk : {size_t{1}, size_t{3}, SIZE_MAX}) {
        SCOPED_TRACE(std::string(c.name) + " block " + std::to_string(block) + " chunk " +
                     std::to_string(chunk));
        StringInput input(c.bytes, chunk);
        LineReader reader(&input, block);
        reader.EndLinesAtLf();
        std::vector<std::string> lines;
        std::vector<bool> by_lf;
        std::string_view line;
        while (reader.Next(&line)) {
          lines.emplace_back(line);
          by_lf.push_back(reader.ended_by_lf());
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(by_lf, c.by_lf);
      }
    }
  }
}

// A reader used again (a worker's, from piece to piece) forgets the last file's unended line.
TEST(LineReader, RestartForgetsTheUnendedLine) {
  StringInput unended("a"), ended("b\r\nc\r\n");
  LineReader reader(&unended, 4);
  EXPECT_EQ(ReadAll(&reader), std::vector<std::string>{"a"});
  ASSERT_TRUE(reader.unended());
  reader.Restart(&ended);
  std::string_view line;
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_FALSE(reader.unended());
  EXPECT_EQ(ReadAll(&reader), std::vector<std::string>{"c"});
  EXPECT_FALSE(reader.unended());
}

TEST(LineReader, HeldBackLineComesAgain) {
  // Every line held back once: each comes out twice, the same bytes, and the end stays.
  for (const Fixture& f : Fixtures()) {
    for (size_t block : {size_t{1}, size_t{3}, size_t{64}}) {
      SCOPED_TRACE(std::string(f.name) + " block " + std::to_string(block));
      StringInput input(f.bytes, 2);
      LineReader reader(&input, block);
      std::vector<std::string> lines;
      std::string_view line, again;
      while (reader.Next(&line)) {
        const std::string first(line);
        reader.HoldBack(line);
        ASSERT_TRUE(reader.Next(&again));
        EXPECT_EQ(again, first);
        lines.push_back(first);
      }
      EXPECT_EQ(lines, f.lines);
      EXPECT_EQ(reader.unended(), f.unended);
      EXPECT_EQ(reader.DataAfterEndOfFile(), f.data_after_end);
    }
  }
}

TEST(LineReader, PositionIsWhereTheRestStarts) {
  // After each line, the bytes before Position end with that line's CR (or are all there
  // are), and the bytes after it and a LF that ends it hold the lines still to come. Only NUL bytes
  // and byte 26 make the count differ from the file's offsets, and those are told by altered().
  for (const Fixture& f : Fixtures()) {
    const bool plain = f.bytes.find_first_of(std::string("\0\x1a", 2)) == std::string::npos;
    for (size_t block : {size_t{1}, size_t{3}, size_t{64}}) {
      SCOPED_TRACE(std::string(f.name) + " block " + std::to_string(block));
      StringInput input(f.bytes, 2);
      LineReader reader(&input, block);
      std::string_view line;
      size_t read = 0;
      while (reader.Next(&line)) {
        ++read;
        if (!plain) continue;
        const size_t at = static_cast<size_t>(reader.Position());
        ASSERT_LE(at, f.bytes.size());
        EXPECT_TRUE(at == f.bytes.size() || f.bytes[at - 1] == '\r') << at;
        const std::vector<std::string> rest(f.lines.begin() + static_cast<long>(read),
                                            f.lines.end());
        const size_t next = at < f.bytes.size() && f.bytes[at] == '\n' ? at + 1 : at;
        EXPECT_EQ(SplitTextLines(f.bytes.substr(next)), rest) << at;
      }
      EXPECT_EQ(reader.altered(), !plain);
    }
  }
}

TEST(LineReader, DataFarAfterCtrlZ) {
  std::string bytes = "a\r\n\x1a" + std::string(100000, '\r') + "x";
  StringInput input(bytes, 4096);
  LineReader reader(&input, 4096);
  EXPECT_EQ(ReadAll(&reader), std::vector<std::string>{"a"});
  EXPECT_TRUE(reader.DataAfterEndOfFile());

  StringInput blank_tail("a\r\n\x1a" + std::string(100000, '\n'), 4096);
  LineReader quiet(&blank_tail, 4096);
  EXPECT_EQ(ReadAll(&quiet), std::vector<std::string>{"a"});
  EXPECT_FALSE(quiet.DataAfterEndOfFile());
}

TEST(LineReader, LongLinesAmongShort) {
  std::string long_line(300000, 'x');
  long_line[123456] = '\n';
  std::string bytes = "short\r\n" + long_line + "\r\nafter\r\n" + long_line;
  for (size_t block : {size_t{7}, size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE(block);
    StringInput input(bytes, 5000);
    LineReader reader(&input, block);
    EXPECT_EQ(ReadAll(&reader), (std::vector<std::string>{"short", long_line, "after", long_line}));
  }
}

TEST(LineReader, KeptToItsBlock) {
  // A line that fits the block with its CR is read; a longer one fails the reading, the
  // lines before it handed out and the buffer as it was; a restart reads on as new.
  const size_t block = 64;
  for (size_t length : {size_t{10}, block - 1, block, block + 1, 5 * block}) {
    for (size_t chunk : {size_t{7}, SIZE_MAX}) {
      SCOPED_TRACE("line of " + std::to_string(length) + " chunk " + std::to_string(chunk));
      const std::string line(length, 'x');
      StringInput input("short\r\n" + line + "\r\nafter\r\n", chunk);
      LineReader reader(&input, block);
      reader.KeepToBlock();
      const size_t held = reader.HeldBytes();
      const bool fits = length < block;
      std::vector<std::string> want = {"short", line, "after"};
      if (!fits) want.resize(1);
      EXPECT_EQ(ReadAll(&reader), want);
      EXPECT_EQ(reader.failed(), !fits);
      EXPECT_EQ(reader.HeldBytes(), held);
      StringInput next("one\r\ntwo");
      reader.Restart(&next);
      EXPECT_EQ(ReadAll(&reader), (std::vector<std::string>{"one", "two"}));
      EXPECT_FALSE(reader.failed());
    }
  }
}

TEST(LineReader, RestartGivesBackWhatALongLineTook) {
  const std::string long_line(300000, 'x');
  StringInput input("short\r\n" + long_line + "\r\nafter\r\n", 5000);
  LineReader reader(&input, 4096);
  const size_t held = reader.HeldBytes();
  EXPECT_EQ(ReadAll(&reader), (std::vector<std::string>{"short", long_line, "after"}));
  EXPECT_GT(reader.HeldBytes(), 300000u);
  StringInput next("one\r\n" + long_line);
  reader.Restart(&next);
  EXPECT_EQ(reader.HeldBytes(), held);
  EXPECT_EQ(ReadAll(&reader), (std::vector<std::string>{"one", long_line}));
}

TEST(LineReader, LinesOfEveryLength) {
  // Lines of 0 to 199 bytes, so line ends fall at every place of the reader's 64-byte
  // stretches, against the in-memory split; some end in a lone CR, some hold a lone LF.
  std::string bytes;
  for (size_t length = 0; length < 200; ++length) {
    std::string line(length, static_cast<char>('a' + length % 26));
    if (length % 7 == 3) line[length / 2] = '\n';
    bytes += line + (length % 5 == 1 ? "\r" : "\r\n");
  }
  const std::vector<std::string> want = SplitTextLines(bytes);
  ASSERT_EQ(want.size(), 200u);
  for (size_t block : {size_t{64}, size_t{100}, size_t{1} << 20}) {
    for (size_t chunk : {size_t{37}, SIZE_MAX}) {
      SCOPED_TRACE("block " + std::to_string(block) + " chunk " + std::to_string(chunk));
      StringInput input(bytes, chunk);
      LineReader reader(&input, block);
      EXPECT_EQ(ReadAll(&reader), want);
    }
  }
}

TEST(LineReader, NulsAndEndOfFileAnywhere) {
  // A NUL, then a byte 26, at every place of a text several 64-byte stretches long, so
  // each may fall in a whole stretch, in the last part of a block or across a refill.
  std::string text;
  for (int i = 0; text.size() < 400; ++i) text += std::string(i % 45, 'a' + i % 26) + "\r\n";
  for (size_t at = 0; at < text.size(); at += 3) {
    for (char rare : {'\0', '\x1a'}) {
      std::string bytes = text;
      bytes.insert(at, 1, rare);
      if (rare == '\0') bytes.insert(at / 2, 2, '\0');
      const std::vector<std::string> want = SplitTextLines(bytes);
      const bool data_after =
          rare == '\x1a' && bytes.find_first_not_of("\r\n", at + 1) != std::string::npos;
      for (size_t block : {size_t{64}, size_t{100}, size_t{4096}}) {
        SCOPED_TRACE("at " + std::to_string(at) + " block " + std::to_string(block) +
                     (rare ? " 26" : " NUL"));
        StringInput input(bytes, 150);
        LineReader reader(&input, block);
        ASSERT_EQ(ReadAll(&reader), want);
        ASSERT_EQ(reader.DataAfterEndOfFile(), data_after);
      }
    }
  }
}

TEST(LineReader, ReadFailure) {
  const std::string bytes = "one\r\ntwo\r\nthree";
  for (size_t fail_at = 0; fail_at <= bytes.size(); ++fail_at) {
    SCOPED_TRACE(fail_at);
    StringInput input(bytes, 2, fail_at);
    LineReader reader(&input, 4);
    std::vector<std::string> got = ReadAll(&reader);
    // Only lines whose end was read are handed out; the cut-off tail is not.
    std::vector<std::string> want;
    if (fail_at >= 4) want.push_back("one");
    if (fail_at >= 9) want.push_back("two");
    EXPECT_EQ(got, want);
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.error(), "Input/output error");
  }
}

// Records what is written; fails a chosen Write call, Sync or Close.
struct RecordingOutput : OutputFile {
  bool Write(std::string_view bytes, std::string* err) override {
    if (writes++ == fail_write) {
      *err = "No space left on device";
      return false;
    }
    written += bytes;
    return true;
  }
  bool Sync(std::string* err) override {
    ++syncs;
    if (fail_sync) *err = "sync refused";
    return !fail_sync;
  }
  bool Close(std::string* err) override {
    ++closes;
    if (fail_close) *err = "close refused";
    return !fail_close;
  }
  std::string written;
  int writes = 0, fail_write = -1, syncs = 0, closes = 0;
  bool fail_sync = false, fail_close = false;
};

void WriteSample(TextWriter* writer) {
  writer->Item("ab");
  writer->Item("");
  writer->Line("cdefghij");  // longer than the buffer: written straight through
  writer->EndLine();
  writer->Line("k");
}

TEST(TextWriter, BytesAndBuffering) {
  for (size_t buffer : {size_t{1}, size_t{4}, size_t{1} << 20}) {
    SCOPED_TRACE(buffer);
    RecordingOutput out;
    TextWriter writer(&out, buffer);
    WriteSample(&writer);
    std::string err;
    EXPECT_TRUE(writer.Finish(false, &err));
    EXPECT_EQ(out.written, "abcdefghij\r\n\r\nk\r\n");
    EXPECT_EQ(out.syncs, 0);
    EXPECT_EQ(out.closes, 1);
  }
  RecordingOutput out;
  TextWriter writer(&out);
  writer.Line("x");
  EXPECT_EQ(out.writes, 0);  // held until Finish
  std::string err;
  EXPECT_TRUE(writer.Finish(true, &err));
  EXPECT_EQ(out.writes, 1);
  EXPECT_EQ(out.syncs, 1);
  EXPECT_TRUE(writer.Finish(true, &err));  // a second Finish does nothing more
  EXPECT_EQ(out.closes, 1);
}

// The CR LF of the line just written is taken back whatever the buffer held before it.
TEST(TextWriter, LineEndTakenBack) {
  for (size_t buffer = 3; buffer <= 12; ++buffer) {
    SCOPED_TRACE(buffer);
    RecordingOutput out;
    TextWriter writer(&out, buffer);
    writer.Line("first");
    writer.Line("last");
    writer.TakeBackLineEnd();
    std::string err;
    ASSERT_TRUE(writer.Finish(false, &err));
    EXPECT_EQ(out.written, "first\r\nlast");
  }
}

TEST(TextWriter, LinesOfEverySize) {
  // Each size once, between two others, and an empty view with no bytes behind it.
  std::string from;
  for (int i = 0; i < 130; ++i) from += static_cast<char>('!' + i % 90);
  for (size_t size = 0; size <= 130; ++size) {
    SCOPED_TRACE(size);
    RecordingOutput out;
    TextWriter writer(&out);
    writer.Line("#");
    writer.Line(std::string_view(from.data(), size));
    writer.Line(std::string_view());
    std::string err;
    ASSERT_TRUE(writer.Finish(false, &err));
    EXPECT_EQ(out.written, "#\r\n" + from.substr(0, size) + "\r\n\r\n");
  }
}

TEST(TextWriter, FirstFailureKept) {
  // Every Write call failing in turn: nothing is written after it, the file is still closed.
  for (int fail = 0; fail < 10; ++fail) {
    SCOPED_TRACE(fail);
    RecordingOutput out;
    out.fail_write = fail;
    out.fail_close = true;
    TextWriter writer(&out, 4);
    WriteSample(&writer);
    std::string err;
    bool finished = writer.Finish(true, &err);
    if (fail < out.writes) {
      EXPECT_FALSE(finished);
      EXPECT_FALSE(writer.ok());
      EXPECT_EQ(err, "No space left on device");
      EXPECT_EQ(out.writes, fail + 1);
      EXPECT_EQ(out.syncs, 0);
    } else {
      EXPECT_EQ(err, "close refused");
      EXPECT_EQ(out.written, "abcdefghij\r\n\r\nk\r\n");
    }
    EXPECT_EQ(out.closes, 1);
  }
  RecordingOutput out;
  out.fail_sync = true;
  TextWriter writer(&out);
  writer.Line("x");
  std::string err;
  EXPECT_FALSE(writer.Finish(true, &err));
  EXPECT_EQ(err, "sync refused");
  EXPECT_EQ(out.closes, 1);
}

// A line a reader with LF ends hands out is copied with the end it had.
TEST(LineReader, CopyKeepsALfEnd) {
  StringInput input("ab\ncd\r\nef");
  LineReader reader(&input);
  reader.EndLinesAtLf();
  RecordingOutput out;
  TextWriter writer(&out);
  std::string_view line;
  while (reader.Next(&line)) CopyLine(reader, line, &writer);
  std::string err;
  ASSERT_TRUE(writer.Finish(false, &err));
  EXPECT_EQ(out.written, "ab\ncd\r\nef");
}

}  // namespace

// Fuzzes the text-file reader and writer: LineReader with small blocks and short reads
// must hand out exactly the lines SplitTextLines finds, both must follow the reading
// rules, and TextWriter must write those lines back with CR LF through any buffer size.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_file.h"
#include "fuzz/fuzz_check.h"

namespace {

// A file that hands out its bytes in reads of varying, often tiny, sizes.
struct ChunkedInput : InputFile {
  ChunkedInput(std::string_view bytes, uint8_t pattern) : bytes_(bytes), pattern_(pattern) {}
  int64_t Read(char* buffer, size_t size, std::string* /*err*/) override {
    size_t chunk = 1 + ((pattern_ + reads_ * 7) % 13);
    ++reads_;
    size_t n = std::min({chunk, size, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<int64_t>(n);
  }
  std::string_view bytes_;
  uint8_t pattern_;
  size_t at_ = 0;
  size_t reads_ = 0;
};

// Collects what is written; fails every write from byte `fail_at` on.
struct CapturingOutput : OutputFile {
  explicit CapturingOutput(size_t fail_at) : fail_at_(fail_at) {}
  bool Write(std::string_view bytes, std::string* err) override {
    if (bytes_.size() + bytes.size() > fail_at_) {
      *err = "No space left on device";
      return false;
    }
    bytes_.append(bytes);
    return true;
  }
  bool Sync(std::string*) override { return true; }
  bool Close(std::string*) override { return true; }
  std::string bytes_;
  size_t fail_at_;
};

// The reading rules written out plainly: NUL bytes are not there, byte 26 ends the
// text, a CR ends a line and swallows a LF right after it, the last line needs no end.
std::vector<std::string> ReferenceLines(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == 26) break;
    if (c != 0) text.push_back(c);
  }
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t cr = text.find('\r', i);
    if (cr == std::string::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, cr - i));
    i = cr + 1;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

std::vector<std::string> ReadAll(LineReader* reader) {
  std::vector<std::string> lines;
  std::string_view line;
  while (reader->Next(&line)) lines.emplace_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t block_size = 1 + (data[0] & 63);
  const uint8_t pattern = data[1];
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::vector<std::string> lines = SplitTextLines(text);
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find('\r') == std::string::npos);
    FUZZ_CHECK(line.find('\0') == std::string::npos);
    FUZZ_CHECK(line.find('\x1a') == std::string::npos);
  }
  FUZZ_CHECK(lines == ReferenceLines(text));

  {
    ChunkedInput input(text, pattern);
    LineReader reader(&input, block_size);
    FUZZ_CHECK(ReadAll(&reader) == lines);
    FUZZ_CHECK(!reader.failed());
    size_t eof = text.find('\x1a');
    bool want_after = false;
    if (eof != std::string_view::npos) {
      for (char c : text.substr(eof + 1))
        if (c != '\r' && c != '\n' && c != 26) want_after = true;
    }
    FUZZ_CHECK(reader.DataAfterEndOfFile() == want_after);
  }
  {
    ChunkedInput input(text, pattern);
    LineReader reader(&input);
    FUZZ_CHECK(ReadAll(&reader) == lines);
  }

  std::string want;
  for (const std::string& line : lines) want += line + "\r\n";
  {
    CapturingOutput output(SIZE_MAX);
    TextWriter writer(&output, block_size);
    for (const std::string& line : lines) writer.Line(line);
    std::string err;
    FUZZ_CHECK(writer.Finish(false, &err));
    FUZZ_CHECK(output.bytes_ == want);
  }
  if (!want.empty()) {
    // A write that fails part-way must be reported, with no byte after the failure.
    size_t fail_at = pattern % want.size();
    CapturingOutput output(fail_at);
    TextWriter writer(&output, block_size);
    for (const std::string& line : lines) writer.Line(line);
    std::string err;
    FUZZ_CHECK(!writer.Finish(false, &err));
    FUZZ_CHECK(!writer.ok());
    FUZZ_CHECK(want.compare(0, output.bytes_.size(), output.bytes_) == 0);
  }
  return 0;
}

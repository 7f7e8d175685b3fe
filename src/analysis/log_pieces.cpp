// Where a node log can be cut into pieces that are read side by side.
#include "analysis/log_pieces.h"

#include <memory>

namespace {

constexpr uint64_t kWindowBlock = 4 << 10;

// The bytes of an open file around the places a search looks at, read a block at a time.
class ByteWindow {
 public:
  explicit ByteWindow(InputFile* file) : file_(file) {}
  // The byte at `offset`, or -1 past the end of the file or when a read failed. A NUL or
  // a byte 26 makes the window spoiled().
  int At(uint64_t offset) {
    if (offset < base_ || offset >= base_ + size_) {
      if (!Load(offset)) return -1;
    }
    const unsigned char byte = static_cast<unsigned char>(bytes_[offset - base_]);
    if (byte == 0 || byte == 26) spoiled_ = true;
    return byte;
  }
  bool spoiled() const { return spoiled_; }

 private:
  bool Load(uint64_t offset) {
    base_ = offset / kWindowBlock * kWindowBlock;
    size_ = 0;
    std::string err;
    const int64_t got = file_->ReadAt(base_, bytes_, kWindowBlock, &err);
    if (got <= 0) return false;
    size_ = static_cast<uint64_t>(got);
    return offset < base_ + size_;
  }
  InputFile* file_;
  char bytes_[kWindowBlock];
  uint64_t base_ = 0, size_ = 0;
  bool spoiled_ = false;
};

// The offset of the first CR at or after `from`, or -1 at the end of the file.
int64_t NextCr(ByteWindow* window, uint64_t from) {
  for (uint64_t at = from;; ++at) {
    const int byte = window->At(at);
    if (byte < 0) return -1;
    if (byte == '\r') return static_cast<int64_t>(at);
  }
}

// Where the line after a CR at `cr` starts: a LF right after the CR belongs to it.
uint64_t AfterCr(ByteWindow* window, uint64_t cr) {
  return window->At(cr + 1) == '\n' ? cr + 2 : cr + 1;
}

std::string Text(ByteWindow* window, uint64_t start, uint64_t end) {
  std::string text;
  text.reserve(end - start);
  for (uint64_t at = start; at < end; ++at) text += static_cast<char>(window->At(at));
  return text;
}

}  // namespace

bool FindLineAfter(InputFile* file, uint64_t from, uint64_t limit, const LineTest& test,
                   FoundLine* found) {
  auto window = std::make_unique<ByteWindow>(file);
  uint64_t start = 0;
  if (from > 0) {
    // A LF after a CR ends the line before; else the line starts after the next CR.
    if (from >= 2 && window->At(from - 1) == '\n' && window->At(from - 2) == '\r') {
      start = from;
    } else {
      const int64_t cr = NextCr(window.get(), from - 1);
      if (cr < 0) return false;
      start = AfterCr(window.get(), static_cast<uint64_t>(cr));
    }
  }
  while (start < limit) {
    const int64_t cr = NextCr(window.get(), start);
    if (cr < 0 || window->spoiled()) return false;
    const uint64_t end = static_cast<uint64_t>(cr);
    std::string text = Text(window.get(), start, end);
    if (test(text)) {
      found->start = start;
      found->end = end + 1;
      found->text = std::move(text);
      return true;
    }
    start = AfterCr(window.get(), end);
  }
  return false;
}

LineBefore FindLineBefore(InputFile* file, uint64_t before, uint64_t reach, const LineTest& test,
                          FoundLine* found) {
  auto window = std::make_unique<ByteWindow>(file);
  uint64_t next = before;  // the start of the line after the one looked at
  while (next > 0) {
    // The CR that ends the line before `next`.
    uint64_t end = next - 1;
    if (window->At(end) == '\n' && end > 0 && window->At(end - 1) == '\r') --end;
    if (window->At(end) != '\r') return LineBefore::kUnknown;
    uint64_t start = 0;
    for (uint64_t at = end; at > 0; --at) {
      if (before - at > reach) return LineBefore::kUnknown;
      const int byte = window->At(at - 1);
      if (byte < 0) return LineBefore::kUnknown;
      if (byte == '\r') {
        start = AfterCr(window.get(), at - 1);
        break;
      }
    }
    if (window->spoiled()) return LineBefore::kUnknown;
    std::string text = Text(window.get(), start, end);
    if (test(text)) {
      found->start = start;
      found->end = end + 1;
      found->text = std::move(text);
      return LineBefore::kFound;
    }
    next = start;
  }
  return LineBefore::kNone;
}

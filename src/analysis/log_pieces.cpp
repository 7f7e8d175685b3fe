// Where a node log can be cut into pieces that are read side by side.
#include "analysis/log_pieces.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr uint64_t kWindowBlock = 4 << 10;

// The bytes of an open file around the places a search looks at, read a block at a time.
// A NUL or a byte 26 among the bytes looked at makes the window spoiled().
class ByteWindow {
 public:
  explicit ByteWindow(InputFile* file) : file_(file) {}
  // The byte at `offset`, or -1 past the end of the file or when a read failed.
  int At(uint64_t offset) {
    if (!Holds(offset) && !Load(offset)) return -1;
    const unsigned char byte = static_cast<unsigned char>(bytes_[offset - base_]);
    if (byte == 0 || byte == 26) spoiled_ = true;
    return byte;
  }
  // The offset of the first CR in [from, until), or -1 (also past the end of the file).
  int64_t FindCr(uint64_t from, uint64_t until) {
    for (uint64_t at = from; at < until;) {
      if (!Holds(at) && !Load(at)) return -1;
      const char* begin = bytes_ + (at - base_);
      const size_t size = static_cast<size_t>(std::min(until, base_ + size_) - at);
      Look(begin, size);
      if (const void* cr = memchr(begin, '\r', size))
        return static_cast<int64_t>(at +
                                    static_cast<uint64_t>(static_cast<const char*>(cr) - begin));
      at += size;
    }
    return -1;
  }
  // The offset of the last CR in [from, until), or -1.
  int64_t FindCrBack(uint64_t from, uint64_t until) {
    for (uint64_t end = until; end > from;) {
      if (!Holds(end - 1) && !Load(end - 1)) return -1;
      const uint64_t start = std::max(from, base_);
      const char* begin = bytes_ + (start - base_);
      const size_t size = static_cast<size_t>(end - start);
      Look(begin, size);
      for (size_t i = size; i > 0; --i)
        if (begin[i - 1] == '\r') return static_cast<int64_t>(start + i - 1);
      end = start;
    }
    return -1;
  }
  bool spoiled() const { return spoiled_; }

 private:
  bool Holds(uint64_t offset) const { return offset >= base_ && offset < base_ + size_; }
  bool Load(uint64_t offset) {
    base_ = offset / kWindowBlock * kWindowBlock;
    size_ = 0;
    std::string err;
    const int64_t got = file_->ReadAt(base_, bytes_, kWindowBlock, &err);
    if (got <= 0) return false;
    size_ = static_cast<uint64_t>(got);
    return Holds(offset);
  }
  void Look(const char* begin, size_t size) {
    if (memchr(begin, 0, size) || memchr(begin, 26, size)) spoiled_ = true;
  }
  InputFile* file_;
  char bytes_[kWindowBlock];
  uint64_t base_ = 0, size_ = 0;
  bool spoiled_ = false;
};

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
      const int64_t cr = window->FindCr(from - 1, limit);
      if (cr < 0) return false;
      start = AfterCr(window.get(), static_cast<uint64_t>(cr));
    }
  }
  while (start < limit) {
    // A line that runs on past the next stretch is no place to cut.
    const int64_t cr = window->FindCr(start, limit + kLongestCutLine);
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
  const uint64_t farthest = before > reach ? before - reach : 0;
  uint64_t next = before;  // the start of the line after the one looked at
  while (next > 0) {
    // The CR that ends the line before `next`.
    uint64_t end = next - 1;
    if (window->At(end) == '\n' && end > 0 && window->At(end - 1) == '\r') --end;
    if (window->At(end) != '\r') return LineBefore::kUnknown;
    const int64_t cr = window->FindCrBack(farthest, end);
    if (cr < 0 && farthest > 0) return LineBefore::kUnknown;  // out of reach
    const uint64_t start = cr < 0 ? 0 : AfterCr(window.get(), static_cast<uint64_t>(cr));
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

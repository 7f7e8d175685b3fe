// Finds the first occurrence of each of a fixed set of keywords in one pass over a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "common/pair_classes.h"

constexpr size_t kNotFound = static_cast<size_t>(-1);

// The keywords are fixed when the scanner is built (at most 32). Each keyword is looked
// for only where its rarest pair of neighbouring bytes stands ("f-", "rl", "wn" rather
// than blanks, digits or common letters). The pairs are sorted into at most eight buckets
// by their first byte; a pass over the line, 32 or 16 bytes at a time, finds the places
// where a bucket's first byte is followed by one of its second bytes, and only there is a
// keyword compared.
class KeywordScanner {
 public:
  static constexpr size_t kMaxKeywords = 32;
  // The keywords' texts must outlive the scanner (string literals).
  explicit KeywordScanner(std::initializer_list<std::string_view> keywords);
  // Returns the mask of keywords found (bit i for keyword i). For each keyword found,
  // positions[i] is the index of its first occurrence; the other entries are left as they
  // were (`positions` may be null when no position is wanted). The scan stops early once
  // a keyword in `stop_mask` has been found.
  uint32_t Scan(std::string_view line, size_t* positions, uint32_t stop_mask = 0) const;
  // The same, looking only at the places `marks` gives, when they were made for this
  // scanner's classes (else the whole line is scanned as above). Inline, since most lines
  // of a log are short and hold no mark at all.
  uint32_t Scan(std::string_view line, size_t* positions, PairMarks marks) const {
    if (marks.classes != &classes_ || !marks.words) return Scan(line, positions);
    if (!singles_ && line.size() <= 65) {
      // A pair starts at most at the last byte but one: no mark there, nothing found.
      const size_t places = line.empty() ? 0 : line.size() - 1;
      const uint64_t within = places >= 64 ? ~uint64_t{0} : (uint64_t{1} << places) - 1;
      if (!(marks.At(0) & within)) return 0;
    }
    // The marks go in registers: a struct just built and handed over in memory would be
    // read back before its bytes could be.
    return ScanMarked(line, positions, marks.words, marks.first);
  }
  // The pair classes of the keywords' anchors, for a reader to mark lines by.
  const PairClasses& classes() const { return classes_; }
  size_t size() const { return count_; }
  std::string_view keyword(size_t i) const { return {keywords_[i].text, keywords_[i].size}; }
  // A byte at a time, as on processors without byte shuffles (for tests).
  void UseByteCompares() { mode_ = Mode::kBytes; }
  // Sixteen bytes at a time, as on processors without 32-byte shuffles (for tests).
  void UseNarrowClasses() {
    if (mode_ == Mode::kWide) mode_ = Mode::kNarrow;
  }

 private:
  enum class Mode { kBytes, kNarrow, kWide };
  struct Keyword {
    const char* text;
    uint32_t size;
    uint32_t anchor;  // offset of the first byte of the keyword's rarest pair
    uint32_t head;    // its first four bytes (padded with zeros)
  };
  // What one scan has found so far.
  struct Progress {
    uint32_t pending, found, stop;
    size_t* positions;
  };
  // Scan with marks, out of line.
  uint32_t ScanMarked(std::string_view line, size_t* positions, const uint64_t* words,
                      size_t first) const;
  // Checks the keywords of `candidates` anchored at index i; returns those found.
  uint32_t Match(const char* data, size_t n, size_t i, uint32_t candidates,
                 size_t* positions) const;
  // Compares the keywords anchored at the places of `hits` (bit j: index base + j, which
  // is followed by another byte); true when the scan is done.
  bool Settle(const unsigned char* data, size_t n, size_t base, uint64_t hits, Progress* p) const;
  // The whole scan, by each mode; the last place is for one-byte keywords only.
  uint32_t ScanBytes(const unsigned char* data, size_t n, Progress* p) const;
  uint32_t ScanNarrow(const unsigned char* data, size_t n, Progress* p) const;
  uint32_t ScanWide(const unsigned char* data, size_t n, Progress* p) const;
  uint32_t Finish(const unsigned char* data, size_t n, Progress* p) const;
  Keyword keywords_[kMaxKeywords] = {};
  size_t count_ = 0;
  uint32_t anchored_[256] = {};  // keywords whose anchor pair starts with this byte
  uint32_t follows_[256] = {};   // ... whose pair ends with it (one-byte keywords: all)
  uint32_t singles_ = 0;         // the one-byte keywords
  // The buckets, as pair classes: group g is bucket g.
  PairClasses classes_;
  Mode mode_ = Mode::kBytes;
};

// Whether `line` holds `keyword` anywhere (for the rare tests outside the hot loops).
inline bool Contains(std::string_view line, std::string_view keyword) {
  return line.find(keyword) != std::string_view::npos;
}

// At most `count` bytes of `text` from index `from`; empty when the text ends sooner.
inline std::string_view Substring(std::string_view text, size_t from,
                                  size_t count = std::string_view::npos) {
  if (from >= text.size()) return std::string_view();
  return text.substr(from, count);
}

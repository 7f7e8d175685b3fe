// Finds the first occurrence of each of a fixed set of keywords in one pass over a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

constexpr size_t kNotFound = static_cast<size_t>(-1);

// The keywords are fixed when the scanner is built (at most 32). Each keyword is looked
// for only where its rarest byte stands (a "-", a capital, a bracket rather than a blank
// or a common letter), so a scan of an ordinary line is one quick pass over its bytes.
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
  size_t size() const { return count_; }

 private:
  struct Keyword {
    const char* text;
    uint32_t size;
    uint32_t anchor;  // offset of the keyword's rarest byte
    uint32_t head;    // its first four bytes (padded with zeros)
  };
  // Checks the keywords of `candidates` anchored at index i; returns those found.
  uint32_t Match(const char* data, size_t n, size_t i, uint32_t candidates,
                 size_t* positions) const;
  // Bit j set when byte j of the sixteen at `block` is an anchor byte (SSE2 where the
  // compiler has it).
  uint32_t AnchorHits(const unsigned char* block) const;
  Keyword keywords_[kMaxKeywords] = {};
  size_t count_ = 0;
  uint32_t anchored_[256] = {};  // keywords whose rarest byte is this byte
  // The distinct anchor bytes, each repeated sixteen times for the block test.
  alignas(16) unsigned char anchor_blocks_[kMaxKeywords][16] = {};
  size_t anchor_byte_count_ = 0;
};

// Whether `line` holds `keyword` anywhere (for the rare tests outside the hot loops).
inline bool Holds(std::string_view line, std::string_view keyword) {
  return line.find(keyword) != std::string_view::npos;
}

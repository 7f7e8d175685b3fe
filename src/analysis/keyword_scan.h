// Finds the first occurrence of each of a fixed set of keywords in one pass over a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

constexpr size_t kNotFound = static_cast<size_t>(-1);

// The keywords are fixed when the scanner is built (at most 32). Each keyword is looked
// for only where its rarest pair of neighbouring bytes stands ("f-", "rl", "wn" rather
// than blanks, digits or common letters), so a scan of an ordinary line is a quick pass
// over its bytes, sixteen at a time, that finds few places worth a compare.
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
  // The plain block test, as on processors without byte shuffles (for tests).
  void UseByteCompares() { use_classes_ = wide_ = false; }
  // The byte classes sixteen bytes at a time, as on processors without 32-byte ones.
  void UseNarrowClasses() { wide_ = false; }

 private:
  struct Keyword {
    const char* text;
    uint32_t size;
    uint32_t anchor;  // offset of the first byte of the keyword's rarest pair
    uint32_t head;    // its first four bytes (padded with zeros)
  };
  // Checks the keywords of `candidates` anchored at index i; returns those found.
  uint32_t Match(const char* data, size_t n, size_t i, uint32_t candidates,
                 size_t* positions) const;
  // Bit j set when byte j of `first` may start an anchor pair: it is a first byte of one
  // and the byte after it (byte j of `second`) a second byte of one, or it is a keyword
  // of one byte.
  uint32_t AnchorHits(const unsigned char* first, const unsigned char* second) const;
  // Bit j for each of the n < 16 bytes at `data` that starts a pair or is a one-byte keyword.
  uint32_t ShortHits(const unsigned char* data, size_t n) const;
  // The same as AnchorHits for the 64 places from `base` (fewer at the line's end), with
  // the byte classes below, where the processor has byte shuffles.
  uint64_t ClassHits(const unsigned char* data, size_t n, size_t base) const;
  uint64_t WideClassHits(const unsigned char* data, size_t n, size_t base) const;
  uint64_t ByteHits(const unsigned char* data, size_t n, size_t base) const;
  Keyword keywords_[kMaxKeywords] = {};
  size_t count_ = 0;
  uint32_t anchored_[256] = {};  // keywords whose anchor pair starts with this byte
  bool second_[256] = {};        // bytes that end an anchor pair
  // The distinct first bytes of pairs, the distinct second bytes, and the one-byte
  // keywords, each repeated sixteen times for the block test.
  alignas(16) unsigned char first_blocks_[kMaxKeywords][16] = {};
  alignas(16) unsigned char second_blocks_[kMaxKeywords][16] = {};
  alignas(16) unsigned char single_blocks_[kMaxKeywords][16] = {};
  size_t first_count_ = 0, second_count_ = 0, single_count_ = 0;
  // Membership of a byte set as two lookups, by its low and its high four bits: byte x is
  // in the set when low[x & 15] & high[x >> 4] is not zero (exact for up to eight
  // distinct groups of low halves, always so for ASCII keywords).
  struct ByteClass {
    alignas(16) unsigned char low[16] = {};
    alignas(16) unsigned char high[16] = {};
  };
  ByteClass first_class_, second_class_, single_class_;
  bool use_classes_ = false;  // the classes are exact and the processor has the shuffles
  bool wide_ = false;         // ... and 32-byte ones
};

// Whether `line` holds `keyword` anywhere (for the rare tests outside the hot loops).
inline bool Holds(std::string_view line, std::string_view keyword) {
  return line.find(keyword) != std::string_view::npos;
}

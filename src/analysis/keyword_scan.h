// Finds the first occurrence of each of a fixed set of keywords in one pass over a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

constexpr size_t kNotFound = static_cast<size_t>(-1);

// The keywords are fixed when the scanner is built (at most 32); a scan touches every
// byte of the line once and compares only where a keyword's first byte stands.
class KeywordScanner {
 public:
  explicit KeywordScanner(std::initializer_list<std::string_view> keywords);
  // positions[i] is the index of keyword i's first occurrence, or kNotFound. The scan
  // stops early once a keyword in `stop_mask` (bit i for keyword i) has been found.
  // Returns the mask of keywords found.
  uint32_t Scan(std::string_view line, size_t* positions, uint32_t stop_mask = 0) const;
  size_t size() const { return keywords_.size(); }

 private:
  std::vector<std::string_view> keywords_;
  uint32_t starts_[256] = {};   // keywords beginning with each byte
};

// Whether `line` holds `keyword` anywhere (for the rare tests outside the hot loops).
inline bool Holds(std::string_view line, std::string_view keyword) {
  return line.find(keyword) != std::string_view::npos;
}

// Finds the first occurrence of each of a fixed set of keywords in one pass over a line.
#include "analysis/keyword_scan.h"

#include <cstring>

KeywordScanner::KeywordScanner(std::initializer_list<std::string_view> keywords)
    : keywords_(keywords) {
  for (size_t i = 0; i < keywords_.size() && i < 32; ++i) {
    if (!keywords_[i].empty())
      starts_[static_cast<unsigned char>(keywords_[i][0])] |= 1u << i;
  }
}

uint32_t KeywordScanner::Scan(std::string_view line, size_t* positions,
                              uint32_t stop_mask) const {
  const size_t count = keywords_.size();
  for (size_t i = 0; i < count; ++i) positions[i] = kNotFound;
  const uint32_t all = count >= 32 ? ~0u : (1u << count) - 1;
  uint32_t pending = all;
  uint32_t found = 0;
  const char* data = line.data();
  const size_t n = line.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t candidates = starts_[static_cast<unsigned char>(data[i])] & pending;
    while (candidates) {
      const int k = __builtin_ctz(candidates);
      candidates &= candidates - 1;
      const std::string_view keyword = keywords_[k];
      if (n - i >= keyword.size() && memcmp(data + i, keyword.data(), keyword.size()) == 0) {
        positions[k] = i;
        pending &= ~(1u << k);
        found |= 1u << k;
      }
    }
    if ((found & stop_mask) || !pending) break;
  }
  return found;
}

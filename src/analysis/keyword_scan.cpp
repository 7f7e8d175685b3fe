// Finds the first occurrence of each of a fixed set of keywords in one pass over a line.
#include "analysis/keyword_scan.h"

#include <cstring>

namespace {

// How seldom a byte stands in a node log line: blanks, digits and ":" fill every time
// stamp, small letters follow English frequency, capitals start only words, and other
// punctuation is rarest.
int Rarity(unsigned char c) {
  if (c == ' ' || c == ':' || (c >= '0' && c <= '9')) return 0;
  if (c >= 'a' && c <= 'z') {
    static const char kCommonFirst[] = "etaoinsrhldcumfpgwybvkxjqz";
    return 1 + static_cast<int>(strchr(kCommonFirst, c) - kCommonFirst);
  }
  if (c >= 'A' && c <= 'Z') return 30;
  return 40;
}

}  // namespace

KeywordScanner::KeywordScanner(std::initializer_list<std::string_view> keywords) {
  for (std::string_view text : keywords) {
    if (count_ == kMaxKeywords || text.empty()) break;
    Keyword& keyword = keywords_[count_];
    keyword.text = text.data();
    keyword.size = static_cast<uint32_t>(text.size());
    size_t best = 0;
    for (size_t i = 1; i < text.size(); ++i) {
      if (Rarity(static_cast<unsigned char>(text[i])) >
          Rarity(static_cast<unsigned char>(text[best])))
        best = i;
    }
    keyword.anchor = static_cast<uint32_t>(best);
    memcpy(&keyword.head, text.data(), text.size() < 4 ? text.size() : 4);
    anchored_[static_cast<unsigned char>(text[best])] |= 1u << count_;
    ++count_;
  }
  for (int c = 0; c < 256; ++c) {
    if (!anchored_[c]) continue;
    if (anchor_byte_count_ == sizeof(anchor_bytes_)) {
      anchor_byte_count_ = 0;
      break;
    }
    anchor_bytes_[anchor_byte_count_++] = static_cast<unsigned char>(c);
  }
}

uint32_t KeywordScanner::Match(const char* data, size_t n, size_t i, uint32_t candidates,
                               size_t* positions) const {
  uint32_t found = 0;
  do {
    const int k = __builtin_ctz(candidates);
    candidates &= candidates - 1;
    const Keyword& keyword = keywords_[k];
    if (i < keyword.anchor) continue;
    const size_t start = i - keyword.anchor;
    if (n - start < keyword.size) continue;
    uint32_t head = 0;
    memcpy(&head, data + start, keyword.size < 4 ? keyword.size : 4);
    if (head != keyword.head) continue;
    if (keyword.size > 4 && memcmp(data + start + 4, keyword.text + 4, keyword.size - 4) != 0)
      continue;
    positions[k] = start;
    found |= 1u << k;
  } while (candidates);
  return found;
}

namespace {

// Sixteen bytes compared at once (SSE2 or NEON where the compiler has them, plain code
// elsewhere) to skip the blocks of a line that hold no anchor byte.
typedef unsigned char Block __attribute__((vector_size(16)));

bool BlockHolds(const unsigned char* data, const unsigned char* bytes, size_t count) {
  Block block;
  memcpy(&block, data, sizeof(block));
  Block hits = block == bytes[0];
  for (size_t b = 1; b < count; ++b) hits |= block == bytes[b];
  uint64_t halves[2];
  memcpy(halves, &hits, sizeof(halves));
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

uint32_t KeywordScanner::Scan(std::string_view line, size_t* positions,
                              uint32_t stop_mask) const {
  for (size_t k = 0; k < count_; ++k) positions[k] = kNotFound;
  uint32_t pending = count_ >= 32 ? ~0u : (1u << count_) - 1;
  uint32_t found = 0;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  size_t i = 0;
  while (i < n) {
    size_t end = n;
    if (anchor_byte_count_ && n - i >= 16) {
      if (!BlockHolds(data + i, anchor_bytes_, anchor_byte_count_)) {
        i += 16;
        continue;
      }
      end = i + 16;
    }
    for (; i < end; ++i) {
      const uint32_t candidates = anchored_[data[i]] & pending;
      if (!candidates) continue;
      const uint32_t now = Match(line.data(), n, i, candidates, positions);
      found |= now;
      pending &= ~now;
      if ((found & stop_mask) || !pending) return found;
    }
  }
  return found;
}

// Finds the first occurrence of each of a fixed set of keywords in one pass over a line.
#include "analysis/keyword_scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    if (anchored_[c]) memset(anchor_blocks_[anchor_byte_count_++], c, 16);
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
    if (keyword.size >= 4) {
      memcpy(&head, data + start, 4);  // a fixed size: one load, no call
    } else {
      memcpy(&head, data + start, keyword.size);
    }
    if (head != keyword.head) continue;
    if (keyword.size > 4 && memcmp(data + start + 4, keyword.text + 4, keyword.size - 4) != 0)
      continue;
    if (positions) positions[k] = start;
    found |= 1u << k;
  } while (candidates);
  return found;
}

#if defined(__SSE2__)
uint32_t KeywordScanner::AnchorHits(const unsigned char* block) const {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  __m128i hits = _mm_setzero_si128();
  const size_t count = anchor_byte_count_;
  for (size_t b = 0; b < count; ++b) {
    const __m128i anchor = _mm_load_si128(reinterpret_cast<const __m128i*>(anchor_blocks_[b]));
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, anchor));
  }
  return static_cast<uint32_t>(_mm_movemask_epi8(hits));
}
#else
uint32_t KeywordScanner::AnchorHits(const unsigned char* block) const {
  uint32_t hits = 0;
  for (int j = 0; j < 16; ++j)
    if (anchored_[block[j]]) hits |= 1u << j;
  return hits;
}
#endif

uint32_t KeywordScanner::Scan(std::string_view line, size_t* positions,
                              uint32_t stop_mask) const {
  uint32_t pending = count_ >= 32 ? ~0u : (1u << count_) - 1;
  uint32_t found = 0;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  for (size_t base = 0; base < n; base += 16) {
    uint32_t hits;
    if (n - base >= 16) {
      hits = AnchorHits(data + base);
    } else if (n >= 16) {
      // The last block overlaps the one before; only its new bytes count.
      hits = AnchorHits(data + n - 16) >> (16 - (n - base));
    } else {
      hits = 0;
      for (size_t j = 0; j < n; ++j)
        if (anchored_[data[j]]) hits |= 1u << j;
    }
    while (hits) {
      const size_t i = base + static_cast<size_t>(__builtin_ctz(hits));
      hits &= hits - 1;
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

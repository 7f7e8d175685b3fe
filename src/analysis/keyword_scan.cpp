// Finds the first occurrence of each of a fixed set of keywords in one pass over a line.
#include "analysis/keyword_scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

// Sets up the two lookups of a byte set; false when the set needs more than eight groups.
bool BuildClass(const bool (&member)[256], unsigned char* low_table, unsigned char* high_table) {
  uint16_t groups[8];  // the distinct sets of low halves, as bit masks
  int group_count = 0;
  for (int high = 0; high < 16; ++high) {
    uint16_t lows = 0;
    for (int low = 0; low < 16; ++low)
      if (member[high << 4 | low]) lows = static_cast<uint16_t>(lows | 1u << low);
    if (!lows) continue;
    int g = 0;
    while (g < group_count && groups[g] != lows) ++g;
    if (g == group_count) {
      if (group_count == 8) return false;
      groups[group_count++] = lows;
    }
    high_table[high] = static_cast<unsigned char>(1u << g);
    for (int low = 0; low < 16; ++low)
      if (lows >> low & 1) low_table[low] = static_cast<unsigned char>(low_table[low] | 1u << g);
  }
  return true;
}

bool HasShuffles() {
#if defined(__SSSE3__)
  return true;
#elif defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

bool HasWideShuffles() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

KeywordScanner::KeywordScanner(std::initializer_list<std::string_view> keywords) {
  bool first[256] = {}, single[256] = {};
  for (std::string_view text : keywords) {
    if (count_ == kMaxKeywords || text.empty()) break;
    Keyword& keyword = keywords_[count_];
    keyword.text = text.data();
    keyword.size = static_cast<uint32_t>(text.size());
    // The pair whose commoner byte is the rarest, then the rarer pair as a whole.
    size_t best = 0;
    int best_low = -1, best_sum = -1;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      const int a = Rarity(static_cast<unsigned char>(text[i]));
      const int b = Rarity(static_cast<unsigned char>(text[i + 1]));
      const int low = a < b ? a : b;
      if (low > best_low || (low == best_low && a + b > best_sum)) {
        best = i;
        best_low = low;
        best_sum = a + b;
      }
    }
    keyword.anchor = static_cast<uint32_t>(best);
    memcpy(&keyword.head, text.data(), text.size() < 4 ? text.size() : 4);
    const unsigned char lead = static_cast<unsigned char>(text[best]);
    anchored_[lead] |= 1u << count_;
    if (text.size() == 1) {
      single[lead] = true;
    } else {
      first[lead] = true;
      second_[static_cast<unsigned char>(text[best + 1])] = true;
    }
    ++count_;
  }
  for (int c = 0; c < 256; ++c) {
    if (first[c]) memset(first_blocks_[first_count_++], c, 16);
    if (second_[c]) memset(second_blocks_[second_count_++], c, 16);
    if (single[c]) memset(single_blocks_[single_count_++], c, 16);
  }
  use_classes_ = HasShuffles() && BuildClass(first, first_class_.low, first_class_.high) &&
                 BuildClass(second_, second_class_.low, second_class_.high) &&
                 BuildClass(single, single_class_.low, single_class_.high);
  wide_ = use_classes_ && HasWideShuffles();
}

namespace {

// Whether the bytes after the first four of two texts of `size` (more than 4) bytes are
// the same: a word or two compared, overlapping what is already known, up to 16 bytes.
bool SameTail(const char* a, const char* b, size_t size) {
  if (size <= 8) {
    uint32_t x, y;
    memcpy(&x, a + size - 4, 4);
    memcpy(&y, b + size - 4, 4);
    return x == y;
  }
  if (size <= 12) {
    uint64_t x, y;
    memcpy(&x, a + size - 8, 8);
    memcpy(&y, b + size - 8, 8);
    return x == y;
  }
  if (size <= 16) {
    uint64_t x1, y1, x2, y2;
    memcpy(&x1, a + 4, 8);
    memcpy(&y1, b + 4, 8);
    memcpy(&x2, a + size - 8, 8);
    memcpy(&y2, b + size - 8, 8);
    return x1 == y1 && x2 == y2;
  }
  return memcmp(a + 4, b + 4, size - 4) == 0;
}

}  // namespace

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
    if (keyword.size > 4 && !SameTail(data + start, keyword.text, keyword.size)) continue;
    if (positions) positions[k] = start;
    found |= 1u << k;
  } while (candidates);
  return found;
}

#if defined(__SSE2__)
namespace {

// Bytes of `bytes` equal to any of the `count` repeated bytes of `blocks`.
__m128i AnyOf(__m128i bytes, const unsigned char (*blocks)[16], size_t count) {
  __m128i hits = _mm_setzero_si128();
  for (size_t b = 0; b < count; ++b) {
    const __m128i wanted = _mm_load_si128(reinterpret_cast<const __m128i*>(blocks[b]));
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, wanted));
  }
  return hits;
}

}  // namespace

uint32_t KeywordScanner::AnchorHits(const unsigned char* first,
                                    const unsigned char* second) const {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second));
  __m128i hits = _mm_and_si128(AnyOf(a, first_blocks_, first_count_),
                               AnyOf(b, second_blocks_, second_count_));
  if (single_count_) hits = _mm_or_si128(hits, AnyOf(a, single_blocks_, single_count_));
  return static_cast<uint32_t>(_mm_movemask_epi8(hits));
}
#else
uint32_t KeywordScanner::AnchorHits(const unsigned char* first,
                                    const unsigned char* second) const {
  uint32_t hits = 0;
  for (int j = 0; j < 16; ++j)
    if (anchored_[first[j]] && (second_[second[j]] || single_count_)) hits |= 1u << j;
  return hits;
}
#endif

uint32_t KeywordScanner::ShortHits(const unsigned char* data, size_t n) const {
  uint32_t hits = 0;
  for (size_t j = 0; j < n; ++j)
    if (anchored_[data[j]]) hits |= 1u << j;
  return hits;
}

uint64_t KeywordScanner::ByteHits(const unsigned char* data, size_t n, size_t base) const {
  uint64_t hits = 0;
  for (size_t at = base; at < n && at < base + 64; at += 16) {
    uint32_t block;
    if (n - at >= 17) {
      block = AnchorHits(data + at, data + at + 1);
    } else if (n >= 17) {
      // The last bytes: a block that overlaps the one before (only its new bytes count),
      // its pairs' second bytes from one further on, ending at the line's end.
      unsigned char seconds[16] = {};
      memcpy(seconds, data + n - 15, 15);
      block = AnchorHits(data + n - 16, seconds) >> (16 - (n - at));
    } else {
      block = ShortHits(data, n);
    }
    hits |= static_cast<uint64_t>(block) << (at - base);
  }
  return hits;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// A block's bytes split into their low and high four bits, for the class lookups.
struct Halves {
  __m128i low, high;
};

__attribute__((target("ssse3"))) inline Halves SplitBytes(__m128i bytes) {
  const __m128i mask = _mm_set1_epi8(0x0F);
  return {_mm_and_si128(bytes, mask), _mm_and_si128(_mm_srli_epi16(bytes, 4), mask)};
}

// Bit j set when byte j of the block belongs to the class.
__attribute__((target("ssse3"))) inline uint32_t InClass(const Halves& bytes,
                                                          const unsigned char* low,
                                                          const unsigned char* high) {
  const __m128i lows =
      _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(low)), bytes.low);
  const __m128i highs =
      _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(high)), bytes.high);
  const __m128i outside = _mm_cmpeq_epi8(_mm_and_si128(lows, highs), _mm_setzero_si128());
  return ~static_cast<uint32_t>(_mm_movemask_epi8(outside)) & 0xFFFF;
}

}  // namespace

__attribute__((target("ssse3"))) uint64_t KeywordScanner::ClassHits(const unsigned char* data,
                                                                    size_t n,
                                                                    size_t base) const {
  if (n < 16) return ShortHits(data, n);
  // Which bytes may start a pair and which may end one, 64 places at a time; a pair
  // start is a first byte followed by a second byte.
  uint64_t firsts = 0, seconds = 0, singles = 0;
  for (size_t at = base; at < n && at < base + 64; at += 16) {
    const bool whole = n - at >= 16;
    // The last bytes: a block that overlaps the one before; only its new bytes count.
    const Halves bytes = SplitBytes(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (whole ? at : n - 16))));
    const int shift = whole ? 0 : static_cast<int>(16 - (n - at));
    const int place = static_cast<int>(at - base);
    firsts |= static_cast<uint64_t>(InClass(bytes, first_class_.low, first_class_.high) >> shift)
              << place;
    seconds |=
        static_cast<uint64_t>(InClass(bytes, second_class_.low, second_class_.high) >> shift)
        << place;
    if (single_count_)
      singles |=
          static_cast<uint64_t>(InClass(bytes, single_class_.low, single_class_.high) >> shift)
          << place;
  }
  seconds >>= 1;
  if (base + 64 < n && second_[data[base + 64]]) seconds |= uint64_t{1} << 63;
  return (firsts & seconds) | singles;
}
namespace {

// The same lookups 32 bytes at a time (each half of the block looks up its own copy of
// the tables).
struct WideHalves {
  __m256i low, high;
};

__attribute__((target("avx2"))) inline WideHalves SplitWide(__m256i bytes) {
  const __m256i mask = _mm256_set1_epi8(0x0F);
  return {_mm256_and_si256(bytes, mask), _mm256_and_si256(_mm256_srli_epi16(bytes, 4), mask)};
}

__attribute__((target("avx2"))) inline uint32_t InWideClass(const WideHalves& bytes,
                                                             const unsigned char* low,
                                                             const unsigned char* high) {
  const __m256i low_table =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low)));
  const __m256i high_table =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(high)));
  const __m256i in = _mm256_and_si256(_mm256_shuffle_epi8(low_table, bytes.low),
                                      _mm256_shuffle_epi8(high_table, bytes.high));
  const __m256i outside = _mm256_cmpeq_epi8(in, _mm256_setzero_si256());
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(outside));
}

}  // namespace

__attribute__((target("avx2"))) uint64_t KeywordScanner::WideClassHits(const unsigned char* data,
                                                                       size_t n,
                                                                       size_t base) const {
  if (n < 32) return ClassHits(data, n, base);
  // As in ClassHits, in two blocks of 32 (the last one overlapping the one before).
  uint64_t firsts = 0, seconds = 0, singles = 0;
  for (size_t at = base; at < n && at < base + 64; at += 32) {
    const bool whole = n - at >= 32;
    const WideHalves bytes = SplitWide(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + (whole ? at : n - 32))));
    const int shift = whole ? 0 : static_cast<int>(32 - (n - at));
    const int place = static_cast<int>(at - base);
    firsts |= static_cast<uint64_t>(InWideClass(bytes, first_class_.low, first_class_.high) >>
                                    shift)
              << place;
    seconds |= static_cast<uint64_t>(
                   InWideClass(bytes, second_class_.low, second_class_.high) >> shift)
               << place;
    if (single_count_)
      singles |= static_cast<uint64_t>(
                     InWideClass(bytes, single_class_.low, single_class_.high) >> shift)
                 << place;
  }
  seconds >>= 1;
  if (base + 64 < n && second_[data[base + 64]]) seconds |= uint64_t{1} << 63;
  return (firsts & seconds) | singles;
}
#else
uint64_t KeywordScanner::ClassHits(const unsigned char* data, size_t n, size_t base) const {
  return ByteHits(data, n, base);
}
uint64_t KeywordScanner::WideClassHits(const unsigned char* data, size_t n, size_t base) const {
  return ByteHits(data, n, base);
}
#endif

uint32_t KeywordScanner::Scan(std::string_view line, size_t* positions,
                              uint32_t stop_mask) const {
  uint32_t pending = count_ >= 32 ? ~0u : (1u << count_) - 1;
  uint32_t found = 0;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  for (size_t base = 0; base < n; base += 64) {
    uint64_t hits = wide_          ? WideClassHits(data, n, base)
                    : use_classes_ ? ClassHits(data, n, base)
                                   : ByteHits(data, n, base);
    while (hits) {
      const size_t i = base + static_cast<size_t>(__builtin_ctzll(hits));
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
